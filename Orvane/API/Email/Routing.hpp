// Orvane::API::Email routing helpers: forwarders and default addresses.
//
// The destinations of a domain live in its alias store (_get_mailconfig).
// Every change is one locked read-modify-write of the store: opened for
// writing, changed, saved; lookups open it for reading.
//
// Destination texts never hold a line end or a NUL: each argument that
// reaches the store is refused, naming the argument, before anything is
// built.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Orvane/Args.hpp"
#include "Orvane/Result.hpp"

namespace Orvane::API::Email {

// The one-character name of a domain's default (catch-all) address.
inline constexpr std::string_view CATCH_ALL = "*";

// True when the text holds CR, LF or NUL.
bool has_line_end(std::string_view s);
// True (after putting an error naming it) when one of the arguments holds
// a line end or a NUL.
bool refuse_line_ends(const Args& args, std::initializer_list<const char*> keys, Result& result);

// Characters a pipe command may not contain.
inline constexpr std::string_view PIPE_FORBIDDEN = std::string_view("\r\n\0`;&$<>", 10);

// What the routing calls ask of the mailing-list manager; unset, the
// defaults are Orvane::Email::Lists::get_names and
// Orvane::Mailman::Filesys::does_list_exist (a failure: no list).
// - account_lists: the account's lists, as "name@domain".
// - list_directory_exists: whether list "name_domain" has its directory.
// - secure_mail_db_file: fixes the owner and mode of a domain's open mail
//   data file (default: Orvane::Email::Config::Perms::secure_mail_db_file).
struct RoutingHooks {
    std::function<std::vector<std::string>()> account_lists;
    std::function<bool(const std::string& name, const std::string& domain)> list_directory_exists;
    std::function<void(const std::string& domain, int fd)> secure_mail_db_file;
};
const RoutingHooks& routing_hooks();
void set_routing_hooks(RoutingHooks h);
void reset_routing_hooks();

struct BuiltForward {
    std::vector<std::string> destinations;
    std::vector<std::string> errors;
};
struct Resolved {
    std::string text;  // comma-joined addresses
    std::vector<std::string> errors;
};
struct PipeCommand {
    std::string command;
    std::string program;
    std::string arguments;
};
struct AliasAddresses {
    bool found = false;
    std::vector<std::string> addresses;
    std::vector<std::string> errors;
};

// True (after putting the error) when a team user asks for a pipe.
bool _reject_pipe_request_from_team_user(const std::string& fwdopt, const std::string& pipefwd, Result& result);
// Throws Exception::Generic when the server's file-storage role is off.
void _verify_filestorage_role_for_forwarder();
bool _filestorage_is_on();
// The cleaned command of a pipe, its program file and its arguments (a
// relative program resolved below the home; Exception::Generic for a
// directory outside it).
PipeCommand _cleanup_pipefwd_dest(std::string_view command);
// The destinations of a forward option, or the errors.
BuiltForward _buildfwd(const std::string& fwdopt, const std::string& failmsgs, const std::string& pipefwd,
                       const std::string& fwdemail, const std::string& fwdsystem);
Resolved _resolveemails(std::string_view text);
AliasAddresses _resolve_alias_to_addys(const std::string& address, bool no_warning);
// Address -> its destinations, over the account's domains (the system's
// own plumbing left out).
std::map<std::string, std::set<std::string>> _listforwards();
// The number of forwarders the listing shows (the panel's count,
// Outside::count_forwarders).
long _countforwards();

// The default destination of a domain (the panel user name, stored, when
// it has none).
std::string _defaultaddress(const std::string& domain);

// Source domain -> its destination domains, over the account's domains.
std::map<std::string, std::set<std::string>> _listdforwards();

// The account's mailing lists ("name@domain").
std::vector<std::string> _listlists();

}  // namespace Orvane::API::Email

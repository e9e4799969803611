// Orvane::API::Email mailing-list helpers: the account's lists, served by
// the mailing-list manager through its privileged helper (Orvane::Mailman
// operations), their addresses in the domain's alias store and their
// delegates in the domain's mail privileges (Orvane::Email::PrivsStore).
//
// A list is named by its address "name@domain"; its id is the on-disk name
// "name_domain" (Orvane::Mailman::NameUtils). The helper is called only for
// a domain of the account and a name the name check accepts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Args.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Result.hpp"

namespace Orvane::Exception::Mailman {
// An alias of the domain takes an address the new list needs. Fields
// "list" (the list's address) and "alias".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(AliasConflict, ::Orvane::Exception::Error, "Mailman::AliasConflict");
}  // namespace Orvane::Exception::Mailman

namespace Orvane::API::Email {

// The words of a list's access type, the separator of its owners and the
// host prefix of its web pages when the panel's own host cannot serve them.
inline constexpr const char* LIST_PRIVATE_WORD = "private";
inline constexpr const char* LIST_PUBLIC_WORD = "public";
inline constexpr const char* LIST_OWNER_SEPARATOR = ", ";
inline constexpr const char* LIST_HOST_PREFIX = "mail.";
// The password-strength application of list passwords.
inline constexpr const char* LIST_STRENGTH_APP = "list";
// The address suffixes of a list (name-suffix@domain), each with the list
// manager's command of that name.
inline constexpr const char* LIST_SUFFIXES[] = {"admin", "bounces", "confirm",   "join",       "leave",
                                                "owner", "request", "subscribe", "unsubscribe"};

struct ListArg {
    bool ok = false;
    std::string name;    // lower-case local part
    std::string domain;  // one of the account's domains
};

// The "list" argument of a call on an existing list: trimmed, lower-cased,
// split at its first '@' (no domain: the main domain, normalised); the
// name passes the name check, the domain is the account's and the list
// exists. Otherwise ok is false and the error is in the result.
ListArg _handle_mailman_api_call_arg_list(const Args& args, Result& result);
// True when `name` (the local part) of a list on `domain` is acceptable;
// otherwise false with the error in the result.
bool _validate_mailing_list_name(const std::string& name, const std::string& domain, Result& result);
// The "delegates" argument: existing mail accounts of the account, split
// at commas. Nothing (the error put) when it is missing, empty or names an
// unknown account, or when the mail-account database cannot be read.
std::optional<std::vector<std::string>> _handle_mailman_api_call_arg_delegates(const Args& args, Result& result);

// Throws Exception::Mailman::AliasConflict when an alias of the domain that
// the list's owner or suffix aliases would take has a destination that is
// not the list manager's (names compared literally, case ignored).
void _add_list_check_valiases(const std::string& name, const std::string& domain);
bool _add_list_check_created(const std::string& name, const std::string& domain);
// Removes the list manager's destinations of the list address and of its
// owner and suffix aliases.
void _remove_aliases_for_list(Outside::AliasStore& store, const std::string& name, const std::string& domain);
// The list's aliases: address -> destination in the alias file's form.
std::vector<std::pair<std::string, std::string>> _list_aliases(const std::string& name, const std::string& domain);
// True when the mail-account database has `local_part` on `domain`.
bool _does_pop_exist(const std::string& local_part, const std::string& domain);

std::string _MAILING_LISTS_DIR();
// The panel user's data store directory (a production path).
std::string _get_userdatastore_dir();
std::string _listlists_yaml_path();
std::string _listlists_mail_list_dir(const std::string& name, const std::string& domain);
// The number of lists; 0 when they cannot be read.
long _countlists();
// The total bytes of the lists (the list disk-use file).
std::int64_t _cachedlistdiskusage();
// The addresses of the exported list information whose state is active and
// whose directory exists, over the account's domains.
std::vector<std::string> _listlists_using_yaml_info();

// Makes the account's mail configuration directories (Accounts.cpp).
void _ensure_etc_domain_dir(const std::string& domain);

}  // namespace Orvane::API::Email

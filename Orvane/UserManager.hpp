// Orvane::UserManager: an account owner's sub-accounts, listed together with
// the owner's mail, FTP and Filedav accounts, and created, edited and deleted
// with their services. Everything runs with the owner's rights (the
// account of the effective user id); as the superuser the store refuses.
//
// Listing groups the service accounts by full name (user@domain): those an
// annotation marks as merged are folded into their sub-account, like-named
// unlinked ones without a sub-account become one "hypothetical" entry, and
// the owner's own account comes last.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/UserManager/Annotation.hpp"
#include "Orvane/UserManager/Record.hpp"
#include "Orvane/UserManager/Storage.hpp"

namespace Orvane::UserManager {

using json = nlohmann::json;
using RecordPtr = std::shared_ptr<Record>;

// The lifetime of an invitation, in seconds (48 hours).
inline constexpr long MAX_SESSION_AGE_SECONDS = 172800;
inline long MAX_SESSION_AGE() { return MAX_SESSION_AGE_SECONDS; }

// Whether list_users keeps its answers in the list cache (off by default).
extern bool use_cache;
// The cache directory below the home; a cache file is named by the hex
// SHA-256 of its key.
inline constexpr std::string_view CACHE_DIR = ".subaccounts/cache";

struct ListArgs {
    bool flat = false;
    std::optional<std::string> guid;
};

// Everything the owner can manage as users, serialised (as_hashref), through
// the cache when use_cache is on.
json list_users(const ListArgs& args = {});
// The same as record objects (as_self), never through the cache.
std::vector<RecordPtr> list_user_records(const ListArgs& args = {});

// Listing entries grouped by full name.
using Groups = std::map<std::string, std::vector<RecordPtr>>;
struct GatherOptions {
    std::optional<std::string> by_user;                    // only this full name
    std::shared_ptr<const AnnotationList> annotation_list;  // given to every entry
};
void gather_email_accounts(Groups& groups, const GatherOptions& options = {});
void gather_ftp_accounts(Groups& groups, const GatherOptions& options = {});
void gather_filedav_accounts(Groups& groups, const GatherOptions& options = {});

// The service accounts of a full name that are neither merged nor dismissed
// (first), and those whose merge was dismissed (second), serialised.
std::pair<json, json> gather_merge_candidates_for(std::string_view full_username);

// The service accounts of a name, without dismissed ones: none gives null,
// one its serialised form, several one "hypothetical" entry with them as
// merge candidates.
json _gather_service_accounts_for_user(std::string_view username, std::string_view domain);

// The one listing record of a guid, fresh from the database and the service
// listings. Throws Exception::Generic for no guid, no match, or several.
RecordPtr lookup_user(std::string_view guid);

// Creates a sub-account and its services and gives the fresh record.
// Attributes: username, domain, password or password_hash, optional
// send_invite, team_owner and the other record attributes with a services
// map. The domain must belong to the account the process runs as (a
// team_owner is accepted only when it names that account). Throws
// localised Exception::Generic / InvalidParameter errors, the name rules'
// exceptions, and AlreadyExists. A failed service set-up leaves no row.
RecordPtr create_user(json attrs);

// Changes the sub-account named by `username` and `domain` in `attrs` and
// gives the fresh record. When adjusting the services fails after the row
// was changed, the row's synced_password is set back to 0 and the failure
// is thrown on.
RecordPtr edit_user(json attrs);

// Deletes the sub-account and its services and gives what is left under its
// name (as _gather_service_accounts_for_user): a service whose deletion
// failed stays there.
json delete_user(std::string_view username, std::string_view domain);

// The password hash a service holds for user@domain: "ftp" from the
// privileged helper, "email" from the domain's mail shadow file, "filedav"
// from the Filedav password file. Throws Exception::InvalidParameter for
// another service or an invalid domain, Exception::Generic when none is found.
std::string lookup_service_password_hash(std::string_view username, std::string_view domain,
                                         std::string_view service);

// The privileged helper call that gives an FTP login's hash.
inline constexpr std::string_view FTP_HASH_HELPER_MODULE = "ftp";
inline constexpr std::string_view FTP_HASH_HELPER_FUNCTION = "GET_PASSWORD_HASH";
// The privileged helper calls of an invitation.
inline constexpr std::string_view INVITE_HELPER_MODULE = "invite";
inline constexpr std::string_view INVITE_CREATE_FUNCTION = "CREATE_INVITE";
inline constexpr std::string_view INVITE_NOTICE_FUNCTION = "SEND_INVITE_NOTICE";

}  // namespace Orvane::UserManager

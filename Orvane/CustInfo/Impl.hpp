// Orvane::CustInfo::Impl: reading and saving the contact information of one
// user: a panel account, one of its team users, or a mail (webmail) user.
//
// The record is a map in one YAML data file (Orvane::CachedDataStore),
// CONTACT_FILE in the user's private contact directory (CustInfo::Util):
// one entry per contact field, plus "ip" (the client address of the last
// save) and "origin". The record is not the source of the contact addresses
// of every user: a team user's come from the team configuration
// (Orvane::Team::Config of TEAM_OWNER), a panel account's from its account
// data (CONTACTEMAIL, CONTACTEMAIL2); a mail user's are the record's, with
// the user's own address when the primary one is empty.
//
// Every operation takes Options. Missing values default to the current
// application (Orvane::App::appname), and the package root's current
// account, its home and the authenticated user (else the account), through
// CustInfo::Hooks. The calls run as the account (a
// forked child dropped to the account's ids, for a caller that runs as root).
//
// A save reads, changes and writes the record under the record file's lock,
// so that concurrent saves of the same user keep each other's fields.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::CustInfo::Impl {

using json = nlohmann::json;

inline constexpr const char* CONTACT_FILE = "contactinfo.yaml";
inline constexpr mode_t CONTACT_FILE_MODE = 0640;
inline constexpr const char* ORIGIN = "orvane";
// A submitted value that means "make this field empty".
inline constexpr const char* EMPTY_MARKER = "$$$$";
inline constexpr const char* ON_TEXT = "On";
inline constexpr const char* OFF_TEXT = "Off";
// The features of which the account needs one for a save.
inline constexpr const char* CONTACT_FEATURES[] = {"updatecontact"};
// The privileged helper that sends notices and runs the follow-up.
inline constexpr const char* ADMIN_HELPER = "contactinfo";
inline constexpr const char* ADMIN_NOTIFY_KEY = "NOTIFY_CHANGE";          // adminstor, mail users
inline constexpr const char* ADMIN_TEAM_NOTIFY = "NOTIFY_TEAM_CHANGE";    // call, team users
inline constexpr const char* ADMIN_FOLLOWUP = "CONTACT_FOLLOWUP";         // adminrun

struct Options {
    std::string appname;
    std::string ovuser;
    std::string ovhomedir;
    std::string username;
    json data = json::object();  // save: field name -> submitted value
    bool no_default = false;     // fetch_addresses: no own address for a mail user
};

// One record per active text field, in FIELD_SORT order: {"name", "value"
// (HTML-encoded; the field's default when empty), "type", "descp",
// "display": 1}. Throws the validation errors (CustInfo::Validate),
// Exception::Generic naming the user when there is no contact directory, and
// the account-data and team-configuration errors.
std::vector<json> fetch_addresses(const Options& options);

// One record per active switch the account's features allow: {"name",
// "type", "descp", "display": 1, "value" (0/1), "onchangeparent",
// "infotext"}. Nothing when there is no contact directory. Throws as
// fetch_addresses otherwise.
std::optional<std::vector<json>> fetch_preferences(const Options& options);

// Address and switch records of every active field (values not encoded,
// features not checked). Nothing when there is no contact directory.
std::optional<std::vector<json>> fetch_display(const Options& options);

// Merges options.data into the record and stores it; returns the save
// records {"name", "display_value", "value", "descp"} of the fields the
// account's features allow. Nothing at all when the account has none of
// CONTACT_FEATURES. Throws the validation errors, Exception::Generic for no
// contact directory or an account's own contact-address change (nothing is
// stored then), CustInfo::DemoMode, Exception::MissingParameter,
// Exception::IO::FileCreateError (path, error, permissions) when the record
// file cannot be made, and the store's lock errors.
std::optional<std::vector<json>> save(Options options);

// The merge-validate-store step of save, with the contact directory.
std::vector<json> _savecontactinfo(Options options, const std::string& dir, json data);

// 1 when the feature test says yes for at least one name, else 0: the main
// program's test (CustInfo::Hooks::hasfeature) when set, else the package
// root's (CustInfo::Hooks::root_hasfeature).
int _has_any_feature(const std::vector<std::string>& features);

}  // namespace Orvane::CustInfo::Impl

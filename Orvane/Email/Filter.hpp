// Orvane::Email::Filter: the mail filters of a panel account and of each of
// its mail accounts, and the Exim filter files made from them.
//
// A filter store (a cached data store, Orvane::CachedDataStore) holds the
// filters as data: {"filter": [...], "version": ..., "max_allowed_spam_score"}.
// A filter is {"filtername", "enabled", "rules": [{"part", "match", "val",
// "opt"}], "actions": [{"action", "dest"}], "unescaped"}. After every change
// the whole filter file is generated from the store, checked by the mail
// server's filter test, and written only when the test accepts it.
//
// The generated text holds only words of the vocabulary below; every value
// (rule values, destinations, addresses, commands, notices) goes through
// Orvane::Encoder::Exim, so no stored text can add a command, start an
// expansion or end a line. A filter with a word outside the vocabulary, or a
// numeric test of a non-integer, is left out and named in a warning.
//
// Owners: the whole account (no account given, or the account's own name)
// keeps HOME/etc/filter and HOME/etc/filter.yaml, and its text also goes to
// every domain's file in ConfigFiles::VFILTERS_DIR; a mail account
// login@domain keeps HOME/mail/DOMAIN/LOGIN/filter(.yaml). Paths in this
// interface are production paths (resolved under the installation root when
// the disk is touched).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::Email::Filter {

using json = nlohmann::json;

// --- Vocabulary ---------------------------------------------------------

struct Term {
    std::string_view part;
    std::string_view label;
};
// What a rule may test, with its display label, in display order.
inline constexpr Term FILTER_MATCH_TERMS[] = {
    {"$header_from:", "From"},
    {"$header_subject:", "Subject"},
    {"$header_to:", "To"},
    {"$reply_address:", "Reply Address"},
    {"$message_body", "Body"},
    {"$message_headers", "Any Header"},
    {"foranyaddress $h_to:,$h_cc:", "Any Recipient"},
    {"foranyaddress $h_to:,$h_cc:,$h_bcc:", "Any Recipient (including BCC)"},
    {"$h_List-Id:", "List Id"},
    {"$h_X-Spam-Status:", "Spam Status"},
    {"$h_X-Spam-Score:", "Spam Score"},
    {"$h_X-Spam-Bar:", "Spam Bar"},
};
// Parts that are whole conditions: no match type, no value.
inline constexpr Term FILTER_NONMATCH_TERMS[] = {
    {"error_message", "is an error message"},
    {"not delivered", "has not been previously delivered"},
};
// Parts whose value may be empty for EMPTY_VALUE_MATCH_TYPE.
inline constexpr std::string_view CAN_BE_EMPTY[] = {"$header_subject:", "$message_body", "$reply_address:"};
inline constexpr std::string_view EMPTY_VALUE_MATCH_TYPE = "is";
inline constexpr std::string_view FILTER_MATCH_TYPES[] = {
    "is",           "contains",      "does not contain", "begins",   "does not begin",
    "ends",         "does not end",  "matches",          "does not match",
    "is above",     "is below",      "is not above",     "is not below",
};
// Match types whose value must pass _is_integer.
inline constexpr std::string_view MATCH_TYPE_VALIDATORS[] = {"is above", "is below", "is not above", "is not below"};
inline constexpr std::string_view FILTER_JOINS[] = {"and", "or"};
inline constexpr std::string_view FILTER_ACTIONS[] = {"deliver", "fail", "finish", "save", "pipe"};
inline constexpr std::string_view NON_FILESTORAGE_FILTER_ACTIONS[] = {"deliver", "fail", "finish", "save"};
inline constexpr std::string_view WEBMAIL_FILTER_ACTIONS[] = {"deliver", "fail", "finish", "save"};
inline constexpr std::string_view INTRANSITIVE_ACTIONS[] = {"fail", "finish"};
inline constexpr std::string_view RESERVED_MAILDIR_NAMES[] = {"cur", "new", "tmp"};
// The save destination that throws a message away, and the inbox's name.
inline constexpr std::string_view DISCARD_DESTINATION = "/dev/null";
inline constexpr std::string_view INBOX_NAME = "INBOX";
// Stored destinations begin with this instead of the home directory.
inline constexpr std::string_view HOME_MARKER = "$home";

// True for "^(?:-?[1-9][0-9]*|0)$".
bool _is_integer(std::string_view value);
// A header test "$h_NAME:" or "$header_NAME:", NAME made of the token
// characters of HTTP/mail headers (letters, digits, !#%&'*+-.^_`|~).
bool is_header_test(std::string_view part);
// A part the generator writes: a key of FILTER_MATCH_TERMS or
// FILTER_NONMATCH_TERMS, or a header test.
bool is_known_part(std::string_view part);
bool is_match_type(std::string_view match);
bool is_action(std::string_view action);

// --- Settings -----------------------------------------------------------

inline constexpr std::string_view VERSION = "2.2";
inline constexpr std::string_view SAVE_PERMS = "0660";
inline constexpr std::string_view EXIM_FILTER_HEADER =
    "# Exim filter\n"
    "# Made by the panel from the account's filter settings; changes made here are lost.\n";
inline constexpr std::string_view SUCCESS_TEXT = "The filter file was written.";
// The filter test program (see eximfiltertest); tests point it elsewhere.
extern std::string FILTER_TEST_PROGRAM;
// Seconds the filter test may run.
extern double FILTER_TEST_TIMEOUT;

// --- Stores -------------------------------------------------------------

// The filter store's path of `account` (none or the account's own name: the
// whole account). Nothing for a mail account whose login or domain cannot
// name a file. Throws Exception::Generic when the home directory is unknown.
std::optional<std::string> _fetchfilterstore(std::string_view account = {});
// The filter file's path (the same rules).
std::optional<std::string> _fetchfilterfile(std::string_view account = {});

// The store at `path`, prepared for editing: "filter" a list, each filter's
// "enabled" 1 or 0 (_filter_is_enabled), each destination that is an
// absolute path below the home directory rewritten to begin with HOME_MARKER
// (repeated slashes collapsed). A missing store gives {"filter": []}.
json _fetchfilter(const std::string& path);
// The same preparation of store data loaded otherwise (a locked load).
json _prepare_for_editing(json store);
// Converts the whole account's old-format file (_convertfilter) when
// `account` is the whole account and it has an old-format file but no store.
void convert_old_format_if_needed(std::string_view account = {});

// The store of `account` (converting the whole account's old-format file
// first when it has no store but has one).
json get_filters(std::string_view account = {});
// The number of filters of the whole account's store (0 without one).
int countfilters();

// 1 / 0 by the enabled rule (missing key enabled; null, "", 0, "0" or
// "false" in any case disabled); nothing for a value that is not a map.
std::optional<int> _filter_is_enabled(const json& filter);

// The first filter named `name` (a copy), or nothing.
std::optional<json> _selectfilter(const json& store, std::string_view name);
// The same with "rules" and "actions" made lists and each element numbered
// ("number" = position + 1).
std::optional<json> _loadfilter(const json& store, std::string_view name);
// Removes the first filter named `name` and returns it.
std::optional<json> deletefilter(json& store, std::string_view name);
// Removes every filter named `name`; their positions before the removal,
// highest first.
std::vector<std::size_t> remove_filter_give_indices(json& store, std::string_view name);
// 1 when at least one filter named `name` was removed, else 0.
int _removefilter(json& store, std::string_view name);

// --- Generation ---------------------------------------------------------

struct Generated {
    std::string text;
    std::vector<std::string> warnings;  // one per filter left out
};

// The delivery base written into generated paths: "$home/mail" for the whole
// account, "$home/mail/DOMAIN/LOGIN" for a mail account.
std::string compute_exim_filter_stordir(std::string_view account = {});
std::string compute_exim_filter_stordir_from_tbm();

// The filter text of the store for `account` (see the package comment).
// Throws what the spam component throws for a bad spam score.
Generated generate_filter_text(const json& store, std::string_view account = {});

// The Exim string literal of `text` in which the variables $home,
// $local_part and $domain (not followed by a name character) are kept
// for expansion; everything else means itself.
std::string _escape_exim_string(std::string_view text);

struct SubaddressInfo {
    std::optional<std::string> subaddress;
    std::string domain;
    std::string subuser;
};
// A delivery path below `stordir` split into subaddress folder, domain and
// mail user; nothing when it does not fit.
std::optional<SubaddressInfo> get_subaddress_and_subuser_info_from_dest_path(std::string_view path,
                                                                              std::string_view stordir);
struct DeliverDestination {
    std::string user;
    std::optional<std::string> subaddress;
    std::optional<std::string> domain;
};
// user+subaddress@domain, quotes around it removed.
DeliverDestination parse_subaddress_deliver_destination(std::string_view dest);
// A subaddress folder name made a subaddress: one trailing '/' removed, '/'
// made '.', runs of dots one '.', a leading '.' removed.
std::string normalize_subaddress(std::string_view folder);
// Characters a subaddress may not hold.
inline constexpr std::string_view SUBADDRESS_FORBIDDEN_CHARS = "+@\"'\\$ \t\r\n";
inline constexpr char SUBADDRESS_MARK = '.';
int maildir_subaddress_contains_invalid_characters(std::string_view subaddress);
int mdbox_subaddress_contains_invalid_characters(std::string_view subaddress);

// --- Storing ------------------------------------------------------------

struct StoreOutcome {
    int status = 0;
    std::string message;                // the success text, or the reason
    std::vector<std::string> messages;  // whole account: one per problem
    std::vector<std::string> warnings;  // filters left out of the text
};

// Generates the text for `account` (in the webmail application: the
// logged-in mail user), checks it with the filter test (a line beginning
// "Filter error:", a test that cannot start, is killed or times out: {0,
// output and text}, nothing written), and writes it: for a mail account its
// filter file; for the whole account its own file and every domain's file
// (a domain file that is missing or not writable is reported, the others
// are still written: {1 when one changed, else 0, joined, messages}).
StoreOutcome _store_exim_filter(std::string_view account, const json& store);

// The old-format file of the whole account converted into its store
// (version 2.2). Nothing happens when it cannot be read.
void _convertfilter();

// The whole-account store and filter file of `user` (home directory from
// the password database).
std::optional<std::string> fetchfilterstore_by_user_from_tbm(std::string_view user);
std::optional<std::string> _get_filterfile_by_user_from_tbm(std::string_view user);

}  // namespace Orvane::Email::Filter

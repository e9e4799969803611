// Orvane::Validate::Username::Core: the rules for panel account names and
// system user names, the reserved names, and existence tests on the system
// password and group files.
//
// Panel account names are 1 to 16 bytes: a lower-case letter (or a digit when
// the installation allows leading digits) followed by lower-case letters,
// digits, '.', '_' or '-'. System names follow the same rule up to 31 bytes.
// The patterns' texts are offered for callers that show or hand them on; the
// matching itself is a scanner with absolute anchors, so a trailing newline
// never passes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Validate::Username::Core {

inline constexpr std::size_t MAX_LENGTH = 16;
inline constexpr std::size_t MAX_SYSTEM_USERNAME_LENGTH = 31;

// Locations, resolved under the installation root.
inline constexpr const char* PASSWD_FILE = "/etc/passwd";
inline constexpr const char* GROUP_FILE = "/etc/group";
inline constexpr const char* ETC_ALIASES_PATH = "/etc/aliases";
inline constexpr const char* ETC_LOCALALIASES_PATH = "/etc/localaliases";
inline constexpr const char* SUDOERS = "/etc/sudoers";
inline constexpr const char* SUDOERS_D = "/etc/sudoers.d";

bool is_valid(std::string_view name);
bool is_valid_system_username(std::string_view name);
std::string get_regexp_str();
std::string get_system_username_regexp_str();

// The strict rule (names the panel creates): a letter (or digit), then
// letters and digits; in transfer mode also '-' and '.', and '_' in transfer
// mode or when database names carry no account prefix.
bool is_strictly_valid(std::string_view name);
std::string get_strict_regexp_str();
std::string make_strict_regexp_str(bool transfer);

// 1, or throws Validate::InvalidUsername carrying the name.
int validate_or_die(std::string_view name);

// True when the password (group) file names the user (group). A name with
// ':', CR, LF or NUL, or an empty one, gives false with a warning; a file that
// cannot be opened or read gives true with a warning (existence unsettled).
bool user_exists(std::string_view name);
bool group_exists(std::string_view name);
// 1, or throws Validate::UserNotFound naming the user.
int user_exists_or_die(std::string_view name);

// True when the name is a reserved name, begins with a reserved prefix, ends
// with a reserved suffix or matches the reserved pattern (all digits).
bool reserved_username_check(std::string_view name);

// The reserved names: fixed names, mail aliases, the installation's extras
// and the groups the sudo configuration grants rights to; distinct, in that
// order; computed once per process. An unreadable sudoers directory counts
// as missing, with a warning. Never throws.
const std::vector<std::string>& list_reserved_usernames();
const std::vector<std::string>& reserved_username_prefixes();
const std::vector<std::string>& reserved_username_suffixes();
// The reserved patterns' texts.
std::vector<std::string> list_reserved_username_regexes();
// The reserved patterns, then one anchored literal pattern per prefix and
// per suffix.
std::vector<std::string> list_reserved_username_patterns();
// The names defined in the aliases files.
std::vector<std::string> aliases();

// Trimmed of white space and lower-cased; nullopt for no name.
std::optional<std::string> normalize(std::optional<std::string_view> name);
// A name made to fit the rules: normalized, characters outside the allowed
// set deleted, leading '-' (and, unless allowed, leading digits) dropped, cut
// to MAX_LENGTH bytes.
std::string scrub(std::string_view name);

// Forgets the reserved list (for tests).
void _clear_cache();

}  // namespace Orvane::Validate::Username::Core

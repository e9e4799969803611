// Orvane::PasswdStrength::Check: how strong a password is, and whether it is
// strong enough for an application.
//
// A password is rated from 0 to MAX_STRENGTH by the entropy its characters
// suggest (character classes used, repeats and runs counted as patterns);
// a password of fewer than 4 characters, one the cracklib dictionary check
// refuses, or one on the bad-password lists rates 1. The server settings give
// the minimum: "minpwstrength_<application>" for an application, else
// "minpwstrength".
//
// When the cracklib dictionary (CRACKLIB_DICT under the installation root)
// is missing or unreadable, a warning is logged and the rating goes on
// without the dictionary check.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception {
// The password is weaker than the application requires. Field "application".
ORVANE_EXCEPTION_CLASS(PasswordIsTooWeak, Error, "PasswordIsTooWeak");
}  // namespace Orvane::Exception

namespace Orvane::PasswdStrength::Check {

inline constexpr int MAX_STRENGTH = 100;
inline constexpr double ENTROPY_THRESHOLD = 70;

// The setting of an application's minimum is this prefix and its name.
inline constexpr std::string_view APP_SETTING_PREFIX = "minpwstrength_";
inline constexpr std::string_view GENERAL_SETTING = "minpwstrength";
// Application names whose setting carries another name.
inline constexpr std::pair<std::string_view, std::string_view> APP_MAP[] = {
    {"mail", "pop"}, {"email", "pop"}, {"webdav", "webdisk"}, {"subaccount", "virtual"}};

// cracklib's packed dictionary (without the .pwd/.pwi suffixes).
inline constexpr std::string_view CRACKLIB_DICT = "/var/cache/cracklib/cracklib_dict";
// The bad-password word lists (words split at white space).
inline constexpr std::string_view BAD_PASSWORD_LISTS[] = {
    "/usr/local/orvane/share/passwords/common.txt", "/usr/local/orvane/share/passwords/panel.txt"};

// The rating, 0 to MAX_STRENGTH. Never throws (but std::bad_alloc).
int get_password_strength(std::string_view password);

// The minimum for `app`: 0 without one; the application's setting when it
// exists, else "minpwstrength", else 0 (each taken as a whole number). The
// settings are Orvane::CONF's once it is loaded, else the server settings.
// Throws as Orvane::Config::LoadOvConf::loadovconf_not_copy.
int get_required_strength(std::string_view app);

// True unless the required strength exceeds the password's.
bool check_password_strength(std::string_view pw, std::string_view app);

// 1 when the password is strong enough. Throws Exception::MissingParameter
// when `app` is empty or `pw` missing, Exception::PasswordIsTooWeak when the
// check fails.
int verify_or_die(const std::optional<std::string>& pw, std::string_view app);

// The value when it is a whole number from 1 to 100; 0 for a false value;
// nothing otherwise.
std::optional<int> valid_strength(const nlohmann::json& value);

// The bad-password list (lower-case words), read once per process.
const std::vector<std::string>& get_bad_passwords_ref();
// Forgets the list read (for tests).
void _clear_bad_passwords();

// How often any of `list`'s entries occurs in `text`, ignoring case.
std::size_t _count_case_insenstive_occurrences_in_string(std::string_view text,
                                                         const std::vector<std::string>& list);

}  // namespace Orvane::PasswdStrength::Check

/*
 * Looks up one option in an account's spam settings by reading the settings file afresh on each
 * call and scanning it to the end. Option names are compared in lower case, values are kept as
 * written, and the default score is filled in only after the scan found nothing.
 */
#include "platform/Orvane/SpamAssassin/Config.hpp"

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "platform/Orvane/SpamAssassin/Constants.hpp"

namespace Orvane::SpamAssassin::Config {

namespace {
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<std::string> get_config_option(std::string_view option, std::string_view homedir) {
    const std::string home = homedir.empty() ? Email::Exists::current_homedir() : std::string(homedir);
    std::optional<std::string> value;
    const std::string wanted = StringFunc::Case::ToLower(option);
    if (auto text = AcctUtils::Files::read_file(Paths::resolve(home + "/" + std::string(SETTINGS_FILE)))) {
        std::string_view rest = *text;
        while (!rest.empty()) {
            const auto nl = rest.find('\n');
            const std::string_view line = trim(rest.substr(0, nl));
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            if (line.empty() || line.front() == '#') continue;
            const auto sp = line.find_first_of(" \t");
            // An option without a value is skipped, so it does not clear a value found earlier.
            if (sp == std::string_view::npos) continue;
            // There is no break here, which is what lets a later line win. "Required_Score  7.5"
            // matches "required_score" and gives "7.5"; blanks inside a value stay.
            if (StringFunc::Case::ToLower(line.substr(0, sp)) == wanted) value = std::string(trim(line.substr(sp)));
        }
    }
    // The default is returned as text like a value from the file: 5 becomes "5".
    if (!value && wanted == REQUIRED_SCORE) value = std::to_string(Constants::DEFAULT_REQUIRED_SCORE);
    return value;
}

}  // namespace Orvane::SpamAssassin::Config

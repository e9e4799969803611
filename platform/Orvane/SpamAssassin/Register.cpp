// The spam checker's stand-ins, registered as the interface the mail API
// reaches them through (Orvane::API::Email::SpamChecker).
#include "Orvane/API/Email/Spam.hpp"
#include "Orvane/Registry.hpp"
#include "platform/Orvane/SpamAssassin/Config.hpp"
#include "platform/Orvane/SpamAssassin/Constants.hpp"
#include "platform/Orvane/SpamAssassin/Enable.hpp"

namespace Orvane::SpamAssassin {

namespace {

// Adapts the functions of Enable and Config to the callbacks of the interface. An empty home is
// passed through unchanged and gets its meaning, the current home directory, in those functions.
API::Email::SpamChecker::Interface make() {
    API::Email::SpamChecker::Interface i;
    i.who_enabled = [](const std::string& home) { return Enable::who_enabled(home); };
    i.get_config_option = [](const std::string& option, const std::string& home) {
        return Config::get_config_option(option, home);
    };
    i.enable = [](const std::string& who, const std::string& home) { Enable::enable(who, home); };
    i.disable = [](const std::string& home) { Enable::disable(home); };
    i.enable_spam_box = [](const std::string& home) { return Enable::enable_spam_box(home); };
    i.disable_spam_box = [](const std::string& home) { return Enable::disable_spam_box(home); };
    // This gives the number 5, whereas get_config_option gives the same default as the text "5".
    i.default_required_score = [] { return Constants::DEFAULT_REQUIRED_SCORE; };
    i.required_score_option = std::string(Config::REQUIRED_SCORE);
    i.spam_box_flag_file = std::string(Enable::SPAM_BOX_FILE);
    i.system_spam_filter_file = std::string(Constants::SYSTEM_SPAM_FILTER_FILE);
    return i;
}

// Runs make() during static initialisation. The names it copies are compile-time constants, so
// they are ready whatever order the program's files are initialised in.
const bool registered = Registry::add({API::Email::SpamChecker::MODULE, {}, {}, make()});

}  // namespace

}  // namespace Orvane::SpamAssassin

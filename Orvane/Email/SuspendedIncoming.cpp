/*
 * Maps a panel account or mail address to the path of its flag file, and creates the directories
 * above that path before the flag is set; setting the flag itself is left to the base class.
 */
#include "Orvane/Email/SuspendedIncoming.hpp"

#include "Orvane/Email/Names.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeDir/MK.hpp"

namespace Orvane::Email {

std::string SuspendedIncoming::_TOUCH_FILE(const Args& args) const {
    const std::string home = Email::Hooks::homedir();
    if (home.empty()) throw Exception::Generic("The system does not know the home directory.");
    const std::string base = home + "/" + std::string(FLAG_DIR);
    const std::string address = args.empty() ? std::string() : args.front();
    // This comes before the address checks because a name without '@' would be refused there.
    if (address.empty() || address == Email::Hooks::user()) return base + "/" + std::string(FLAG_FILE);
    const auto at = address.find('@');
    const bool bad = at == std::string::npos || at + 1 == address.size() ||
                     address.find('@', at + 1) != std::string::npos;
    const auto parts = bad ? std::nullopt : Names::split_usable_address(address);
    if (!parts) throw Exception::InvalidParameter("“[_1]” is not a valid mail account.", {address});
    return base + "/" + parts->domain + "/" + parts->login + "/" + std::string(FLAG_FILE);
}

bool SuspendedIncoming::set_on(const Args& args) const {
    const std::string flag = Paths::resolve(_TOUCH_FILE(args));
    // Cutting at the last '/' leaves the flag's directory, which has to exist before the base can
    // create the file in it.
    SafeDir::MK::safemkdir_or_die(flag.substr(0, flag.rfind('/')), 0700);
    return TouchFileBase::set_on(args);
}

}  // namespace Orvane::Email

#include "platform/Orvane/Platform/Accounts.hpp"

#include "platform/Orvane/AcctUtils/Lookup.hpp"
#include "platform/Orvane/Config/LoadUserDomains.hpp"
#include "platform/Orvane/DnsUtils/AskDnsAdmin.hpp"
#include "platform/Orvane/Platform/ConfigLoaders.hpp"
#include "platform/Orvane/Platform/Privileged.hpp"
#include "platform/Orvane/Team/Features.hpp"
#include "platform/Orvane/Transfer/Mode.hpp"

namespace Orvane::Platform::Accounts {

void install() {
    Config::LoadUserDomains::install();
    AcctUtils::Lookup::install();
    DnsUtils::AskDnsAdmin::install();
    Transfer::Mode::install();
    Team::Features::install();
    Privileged::install();
    Platform::ConfigLoaders::install();
}

}  // namespace Orvane::Platform::Accounts

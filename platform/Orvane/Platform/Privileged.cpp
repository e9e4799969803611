#include "platform/Orvane/Platform/Privileged.hpp"

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/NSCD/Check.hpp"
#include "Orvane/Sys/Hostname.hpp"

namespace Orvane::Platform::Privileged {

void install() {
    AcctUtils::Hooks::Hooks h;
    h.gethostname = [] { return Sys::Hostname::gethostname().value_or(""); };
    h.nscd_is_running = [] { return NSCD::Check::nscd_is_running(); };
    h.adminbin_call = [](const std::string& ns, const std::string& module, const std::string& function,
                         const nlohmann::json& args) {
        AdminBin::Call::Args list;
        if (args.is_array()) {
            list = args.get<AdminBin::Call::Args>();
        } else if (!args.is_null()) {
            list.push_back(args);
        }
        return AdminBin::Call::call(ns, module, function, list);
    };
    AcctUtils::Hooks::set(h);
}

}  // namespace Orvane::Platform::Privileged

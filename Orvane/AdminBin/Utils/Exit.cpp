#include "Orvane/AdminBin/Utils/Exit.hpp"

#include "Orvane/ChildErrorStringifier.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"

namespace Orvane::AdminBin::Utils::Exit {

std::string exit_msg(int wait_status, const nlohmann::json& call) {
    auto part = [&](const char* key) {
        if (!call.is_object() || !call.contains(key)) return std::string();
        return Value::to_text(call[key]);
    };
    std::string ns = part("namespace");
    if (ns.empty()) ns = std::string(Wrap::DEFAULT_NAMESPACE);
    const std::string name = ns + "/" + part("module") + "/" + part("function");
    const std::string how = ChildErrorStringifier(wait_status).terse_autopsy();
    return Exception::localize("The privileged helper “[_1]” ended abnormally: [_2].", {name, how});
}

}  // namespace Orvane::AdminBin::Utils::Exit

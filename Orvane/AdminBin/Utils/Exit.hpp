// Orvane::AdminBin::Utils::Exit: a privileged helper's exit status in words.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::AdminBin::Utils::Exit {

// "The privileged helper “ns/module/function” ended abnormally: <terse
// autopsy>." `call` holds "namespace", "module" and "function" (a missing
// namespace is the default one). Never throws (except std::bad_alloc).
std::string exit_msg(int wait_status, const nlohmann::json& call);

}  // namespace Orvane::AdminBin::Utils::Exit

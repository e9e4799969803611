// Orvane::AdminBin::Call: calling a function of a privileged helper.
//
// One request through the privileged wrapper (Orvane::Wrap, action
// CALL_ACTION, no per-context error recorded): the data are a map that tells
// whether the caller wants a list, and the list of arguments. The helper's
// answer (the wrapper answer's "data") holds "status" and "payload" (the
// list of its values), or on failure "class", "error_string",
// "error_metadata" and "error_id", from which the helper's exception is
// rebuilt and thrown in the caller.
//
//   auto quota = Orvane::AdminBin::Call::call("Orvane", "mail", "GET_QUOTA", {user});
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::AdminBin {
// The wrapper could not run the helper, or the helper died. Fields (when it
// died): "exit_status", "message_from_subprocess".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(CallFailed, ::Orvane::Exception::AdminError, "AdminBin::CallFailed");
}  // namespace Orvane::Exception::AdminBin

namespace Orvane::AdminBin::Call {

using json = nlohmann::json;
using Args = std::vector<json>;

inline constexpr const char* CALL_ACTION = "call";
// Helper classes that become DEFAULT_CLASS when rebuilt.
inline constexpr const char* ROOT_CLASS = "Orvane::Exception";
inline constexpr const char* DEFAULT_CLASS = "AdminError";
inline constexpr const char* CLASS_PREFIX = "Orvane::Exception::";

// The first value of the helper's payload (null when it gave none), the
// value a caller that wants one value gets.
// Throws Exception::AdminBin::CallFailed when the wrapper cannot run the
// helper or the helper died, and the helper's own exception (its class,
// text, fields and id) when the helper failed.
json call(const std::string& ns, const std::string& module, const std::string& function, const Args& args = {});
// Every value of the payload (the helper is told that a list is wanted).
// Throws as call().
std::vector<json> call_list(const std::string& ns, const std::string& module, const std::string& function,
                            const Args& args = {});

// Sends the call without waiting for an answer. Never throws.
void call_nowait(const std::string& ns, const std::string& module, const std::string& function,
                 const Args& args = {});

// Sends the call and copies the wrapper's whole answer into `fd`. Throws
// Exception::AdminBin::CallFailed when the wrapper could not be reached.
void stream(int fd, const std::string& ns, const std::string& module, const std::string& function,
            const Args& args = {});

// The helper's exception rebuilt from its answer map (see above).
Exception::Ptr rebuild_exception(const json& helper_answer);

}  // namespace Orvane::AdminBin::Call

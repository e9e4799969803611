// Orvane::API: the in-process API dispatcher.
//
// API functions are (module, function) pairs with the signature
//   bool fn(Orvane::Args& args, Orvane::Result& result)
// that return true on success, or false after putting their errors into the
// result. Packages register their functions here (usually from a
// namespace-scope initialiser); callers reach them by name:
//
//   Orvane::Result r = Orvane::API::execute("Email", "passwd_pop", {{"email", "a"}, ...});
//   if (!r.status()) ... r.errors_as_string()
//
// The dispatcher keeps a journal of the calls it made (module, function and
// the arguments without any password, hash or token) and can be told to make
// one function fail; both serve tests. Roles and features are checked by
// what a module registers: the mail API registers each function behind the
// check of its requirements table (Orvane::API::Email).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"
#include "Orvane/Result.hpp"

namespace Orvane::API {

using Handler = std::function<bool(Args&, Result&)>;

// Registers (or replaces) a function. Returns true, for namespace-scope use.
bool register_function(std::string_view module, std::string_view function, Handler handler);
// True when the function is registered.
bool has_function(std::string_view module, std::string_view function);

// Runs the function with `args` (a map). The result's status is the
// function's answer; a function that throws gives status 0 with the
// exception's text as its error; an unknown function gives status 0 and an
// error naming it. Never throws (except std::bad_alloc).
Result execute(std::string_view module, std::string_view function, const nlohmann::json& args = nlohmann::json::object());

// execute, throwing Exception::Generic (raw text: the errors joined by
// "\n", or a text naming the function when it gave none) on failure.
Result execute_or_die(std::string_view module, std::string_view function,
                      const nlohmann::json& args = nlohmann::json::object());

// One journal entry. `args` lacks every key that names a password, hash,
// token or cookie.
struct Call {
    std::string module;
    std::string function;
    nlohmann::json args;
};
const std::vector<Call>& calls();
void clear_calls();

// Until cleared, calls of the function fail with `error` without running it.
void set_failure(std::string_view module, std::string_view function, std::string error);
void clear_failures();

// While alive, the function is replaced by `handler`; the previous one (or
// none) comes back at destruction.
class Override {
public:
    Override(std::string module, std::string function, Handler handler);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::string module_, function_;
    std::optional<Handler> previous_;
};

}  // namespace Orvane::API

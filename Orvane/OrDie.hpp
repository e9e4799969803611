// Orvane::OrDie: between thrown failures and (status, value) returns.
//
//   auto r = OrDie::convert_die_to_multi_return([&] { return load(path); });
//   if (!r.ok) log_warn(r.error);
//
//   auto values = OrDie::multi_return([&] { return old_style_call(); });
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::OrDie {

// The outcome of a call that may throw: ok with its value, or the failure's
// text (Exception::get_string, with the id).
template <class T>
struct MultiReturn {
    bool ok = false;
    std::optional<T> value;
    std::string error;
};

// Runs `fn`; gives {true, its result} or {false, nothing, the error text}.
// A function returning void gives std::monostate as its value. Never throws
// (except std::bad_alloc while making the error text).
template <class F>
auto convert_die_to_multi_return(F&& fn) {
    using R = std::invoke_result_t<F>;
    using T = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
    MultiReturn<T> out;
    try {
        if constexpr (std::is_void_v<R>) {
            std::forward<F>(fn)();
            out.value = std::monostate{};
        } else {
            out.value = std::forward<F>(fn)();
        }
        out.ok = true;
    } catch (...) {
        out.error = Exception::get_string(std::current_exception());
    }
    return out;
}

// A (status, values) answer of an older call.
using StatusValues = std::pair<bool, std::vector<nlohmann::json>>;

// Runs `fn` and returns its values when the status is true. A false status
// throws a raw Orvane::Exception::Generic whose message is the text of the
// first value, with the rest as the field "values".
std::vector<nlohmann::json> multi_return(const std::function<StatusValues()>& fn);

}  // namespace Orvane::OrDie

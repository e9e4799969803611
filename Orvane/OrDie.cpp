/*
 * Runs an older-style call and hands its values on, or turns a false status into an exception; an
 * empty value list then gives an empty message and an empty "values" array.
 */
#include "Orvane/OrDie.hpp"

#include "Orvane/Value.hpp"

namespace Orvane::OrDie {

std::vector<nlohmann::json> multi_return(const std::function<StatusValues()>& fn) {
    auto [ok, values] = fn();
    if (ok) return std::move(values);
    std::string message = values.empty() ? std::string() : Value::to_text(values.front());
    nlohmann::json rest = nlohmann::json::array();
    for (std::size_t i = 1; i < values.size(); ++i) rest.push_back(values[i]);
    throw Exception::Error::raw<Exception::Generic>(std::move(message), {{"values", std::move(rest)}});
}

}  // namespace Orvane::OrDie

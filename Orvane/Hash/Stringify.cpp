#include "Orvane/Hash/Stringify.hpp"

#include "Orvane/Value.hpp"

namespace Orvane::Hash::Stringify {

namespace {

void append(std::string& out, const nlohmann::json& value);

void append_map(std::string& out, const nlohmann::json& map) {
    bool first = true;
    // nlohmann::json keeps object keys sorted.
    for (const auto& [key, value] : map.items()) {
        if (!first) out += SEPARATOR;
        first = false;
        out += key;
        out += SEPARATOR;
        append(out, value);
    }
}

void append(std::string& out, const nlohmann::json& value) {
    if (value.is_object()) {
        append_map(out, value);
    } else if (value.is_array()) {
        bool first = true;
        for (const auto& element : value) {
            if (!first) out += SEPARATOR;
            first = false;
            append(out, element);
        }
    } else {
        out += Value::to_text(value);
    }
}

}  // namespace

std::string sorted_hashref_string(const nlohmann::json& map) {
    std::string out;
    if (map.is_object()) append_map(out, map);
    return out;
}

}  // namespace Orvane::Hash::Stringify

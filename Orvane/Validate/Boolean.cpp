#include "Orvane/Validate/Boolean.hpp"

#include <string>

#include "Orvane/Validate/Errors.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Validate::Boolean {

bool is_valid(const nlohmann::json& value) {
    if (value.is_null()) return false;
    std::string t = Value::to_text(value);
    return t == "1" || t == "0";
}

int validate_or_die(const nlohmann::json& value, std::optional<std::string_view> param) {
    std::string t = value.is_null() ? std::string() : Value::to_text(value);
    if (t.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
        if (param) throw Exception::Empty({{"name", std::string(*param)}});
        throw Exception::Empty();
    }
    if (is_valid(value)) return 1;
    if (param)
        throw InvalidBoolean("The value “[_1]” of “[_2]” is not valid. Use “[_3]” or “[_4]”.",
                             {t, std::string(*param), "1", "0"}, {{"value", t}, {"name", std::string(*param)}});
    throw InvalidBoolean("The value “[_1]” is not valid. Use “[_2]” or “[_3]”.", {t, "1", "0"}, {{"value", t}});
}

}  // namespace Orvane::Validate::Boolean

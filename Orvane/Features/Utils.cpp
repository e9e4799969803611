#include "Orvane/Features/Utils.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Features::Utils {

std::string _make_feature_key(std::string_view feature) {
    std::string key = "FEATURE-";
    for (char c : feature) key.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c);
    return key;
}

int ovuser_data_has_feature(const nlohmann::json& data, std::string_view feature) {
    if (!data.is_object()) throw Exception::MissingParameter({{"name", std::string("ovuser_data")}});
    if (feature.empty()) throw Exception::MissingParameter({{"name", std::string("feature")}});
    auto it = data.find(_make_feature_key(feature));
    if (it == data.end()) return 1;
    return Value::to_text(*it) == OFF_VALUE ? 0 : 1;
}

}  // namespace Orvane::Features::Utils

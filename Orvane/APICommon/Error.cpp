#include "Orvane/APICommon/Error.hpp"

#include "Orvane/Value.hpp"

namespace Orvane::APICommon::Error {

nlohmann::json convert_to_payload(std::string_view type, const nlohmann::json& options) {
    const bool has_options = options.is_object() && !options.empty();
    return {{"type", std::string(type)}, {"detail", has_options ? options : nlohmann::json(nullptr)}};
}

std::string get_type(const Exception::Error& error) {
    if (error.has("type") && !error.get("type").is_null()) return Value::to_text(error.get("type"));
    return error.class_name();
}

std::optional<std::string> get_type(const nlohmann::json& payload) {
    if (!payload.is_object() || !payload.contains("type") || !payload["type"].is_string()) return std::nullopt;
    return payload["type"].get<std::string>();
}

}  // namespace Orvane::APICommon::Error

// Orvane::APICommon::Error: typed error payloads, the data that an API
// function returns with a failure so that callers can tell failures apart
// by type: {"type": TYPE, "detail": OPTIONS or null}.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::APICommon::Error {

// The payload of a typed error; `options` (a map) becomes its detail, no
// options (null or an empty map) a null detail.
nlohmann::json convert_to_payload(std::string_view type, const nlohmann::json& options = nullptr);

// The type of an exception: its "type" field when set, else its class name.
std::string get_type(const Exception::Error& error);
// The type of a payload (its "type" text); nullopt for anything else.
std::optional<std::string> get_type(const nlohmann::json& payload);

}  // namespace Orvane::APICommon::Error

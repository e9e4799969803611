// Orvane::JSON::FailOK: JSON file reads for callers that must never fail.
#pragma once

#include <string>
#include <string_view>

#include "Orvane/JSON.hpp"

namespace Orvane::JSON::FailOK {

// Always true: the JSON wrapper is part of the library, never loaded late.
bool LoadJSONModule() noexcept;

// Orvane::JSON::LoadFile, giving null instead of any exception.
json LoadFile(const std::string& path, int decode_utf8 = NO_DECODE_UTF8) noexcept;
json LoadFile(int fd, std::string_view path = {}, int decode_utf8 = NO_DECODE_UTF8) noexcept;

}  // namespace Orvane::JSON::FailOK

// Orvane::AdminBin::Serializer::FailOK: the privileged channel's codec for
// callers that must never fail because of it.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::AdminBin::Serializer::FailOK {

// 1: the codec is part of the program and always loaded.
int LoadModule() noexcept;

// The decoded file (Serializer::LoadFile), or nothing on any error.
std::optional<nlohmann::json> LoadFile(const std::string& path) noexcept;
std::optional<nlohmann::json> LoadFile(int fd, const std::string& path = {}) noexcept;

}  // namespace Orvane::AdminBin::Serializer::FailOK

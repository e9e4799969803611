// Orvane::AdminBin::Serializer: the codec of the privileged channel (the
// requests and answers of the privileged wrapper and helpers, and the files
// they write). It is the JSON wrapper under the channel's names, with the
// channel's limits; answers read through SafeLoad and SafeLoadFile must be
// strict UTF-8, since they come from the other side of a privilege boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::AdminBin::Serializer {

using json = nlohmann::json;

inline constexpr std::size_t MAX_LOAD_LENGTH = 65535;
inline constexpr std::size_t MAX_PRIV_LOAD_LENGTH = 4194304;

// Orvane::JSON::Dump, SafeDump, Load and looks_like_json.
std::string Dump(const json& data);
std::string SafeDump(const json& data);
json Load(std::string_view text);
bool looks_like_serialized_data(std::string_view text) noexcept;
bool looks_like_serialized_data(int fd);

// Strict UTF-8, then Load. Throws Exception::JSONParseError.
json SafeLoad(std::string_view text);

// Orvane::JSON::LoadFileNoSetUTF8: strict UTF-8; from a descriptor at most
// `limit` bytes (0 = all).
json LoadFile(const std::string& path);
json LoadFile(int fd, std::size_t limit = 0, std::string_view path = {});

// Strict UTF-8 and strict syntax; from a descriptor at most MAX_LOAD_LENGTH
// bytes (a path is read whole). Throws as Orvane::JSON::LoadFile.
json SafeLoadFile(const std::string& path);
json SafeLoadFile(int fd, std::string_view path = {});

// Orvane::JSON::DumpFile.
bool DumpFile(const std::string& path, const json& data) noexcept;
bool DumpFile(int fd, const json& data) noexcept;

// A deep copy made by writing and reading the JSON text (what the channel
// would deliver). Throws Exception::JSONParseError for data the channel
// cannot carry.
json clone(const json& data);

}  // namespace Orvane::AdminBin::Serializer

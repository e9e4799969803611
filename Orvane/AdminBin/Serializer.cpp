#include "Orvane/AdminBin/Serializer.hpp"

#include "Orvane/JSON.hpp"

namespace Orvane::AdminBin::Serializer {

std::string Dump(const json& data) { return JSON::Dump(data); }
std::string SafeDump(const json& data) { return JSON::SafeDump(data); }
json Load(std::string_view text) { return JSON::Load(text); }
bool looks_like_serialized_data(std::string_view text) noexcept { return JSON::looks_like_json(text); }
bool looks_like_serialized_data(int fd) { return JSON::looks_like_json(fd); }

json SafeLoad(std::string_view text) { return JSON::parse(text, {.relaxed = false, .validate_utf8 = true}); }

json LoadFile(const std::string& path) { return JSON::LoadFileNoSetUTF8(path); }
json LoadFile(int fd, std::size_t limit, std::string_view path) { return JSON::LoadFileNoSetUTF8(fd, limit, path); }

json SafeLoadFile(const std::string& path) { return JSON::load_file(path, true, false); }
json SafeLoadFile(int fd, std::string_view path) { return JSON::load_file(fd, MAX_LOAD_LENGTH, true, path, false); }

bool DumpFile(const std::string& path, const json& data) noexcept { return JSON::DumpFile(path, data); }
bool DumpFile(int fd, const json& data) noexcept { return JSON::DumpFile(fd, data); }

json clone(const json& data) { return JSON::Load(JSON::Dump(data)); }

}  // namespace Orvane::AdminBin::Serializer

// Orvane::FileUtils::Write::JSON::Lazy: a JSON data file written safely.
// (The JSON wrapper is part of the library, so it is always available.)
#pragma once

#include <sys/types.h>

#include <string>

#include <nlohmann/json.hpp>

namespace Orvane::FileUtils::Write::JSON::Lazy {

// Writes the compact (write_file) or pretty (write_file_pretty) JSON text of
// `data`: to an open descriptor in place (its mode set to `permissions`
// first), or to a path through a temporary file and a rename. Returns true.
// Throws Exception::IO::ChmodError and the exceptions of
// Orvane::FileUtils::Write::write_fh and overwrite.
bool write_file(int fd, const nlohmann::json& data, mode_t permissions = 0600);
bool write_file(const std::string& path, const nlohmann::json& data, mode_t permissions = 0600);
bool write_file_pretty(int fd, const nlohmann::json& data, mode_t permissions = 0600);
bool write_file_pretty(const std::string& path, const nlohmann::json& data, mode_t permissions = 0600);

}  // namespace Orvane::FileUtils::Write::JSON::Lazy

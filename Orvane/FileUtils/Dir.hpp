// Orvane::FileUtils::Dir: listing directories.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Orvane::FileUtils::Dir {

// The names in `dir`, without "." and "..", in the directory's order.
// Throws Exception::IO::DirectoryOpenError, DirectoryReadError (path, error).
std::vector<std::string> get_directory_nodes(const std::string& dir);
// The same, or nothing when the directory does not exist (ENOENT).
std::optional<std::vector<std::string>> get_directory_nodes_if_exists(const std::string& dir);

// True when `dir` holds anything besides "." and ".."; stops at the first
// entry. Throws as above (a missing directory: DirectoryOpenError, ENOENT).
bool directory_has_nodes(const std::string& dir);
// The same, or nothing when the directory does not exist.
std::optional<bool> directory_has_nodes_if_exists(const std::string& dir);

}  // namespace Orvane::FileUtils::Dir

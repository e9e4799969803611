// Orvane::Binaries: where each external program that the system runs lives.
//
// A program is found in the table of the panel's own third-party programs,
// else in the table of system programs, else in the locations that the
// operating-system identity gives (Orvane::OS "binary_locations"). Programs
// are host programs: their paths are not under the installation root.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Binaries {

// The panel's own programs live below this prefix.
inline constexpr std::string_view THIRDPARTY_PREFIX = "/usr/local/orvane/3rdparty";

// Program name -> directory, for system programs.
const std::map<std::string, std::string, std::less<>>& system_bin_locations();
// Program name -> directory, for the panel's own programs.
const std::map<std::string, std::string, std::less<>>& thirdparty_binary_locations();
// The names of the panel's own programs.
std::vector<std::string> thirdparty_binary_names();
// Panel programs that an installation may lack (a missing one is no error for
// the link helpers).
const std::set<std::string, std::less<>>& optional_binaries();
// The operating system's directory for `program`, or "" when it names none.
std::string dynamic_bin_location(std::string_view program);

// The full path of `program`. Throws Exception::Generic (with a stack trace)
// naming the program when no table knows it.
std::string path(std::string_view program);

// The directory above the program's third-party "bin" directory, or "" for a
// program that is not one of the panel's own.
std::string get_prefix(std::string_view program);

// The version of the panel's own PHP build, and its directory.
std::string get_php_version();
std::string get_php_3rdparty_dir();

// The panel programs that are also linked into the system's bin directory.
std::vector<std::string> binaries_to_symlink_into_system_bin();
// Links `program` from the third-party bin directory to `target_dir` (under
// the installation root); true when the link is there afterwards. Never throws.
bool symlink_into_3rdparty_bin(std::string_view program, std::string_view source_path);
// Links every program of binaries_to_symlink_into_system_bin into
// /usr/local/bin (under the installation root); the number of links made or
// kept. Never throws.
int symlink_thirdparty_into_system_bin();

}  // namespace Orvane::Binaries

// Orvane::Config::Auth: the system's password-hash algorithm, as its
// authentication (PAM) configuration names it.
//
// The file is PAM_DIR plus the name the operating-system identity gives
// (Orvane::OS::pam_file_controlling_crypt_algo). Its first line that starts,
// after blanks, with "password" and loads pam_unix.so with an algorithm
// option names the algorithm. Only the algorithms the panel's password
// hashes support (SUPPORTED_ALGORITHMS) are taken; any other (yescrypt,
// blowfish, ...) gives DEFAULT_ALGORITHM.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Config::Auth {

inline constexpr const char* PAM_DIR = "/etc/pam.d";
inline constexpr const char* DEFAULT_ALGORITHM = "sha512";
inline constexpr std::string_view SUPPORTED_ALGORITHMS[] = {"sha512", "sha256", "md5"};
// The PAM file when the operating-system identity cannot tell (Debian's).
inline constexpr const char* DEFAULT_PAM_FILE = "common-password";

// The algorithm found, kept for the process (nothing until found).
extern std::optional<std::string> cached_passwd_algorithm;

// The algorithm name: the kept one, else the one the PAM file names (then
// kept), else DEFAULT_ALGORITHM (not kept, so a later call reads the file
// again). Never throws (but std::bad_alloc).
std::string fetch_system_passwd_algorithm();

// Replaces where the name of the PAM file comes from (unset: the
// operating-system identity's pam_file_controlling_crypt_algo). A source
// that throws or gives a name that is no plain file name gives
// DEFAULT_PAM_FILE.
void set_pam_file_source(std::function<std::string()> source);

}  // namespace Orvane::Config::Auth

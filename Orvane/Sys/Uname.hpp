// Orvane::Sys::Uname: the kernel's uname(2) fields, by the raw system call.
#pragma once

#include <array>
#include <optional>
#include <string>

namespace Orvane::Sys::Uname {

inline constexpr int UNAME_ELEMENTS = 6;
inline constexpr int _UTSNAME_LENGTH = 65;
inline constexpr long SYS_UNAME = 63;

// System name, node name, release, version, machine, domain name.
using Fields = std::array<std::string, UNAME_ELEMENTS>;
enum Field { SYSNAME = 0, NODENAME = 1, RELEASE = 2, VERSION = 3, MACHINE = 4, DOMAINNAME = 5 };

// The fields, asked once per process and then kept. Throws
// Exception::Syscall::Failed (name "uname", error) when the call fails.
const Fields& get_uname_cached();
// The fields asked afresh (and kept for get_uname_cached). Throws as above.
const Fields& syscall_uname();
// Forgets the kept fields.
void clearcache();

// Tests: while set, the fields returned instead of the kernel's.
void _set_for_tests(std::optional<Fields> fields);

}  // namespace Orvane::Sys::Uname

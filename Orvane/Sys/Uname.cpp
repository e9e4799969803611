#include "Orvane/Sys/Uname.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Syscall.hpp"

namespace Orvane::Sys::Uname {
namespace {

std::optional<Fields>& cached() {
    static std::optional<Fields> f;
    return f;
}

std::optional<Fields>& override_fields() {
    static std::optional<Fields> f;
    return f;
}

}  // namespace

const Fields& syscall_uname() {
    if (override_fields()) return *(cached() = override_fields());
    ErrnoGuard keep;
    char buf[UNAME_ELEMENTS * _UTSNAME_LENGTH] = {};
    if (::syscall(SYS_UNAME, buf) != 0) {
        const int error = errno;
        throw Exception::Syscall::Failed({{"name", "uname"}, {"error", error}, {"arguments", nlohmann::json::array()}});
    }
    Fields f;
    for (int i = 0; i < UNAME_ELEMENTS; ++i) {
        const char* field = buf + i * _UTSNAME_LENGTH;
        f[static_cast<std::size_t>(i)].assign(field, ::strnlen(field, _UTSNAME_LENGTH));
    }
    return *(cached() = std::move(f));
}

const Fields& get_uname_cached() {
    if (cached()) return *cached();
    return syscall_uname();
}

void clearcache() { cached().reset(); }

void _set_for_tests(std::optional<Fields> fields) {
    override_fields() = std::move(fields);
    cached().reset();
}

}  // namespace Orvane::Sys::Uname

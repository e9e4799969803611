#include "Orvane/Syscall.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Exception::Syscall {
std::string Failed::fields_phrase(Args& args) const {
    args.push_back(get("name"));
    args.push_back(errno_text("error"));
    std::string list;
    for (const auto& a : get("arguments")) {
        if (!list.empty()) list += ", ";
        list += Value::to_text(a);
    }
    args.push_back(list);
    return "The system call “[_1]” ([_3]) failed because of an error: [_2]";
}
}  // namespace Orvane::Exception::Syscall

namespace Orvane::Syscall {

long name_to_number(std::string_view name) {
    for (const auto& [n, number] : NAME_TO_NUMBER)
        if (n == name) return number;
    throw Exception::InvalidParameter(
        {{"name", "system call"}, {"value", std::string(name)}});
}

long syscall(std::string_view name, const std::vector<long>& args) {
    ErrnoGuard keep;
    const long number = name_to_number(name);
    if (args.size() > 6)
        throw Exception::InvalidParameter("A system call takes at most six arguments, not [_1].",
                                          {args.size()});
    long a[6] = {0, 0, 0, 0, 0, 0};
    for (std::size_t i = 0; i < args.size(); ++i) a[i] = args[i];
    errno = 0;
    const long rc = ::syscall(number, a[0], a[1], a[2], a[3], a[4], a[5]);
    if (rc == -1) {
        const int error = errno;
        throw Exception::Syscall::Failed(
            {{"name", std::string(name)}, {"error", error}, {"arguments", args}});
    }
    return rc;
}

long syscall(std::string_view name, std::initializer_list<long> args) {
    return syscall(name, std::vector<long>(args));
}

}  // namespace Orvane::Syscall

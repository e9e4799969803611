// Orvane::Syscall: Linux system calls made by name, through their x86-64
// numbers, without the C library's wrappers.
//
// The identity changes of a forked child use these raw calls so that exactly
// one system call does what it says (no library bookkeeping in between).
// Every call keeps the caller's errno unchanged.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::Syscall {
// A raw system call returned -1. Fields: "name" (the call), "error" (its
// errno), "arguments" (the list of arguments).
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(Failed, Error, "Syscall::Failed");
}  // namespace Orvane::Exception::Syscall

namespace Orvane::Syscall {

// The calls this package makes, with their Linux x86-64 numbers.
inline constexpr std::pair<std::string_view, long> NAME_TO_NUMBER[] = {
    {"setsid", 112},           {"setgroups", 116},  {"getsid", 124},
    {"inotify_init1", 294},    {"setresgid", 119},  {"inotify_rm_watch", 255},
    {"sendfile", 40},          {"umount2", 166},    {"gettimeofday", 96},
    {"setresuid", 117},        {"getrlimit", 97},   {"fcntl", 72},
    {"close", 3},              {"lchown", 94},      {"splice", 275},
    {"write", 1},              {"inotify_add_watch", 254}, {"setrlimit", 160},
};

// The number of the call `name`. Throws Exception::InvalidParameter (fields
// name, value) for a name that is not in NAME_TO_NUMBER.
long name_to_number(std::string_view name);

// Makes the call `name` with up to six integer arguments (pointers are passed
// as their integer value). Returns the call's result.
// Throws Exception::InvalidParameter for an unknown name or more than six
// arguments, Exception::Syscall::Failed (name, error, arguments) when the
// call returns -1. errno is unchanged either way.
long syscall(std::string_view name, const std::vector<long>& args = {});
long syscall(std::string_view name, std::initializer_list<long> args);

}  // namespace Orvane::Syscall

/*
 * Maps program names to the directories they run from and links the panel's own programs into bin
 * directories. A lookup tries two fixed tables and then the one from the operating-system
 * identity, and the first hit wins. The fixed tables are function-local statics, built on first
 * use and then handed out by reference. The link helpers accept an entry that already exists and
 * report failure through their result.
 */
#include "Orvane/Binaries.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/OS.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Binaries {
namespace {

constexpr std::string_view SYSTEM_LINK_DIR = "/usr/local/bin";
constexpr std::string_view PHP_VERSION = "8.2";

std::string thirdparty_bin() { return std::string(THIRDPARTY_PREFIX) + "/bin"; }

}  // namespace

const std::map<std::string, std::string, std::less<>>& system_bin_locations() {
    // std::less<> lets callers search with a string_view without building a std::string first.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"cat", "/usr/bin"},       {"exim", "/usr/sbin"},      {"iconv", "/usr/bin"},
        {"openssl", "/usr/bin"},   {"sendmail", "/usr/sbin"},  {"sha256sum", "/usr/bin"},
        {"sh", "/usr/bin"},        {"true", "/usr/bin"},       {"false", "/usr/bin"},
    };
    return table;
}

const std::map<std::string, std::string, std::less<>>& thirdparty_binary_locations() {
    // The lambda is called on the spot, so the table is filled once and can stay const.
    static const std::map<std::string, std::string, std::less<>> table = [] {
        std::map<std::string, std::string, std::less<>> t;
        for (const char* name : {"php", "php-cgi", "composer"}) t[name] = thirdparty_bin();
        return t;
    }();
    return table;
}

std::vector<std::string> thirdparty_binary_names() {
    std::vector<std::string> names;
    for (const auto& [name, dir] : thirdparty_binary_locations()) names.push_back(name);
    return names;
}

const std::set<std::string, std::less<>>& optional_binaries() {
    static const std::set<std::string, std::less<>> names = {"composer"};
    return names;
}

std::string dynamic_bin_location(std::string_view program) {
    try {
        // The shape of this data is checked step by step: a value that is no object, a missing
        // name or an entry that is no string all end in "". An exception does too, so path() can
        // report the unknown program itself.
        const auto locations = OS::get("binary_locations");
        if (locations.is_object()) {
            auto it = locations.find(std::string(program));
            if (it != locations.end() && it->is_string()) return it->get<std::string>();
        }
    } catch (...) {
    }
    return "";
}

std::string path(std::string_view program) {
    const auto& third = thirdparty_binary_locations();
    // For "php" this gives "/usr/local/orvane/3rdparty/bin/php".
    if (auto it = third.find(program); it != third.end()) return it->second + "/" + std::string(program);
    const auto& sys = system_bin_locations();
    if (auto it = sys.find(program); it != sys.end()) return it->second + "/" + std::string(program);
    if (auto dir = dynamic_bin_location(program); !dir.empty()) return dir + "/" + std::string(program);
    throw Exception::Generic("The system does not know where the program “[_1]” is installed.",
                             {std::string(program)});
}

std::string get_prefix(std::string_view program) {
    const auto& third = thirdparty_binary_locations();
    auto it = third.find(program);
    if (it == third.end()) return "";
    std::string dir = it->second;
    // Drops the four characters of "/bin", so "/usr/local/orvane/3rdparty/bin" becomes
    // "/usr/local/orvane/3rdparty".
    if (dir.size() >= 4 && dir.compare(dir.size() - 4, 4, "/bin") == 0) dir.resize(dir.size() - 4);
    return dir;
}

std::string get_php_version() { return std::string(PHP_VERSION); }

std::string get_php_3rdparty_dir() { return std::string(THIRDPARTY_PREFIX) + "/php/" + std::string(PHP_VERSION); }

std::vector<std::string> binaries_to_symlink_into_system_bin() { return {"php", "composer"}; }

bool symlink_into_3rdparty_bin(std::string_view program, std::string_view source_path) {
    ErrnoGuard keep;
    const std::string link = Paths::resolve(thirdparty_bin() + "/" + std::string(program));
    struct stat st {};
    // lstat does not follow links, so a dangling link or a regular file of that name also counts
    // as present; symlink would fail on either.
    if (::lstat(link.c_str(), &st) == 0) return true;
    return ::symlink(std::string(source_path).c_str(), link.c_str()) == 0;
}

int symlink_thirdparty_into_system_bin() {
    ErrnoGuard keep;
    int made = 0;
    for (const auto& name : binaries_to_symlink_into_system_bin()) {
        const std::string target = thirdparty_bin() + "/" + name;
        const std::string link = Paths::resolve(std::string(SYSTEM_LINK_DIR) + "/" + name);
        struct stat st {};
        // stat follows links, so the program itself must exist. The check uses the resolved path,
        // while the link below stores the plain host path.
        if (::stat(Paths::resolve(target).c_str(), &st) != 0) continue;  // not installed here
        // An entry that is already there counts as well, so a second run returns the same number
        // as the first.
        if (::lstat(link.c_str(), &st) == 0 || ::symlink(target.c_str(), link.c_str()) == 0) ++made;
    }
    return made;
}

}  // namespace Orvane::Binaries

// A program built beside the tests, at a path the test accounts may run it
// from. The mail tests run programs with unprivileged ids; a build directory
// below one that only its owner may enter (a checkout in a 0700 temporary
// directory) is copied out to a directory every account may enter.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace orvane_test {

namespace detail {

// Whether every directory above `p` lets others through.
inline bool reachable_by_all(const std::filesystem::path& p) {
    for (auto dir = p.parent_path(); !dir.empty(); dir = dir.parent_path()) {
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
        if (dir == dir.root_path()) break;
    }
    return true;
}

struct ProgramCopies {
    pid_t owner = ::getpid();
    std::string dir;
    std::map<std::string, std::string> paths;
    ~ProgramCopies() {
        std::error_code ec;
        if (!dir.empty() && ::getpid() == owner) std::filesystem::remove_all(dir, ec);
    }
};

}  // namespace detail

inline std::string built_program(const std::string& name) {
    const char* bin = std::getenv("ORVANE_TEST_BINARY_DIR");
    const std::filesystem::path built = std::filesystem::absolute(std::filesystem::path(bin ? bin : ".") / name);
    if (detail::reachable_by_all(built)) return built.string();
    static detail::ProgramCopies copies;
    if (auto it = copies.paths.find(name); it != copies.paths.end()) return it->second;
    if (copies.dir.empty()) {
        char tmpl[] = "/tmp/orvane-test-programs-XXXXXX";
        if (!::mkdtemp(tmpl)) return built.string();
        ::chmod(tmpl, 0755);
        copies.dir = tmpl;
    }
    const std::string copy = copies.dir + "/" + name;
    std::error_code ec;
    std::filesystem::copy_file(built, copy, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec || ::chmod(copy.c_str(), 0755) != 0) return built.string();
    return copies.paths[name] = copy;
}

}  // namespace orvane_test

#include "Orvane/Env.hpp"

#include <cstdlib>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace Orvane::Env {

const std::vector<std::string>& safe_env_var_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        std::string_view rest = SAFE_ENV_VARS;
        while (!rest.empty()) {
            auto sp = rest.find(' ');
            out.emplace_back(rest.substr(0, sp));
            rest = sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
        }
        return out;
    }();
    return names;
}

void clean_env(const CleanOptions& options) {
    std::set<std::string, std::less<>> keep(safe_env_var_names().begin(), safe_env_var_names().end());
    keep.insert(options.keep.begin(), options.keep.end());
    for (const auto& name : options.remove) keep.erase(name);
    if (options.http_purge)
        for (auto name : HTTP_PURGE_VARS)
            if (auto it = keep.find(name); it != keep.end()) keep.erase(it);

    std::vector<std::string> drop;
    for (char** e = environ; e && *e; ++e) {
        std::string_view entry(*e);
        std::string_view name = entry.substr(0, entry.find('='));
        if (!keep.contains(name)) drop.emplace_back(name);
    }
    for (const auto& name : drop) ::unsetenv(name.c_str());
    // A directory the caller put in its search path must not reach the child.
    if (keep.contains("PATH")) set_safe_path();
}

std::string get_safe_env_vars() { return std::string(SAFE_ENV_VARS); }

std::string get_safe_path() { return std::string(SAFE_PATH); }

void set_safe_path() { ::setenv("PATH", std::string(SAFE_PATH).c_str(), 1); }

std::optional<std::string> find_program(std::string_view name) {
    if (name.empty()) return std::nullopt;
    if (name.find('/') != std::string_view::npos) return std::string(name);
    std::string_view dirs = SAFE_PATH;
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string candidate = std::string(dirs.substr(0, colon)) + "/" + std::string(name);
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    }
    return std::nullopt;
}

}  // namespace Orvane::Env

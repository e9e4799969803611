#include "Orvane/Paths.hpp"

#include <cstdlib>
#include <optional>

namespace Orvane::Paths {
namespace {

std::string normalise(std::string_view dir) {
    std::string out(dir);
    while (!out.empty() && out.back() == '/') out.pop_back();
    return out;
}

std::optional<std::string>& current() {
    static std::optional<std::string> value;
    return value;
}

}  // namespace

const std::string& root() {
    auto& value = current();
    if (!value) {
        const char* env = std::getenv("ORVANE_ROOT");
        value = normalise(env ? env : "");
    }
    return *value;
}

bool is_real_root() { return root().empty(); }

void set_root(std::string_view dir) { current() = normalise(dir); }

std::string resolve(std::string_view absolute) {
    if (absolute.empty() || absolute.front() != '/') return std::string(absolute);
    std::string out = root();
    out.append(absolute);
    return out;
}

std::string unresolve(std::string_view path) {
    const std::string& r = root();
    if (r.empty()) return std::string(path);
    if (path.size() > r.size() && path.substr(0, r.size()) == r && path[r.size()] == '/')
        return std::string(path.substr(r.size()));
    if (path == r) return "/";
    return std::string(path);
}

}  // namespace Orvane::Paths

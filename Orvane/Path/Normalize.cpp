#include "Orvane/Path/Normalize.hpp"

#include <vector>

namespace Orvane::Path::Normalize {

std::optional<std::string> normalize(std::string_view path) {
    if (path.empty()) return std::nullopt;
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> kept;
    std::size_t leading_up = 0;
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t slash = std::min(path.find('/', i), path.size());
        const std::string_view comp = path.substr(i, slash - i);
        i = slash + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!kept.empty()) kept.pop_back();
            else ++leading_up;
            continue;
        }
        kept.push_back(comp);
    }
    std::string out;
    if (absolute) {
        out = "/";
    } else {
        for (std::size_t k = 0; k < leading_up; ++k) out += k ? "/.." : "..";
    }
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (!out.empty() && out.back() != '/') out += '/';
        out += kept[k];
    }
    return out;
}

}  // namespace Orvane::Path::Normalize

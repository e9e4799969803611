#include "Orvane/ArrayFunc/Uniq.hpp"

#include <string_view>
#include <unordered_set>

namespace Orvane::ArrayFunc::Uniq {

std::vector<std::string> uniq(const std::vector<std::string>& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    std::unordered_set<std::string_view> seen;
    seen.reserve(list.size());
    for (const auto& v : list)
        if (seen.insert(v).second) out.push_back(v);
    return out;
}

}  // namespace Orvane::ArrayFunc::Uniq

#include "Orvane/Form/Utils.hpp"

#include <algorithm>
#include <tuple>

namespace Orvane::Form::Utils {

namespace {

// The sort key of one form key: (stem, numbered, number's digits without
// leading zeros, the whole key). Comparing these tuples is a strict weak
// order, which a comparator switching between numeric and text comparison
// per pair would not be.
struct SortKey {
    std::string_view stem;
    bool numbered = false;
    std::string_view digits;
    std::string_view whole;

    bool operator<(const SortKey& o) const {
        if (stem != o.stem) return stem < o.stem;
        if (numbered != o.numbered) return !numbered;
        if (digits.size() != o.digits.size()) return digits.size() < o.digits.size();
        if (digits != o.digits) return digits < o.digits;
        return whole < o.whole;
    }
};

SortKey sort_key(std::string_view key) {
    SortKey k{key, false, {}, key};
    const std::size_t dash = key.rfind('-');
    if (dash == std::string_view::npos || dash + 1 == key.size()) return k;
    std::string_view digits = key.substr(dash + 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return k;
    const std::size_t nz = digits.find_first_not_of('0');
    k.stem = key.substr(0, dash);
    k.numbered = true;
    k.digits = nz == std::string_view::npos ? std::string_view{} : digits.substr(nz);
    return k;
}

}  // namespace

std::vector<std::string> restore_same_name_keys_order(std::vector<std::string> keys) {
    std::vector<std::pair<SortKey, std::size_t>> order;
    order.reserve(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) order.emplace_back(sort_key(keys[i]), i);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    out.reserve(keys.size());
    for (const auto& [k, i] : order) out.push_back(keys[i]);
    return out;
}

std::string RepeatNumbering::unique(std::string_view name, const std::function<bool(const std::string&)>& taken) {
    std::string candidate(name);
    if (!taken(candidate)) return candidate;
    std::string_view stem = name, extension;
    if (split_extension_) {
        const std::size_t dot = name.rfind('.');
        if (dot != std::string_view::npos) {
            stem = name.substr(0, dot);
            extension = name.substr(dot);
        }
    }
    std::size_t& n = next_.try_emplace(std::string(name), first_).first->second;
    while (true) {
        candidate.assign(stem).append("-").append(std::to_string(n++)).append(extension);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace Orvane::Form::Utils

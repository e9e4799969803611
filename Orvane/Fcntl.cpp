/*
 * Turns a list of constant names into one OR-ed value, kept in a function-local cache shared by
 * later calls.
 */
#include "Orvane/Fcntl.hpp"

#include <unordered_map>

#include "Orvane/Exception.hpp"
#include "Orvane/Fcntl/Constants.hpp"

namespace Orvane::Fcntl {

long or_flags(const std::vector<std::string>& names) {
    static std::unordered_map<std::string, long> cache;
    std::string key;
    // Order counts: the same names in another order get an entry of their own.
    for (const auto& n : names) key.append(n).push_back('|');
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    long flags = 0;
    for (const auto& n : names) {
        auto value = Constants::value_of(n);
        if (!value)
            throw Exception::InvalidParameter("“[_1]” is not a known file-control constant.", {n},
                                              {{"name", n}});
        flags |= *value;
    }
    // Reached only when no name was unknown, so a failing list is never cached and throws again
    // next time.
    cache.emplace(std::move(key), flags);
    return flags;
}

}  // namespace Orvane::Fcntl

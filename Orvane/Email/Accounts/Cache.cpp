/*
 * Checks each listed stamp of an entry against its source time and an accepted range, stopping at
 * the first that fails.
 */
#include "Orvane/Email/Accounts/Cache.hpp"

namespace Orvane::Email::Accounts::Cache {

int can_skip_sync(const nlohmann::json& entry, double earliest, double latest, const std::vector<Pair>& pairs) {
    if (!entry.is_object()) return 0;
    for (const auto& [key, source] : pairs) {
        const auto it = entry.find(key);
        if (it == entry.end() || !it->is_number()) return 0;
        const double v = it->get<double>();
        // Both range ends are accepted, and so is a stamp equal to its source time.
        if ((source && v < *source) || v > latest || v < earliest) return 0;
    }
    return 1;
}

}  // namespace Orvane::Email::Accounts::Cache

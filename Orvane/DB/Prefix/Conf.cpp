/*
 * Answers one yes-or-no server setting and keeps the answer in a function-local static until
 * _clear_cache drops it.
 */
#include "Orvane/DB/Prefix/Conf.hpp"

#include <optional>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::DB::Prefix::Conf {
namespace {
std::optional<bool>& kept() {
    static std::optional<bool> v;
    return v;
}
}  // namespace

bool use_prefix() {
    auto& v = kept();
    if (!v) {
        try {
            auto conf = AcctUtils::Hooks::get().loadovconf();
            v = !conf.is_object() || !conf.contains("database_prefix") || Value::is_true(conf["database_prefix"]);
        } catch (...) {
            // A failed load is kept like a real answer, so loading is not retried before
            // _clear_cache.
            v = true;
        }
    }
    return *v;
}

void _clear_cache() { kept().reset(); }

}  // namespace Orvane::DB::Prefix::Conf

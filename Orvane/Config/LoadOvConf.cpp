#include "Orvane/Config/LoadOvConf.hpp"

#include "Orvane/Config/OvConfGuard.hpp"

namespace Orvane::Config::LoadOvConf {

using json = nlohmann::json;

json loadovconf() {
    OvConfGuard guard({.loadovconf = true});
    return guard.config_copy().value_or(json::object());
}

const json& loadovconf_not_copy() {
    static json shared = json::object();
    if (!OvConfGuard::memory_only && OvConfGuard::MEM_CACHE_ORVANE_CONFIG_MTIME != 0 &&
        OvConfGuard::memory_cache_is_current())
        return OvConfGuard::MEM_CACHE;
    {
        OvConfGuard guard({.loadovconf = true});
        guard.release_lock();
        if (guard.data)
            shared = std::move(*guard.data);
        else if (guard.cache)
            shared = std::move(*guard.cache);
        else
            shared = json::object();
    }
    return shared;
}

}  // namespace Orvane::Config::LoadOvConf

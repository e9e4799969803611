#include "Orvane/PwCache/Helpers.hpp"

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::PwCache::Helpers {
namespace {
struct ProviderState {
    std::optional<Provider> provider;
    bool skip_uid = false;
};
ProviderState& ps() {
    static ProviderState s;
    return s;
}
}  // namespace

std::string default_conf_dir() { return Paths::resolve(SYSTEM_CONF_DIR); }
std::string default_product_dir() { return Paths::resolve(PRODUCT_CONF_DIR); }
std::string passwd_file() { return default_conf_dir() + "/passwd"; }
std::string shadow_file() { return default_conf_dir() + "/shadow"; }

void warn(std::string_view message) {
    ErrnoGuard keep;
    Debug::log_warn(message);
}

void init(Provider provider, bool skip) {
    ps().provider = std::move(provider);
    ps().skip_uid = skip;
}
bool istied() { return ps().provider.has_value(); }
std::optional<Provider> tiedto() { return ps().provider; }
void tiedto(Provider provider) { ps().provider = std::move(provider); }
void deinit() { ps().provider.reset(); }
void no_uid_cache() { ps().skip_uid = true; }
void uid_cache() { ps().skip_uid = false; }
bool skip_uid_cache() { return ps().skip_uid; }

}  // namespace Orvane::PwCache::Helpers

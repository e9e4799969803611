#include "Orvane/UserManager/Hooks.hpp"

#include "Orvane/Auth/Digest/Realm.hpp"
#include "Orvane/Auth/Generate.hpp"
#include "Orvane/Rand/Get.hpp"

namespace Orvane::UserManager::Hooks {

namespace {

Hooks defaults() {
    return {[](std::string_view password) { return Auth::Generate::generate_password_hash(password); },
            [] { return Auth::Digest::Realm::get_realm(); },
            [](std::size_t length) { return Rand::Get::getranddata(length); }};
}

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

}  // namespace

const Hooks& get() { return current(); }
void set(Hooks hooks) {
    Hooks d = defaults();
    if (!hooks.generate_password_hash) hooks.generate_password_hash = d.generate_password_hash;
    if (!hooks.digest_realm) hooks.digest_realm = d.digest_realm;
    if (!hooks.random_text) hooks.random_text = d.random_text;
    current() = std::move(hooks);
}
void reset() { current() = defaults(); }

}  // namespace Orvane::UserManager::Hooks

#include "Orvane/ContactInfo/Challenge/Hooks.hpp"

#include "Orvane/CustInfo/Impl.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::ContactInfo::Challenge::Hooks {

namespace {

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

}  // namespace

Hooks defaults() {
    Hooks h;
    h.lookup_user = [](const std::string& username, const std::string& domain) -> std::optional<SubAccountRecord> {
        auto record = UserManager::Storage::lookup_user({{"username", username}, {"domain", domain}});
        if (!record) return std::nullopt;
        return SubAccountRecord{Value::to_text(record->get("alternate_email"))};
    };
    h.fetch_addresses = [](const FetchOptions& f) {
        CustInfo::Impl::Options o;
        o.appname = f.appname;
        o.ovuser = f.ovuser;
        o.ovhomedir = f.ovhomedir;
        o.username = f.username;
        o.no_default = f.no_default;
        return CustInfo::Impl::fetch_addresses(o);
    };
    return h;
}

const Hooks& get() { return current(); }

const Hooks& set(const Hooks& h) {
    Hooks& c = current();
    if (h.lookup_user) c.lookup_user = h.lookup_user;
    if (h.fetch_addresses) c.fetch_addresses = h.fetch_addresses;
    return c;
}

void reset() { current() = defaults(); }

}  // namespace Orvane::ContactInfo::Challenge::Hooks

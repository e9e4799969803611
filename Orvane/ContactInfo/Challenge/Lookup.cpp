#include "Orvane/ContactInfo/Challenge/Lookup.hpp"

#include "Orvane/AccessIds.hpp"
#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/ContactInfo/Challenge/Fake.hpp"
#include "Orvane/ContactInfo/Challenge/Hooks.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/EmailRFC.hpp"

// Inside Lookup, "Orvane" names the panel-account lookup: the library's root
// is written ::Orvane.
namespace Orvane::ContactInfo::Challenge::Lookup {

namespace {

constexpr std::string_view SUPERUSER = "root";
constexpr std::string_view PRIMARY_EMAIL_FIELD = EMAIL_TYPE;
constexpr std::string_view SECONDARY_EMAIL_FIELD = "second_email";

Contacts one_email(const std::string& address) {
    if (address.empty()) return {};
    return {ContactObj(address, std::string(EMAIL_TYPE), 0)};
}

// The value of the record named `field` among the store's records.
std::string field_value(const std::vector<nlohmann::json>& records, std::string_view field) {
    for (const auto& r : records) {
        if (!r.is_object()) continue;
        auto name = r.find("name");
        auto value = r.find("value");
        if (name != r.end() && name->is_string() && *name == field && value != r.end() && value->is_string())
            return value->get<std::string>();
    }
    return {};
}

}  // namespace

Contacts Orvane::lookup(const std::string& name) {
    const auto data = ::Orvane::Config::LoadOvUserFile::load(name, {.quiet = true});
    const std::vector<std::string> addresses = data.contact_emails_ar();
    if (!addresses.empty()) return one_email(addresses.front());
    // Only an account that exists is asked about; an unknown name has no
    // contact-information store to ask.
    if (name == SUPERUSER || !::Orvane::PwCache::getpwnam_noshadow(name)) return {};
    return one_email(Util::CustInfo::lookup(name, name));
}

Contacts Sub::lookup(const std::string& name) {
    const std::size_t at = name.find('@');
    if (at == std::string::npos) return {};
    const std::string local = name.substr(0, at);
    std::string domain = name.substr(at + 1);
    domain = domain.substr(0, domain.find('@'));  // at most three fields: local, domain, rest
    const std::string owner = ::Orvane::AcctUtils::DomainOwner::getdomainowner(domain, {.default_owner = ""});
    if (owner.empty()) return {};

    const ::Orvane::AccessIds::Code code = [&]() -> std::vector<nlohmann::json> {
        auto record = ::Orvane::ContactInfo::Challenge::Hooks::get().lookup_user(local, domain);
        return {record ? nlohmann::json(record->alternate_email) : nlohmann::json(nullptr)};
    };
    auto answer = ::Orvane::AccessIds::do_as_user_with_exception({owner, code});
    std::string address = answer && answer->is_string() ? answer->get<std::string>() : "";
    if (address.empty()) address = Util::CustInfo::lookup(owner, name);
    return one_email(address);
}

Contacts Fake::lookup(const std::string& name) { return {::Orvane::ContactInfo::Challenge::Fake::Email::generate(name)}; }

std::string Util::CustInfo::lookup(const std::string& owner, const std::string& full_name) {
    const ::Orvane::AccessIds::Code code = [&]() -> std::vector<nlohmann::json> {
        // The owner's name is given: without one initcp would set up an
        // empty root login.
        ::Orvane::initcp(owner);
        ::Orvane::ContactInfo::Challenge::Hooks::FetchOptions o;
        o.appname = ::Orvane::appname;
        o.ovuser = ::Orvane::user;
        o.ovhomedir = ::Orvane::homedir.get();
        o.username = full_name;
        o.no_default = true;
        const auto records = ::Orvane::ContactInfo::Challenge::Hooks::get().fetch_addresses(o);
        std::string value = field_value(records, PRIMARY_EMAIL_FIELD);
        if (value.empty()) value = field_value(records, SECONDARY_EMAIL_FIELD);
        return {value};
    };
    auto answer = ::Orvane::AccessIds::do_as_user_with_exception({owner, code});
    if (!answer || !answer->is_string()) return {};
    // The store gives its values HTML-encoded; the address is compared raw.
    const std::string address = ::Orvane::Encoder::Tiny::safe_html_decode_str(answer->get<std::string>());
    return ::Orvane::Validate::EmailRFC::is_valid(address) ? address : "";
}

}  // namespace Orvane::ContactInfo::Challenge::Lookup

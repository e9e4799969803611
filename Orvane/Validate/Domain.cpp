#include "Orvane/Validate/Domain.hpp"

#include <array>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/WildcardDomain/Tiny.hpp"

namespace Orvane::Validate::Domain {
namespace {

constexpr std::array<std::string_view, 10> DISALLOWED_ENDINGS = {
    "bkup", "bkup2", "cache", "json", "lock", "mbox", "offset", "stor", "yaml", "invalid"};
constexpr std::string_view LOCALHOST_ENDING = "localhost";
constexpr std::array<std::string_view, 3> DISALLOWED_NAMES = {"localhost.localdomain", "localdomain.localdomain",
                                                              "localhost.localhost"};
constexpr std::array<std::string_view, 2> MAKER_DOMAINS = {"orvane.net", "orvane.com"};
constexpr std::string_view CUSTOMER_FORBIDDEN_PREFIX = "www.";
constexpr char WILDCARD_REPLACEMENT = 'x';

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The name ends in "." + ending, case-insensitive.
bool ends_with_label(std::string_view name, std::string_view ending) {
    if (name.size() < ending.size() + 1) return false;
    return name[name.size() - ending.size() - 1] == '.' && iequals(name.substr(name.size() - ending.size()), ending);
}

std::string text(const char* phrase, std::string_view name) {
    return Exception::localize(phrase, {std::string(name)});
}

template <class E>
int or_die(std::string_view name, const Check& c) {
    if (c) return 1;
    throw E({{"domain", std::string(name)}, {"reason", c.message}});
}

}  // namespace

bool has_disallowed_tld(std::string_view name) {
    for (auto e : DISALLOWED_ENDINGS)
        if (ends_with_label(name, e)) return true;
    return ends_with_label(name, LOCALHOST_ENDING);
}

bool is_disallowed_domain(std::string_view name) {
    for (auto n : DISALLOWED_NAMES)
        if (name == n) return true;
    return false;
}

bool is_orvane_only_domain(std::string_view name) {
    for (auto d : MAKER_DOMAINS)
        if (name == d || ends_with_label(name, d)) return true;
    return false;
}

Check valid_wild_domainname(std::string_view name, bool quiet) {
    if (name.find(WildcardDomain::Tiny::WILDCARD_PREFIX) != std::string_view::npos && name.size() >= 2)
        return Tiny::validdomainname(name.substr(2), quiet);
    return Tiny::validdomainname(name, quiet);
}

int valid_rfc_domainname_or_die(std::string_view name) {
    return or_die<InvalidDomain>(name, Tiny::validdomainname(name, true));
}

int valid_wild_domainname_or_die(std::string_view name) {
    return or_die<InvalidDomain>(name, valid_wild_domainname(name, true));
}

bool is_valid_orvane_domain(std::string_view name, std::string* reason) {
    Check c = Tiny::validdomainname(name, true);
    bool ok = c.status;
    std::string why = c.message;
    if (ok) {
        if (has_disallowed_tld(name)) {
            ok = false;
            why = text("The domain “[_1]” ends in a reserved name.", name);
        }
        if (is_disallowed_domain(name)) {
            ok = false;
            why = text("The domain “[_1]” is not allowed.", name);
        }
        if (is_orvane_only_domain(name)) {
            std::string host = AcctUtils::Hooks::get().gethostname();
            std::string suffix = "." + std::string(MAKER_NETWORK_DOMAIN);
            bool maker_server = host.size() > suffix.size() && host.ends_with(suffix);
            if (!maker_server) {
                ok = false;
                why = text("The domain “[_1]” is reserved for the panel’s maker.", name);
            }
        }
        if (name.substr(0, CUSTOMER_FORBIDDEN_PREFIX.size()) == CUSTOMER_FORBIDDEN_PREFIX) {
            ok = false;
            why = text("The domain “[_1]” cannot begin with “www.”.", name);
        }
    }
    if (reason) *reason = why;
    return ok;
}

int valid_domainname_for_customer_or_die(std::string_view name) {
    std::string reason;
    if (is_valid_orvane_domain(name, &reason)) return 1;
    throw DomainNotAllowed({{"domain", std::string(name)}, {"reason", reason}});
}

bool is_valid_wildcard_domain(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != WildcardDomain::Tiny::WILDCARD_MARK) continue;
        if (i > 0) return false;
        if (i + 1 >= name.size() || name[i + 1] != '.') return false;
    }
    return true;
}

Check validwildcarddomain(std::string_view name) {
    if (!WildcardDomain::Tiny::contains_wildcard_domain(name)) return Tiny::validdomainname(name);
    if (!is_valid_wildcard_domain(name))
        return {false, text("The wildcard in “[_1]” must stand alone at the start of the name.", name)};
    std::string replaced(name);
    for (auto& c : replaced)
        if (c == WildcardDomain::Tiny::WILDCARD_MARK) c = WILDCARD_REPLACEMENT;
    return Tiny::validdomainname(replaced);
}

}  // namespace Orvane::Validate::Domain

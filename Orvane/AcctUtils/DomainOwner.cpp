#include "Orvane/AcctUtils/DomainOwner.hpp"

#include <vector>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/AcctUtils/Owner.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Reseller.hpp"

namespace Orvane::AcctUtils::DomainOwner {
namespace {

constexpr std::string_view LEVEL_PREFIX = "www.";

[[noreturn]] void refuse(const char* phrase, const Exception::Args& args = {}) {
    std::string text = Exception::localize(phrase, args) + "\n" + Exception::current_stack_trace(1);
    throw Exception::Error::raw<Exception::InvalidParameter>(text);
}

}  // namespace

int is_domain_owned_by(std::string_view domain, std::string_view user) {
    if (domain.empty()) refuse("Provide a domain name.");
    if (user.empty()) refuse("Provide a user name.");
    std::string name(user);
    if (PwCache::is_uid_text(user)) {
        auto n = PwCache::getpwuid_name(static_cast<uid_t>(std::stoul(name)));
        if (!n || n->empty()) refuse("The user ID “[_1]” does not belong to any account.", {name});
        name = *n;
    }
    Options o;
    o.default_owner = "";
    return getdomainowner(domain, o) == name ? 1 : 0;
}

std::string gettruedomainowner(std::string_view domain, const Options& options) {
    if (Tiny::is_lookup_safe(domain))
        if (auto owner = Files::lookup_key(Paths::resolve(Files::TRUEUSERDOMAINS_FILE), domain);
            owner && !owner->empty())
            return *owner;
    if (options.default_owner) return *options.default_owner;
    return Tiny::DEFAULT_USER_TO_RETURN;
}

LevelCheck check_each_domain_level_for_ownership(std::string_view user, std::string_view raw) {
    std::string domain(raw);
    if (domain.starts_with(LEVEL_PREFIX)) domain.erase(0, LEVEL_PREFIX.size());
    for (auto& c : domain)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);

    std::vector<std::string> labels;
    std::size_t start = 0;
    for (;;) {
        auto dot = domain.find('.', start);
        labels.push_back(domain.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    std::string path = labels.back();
    std::optional<bool> user_is_reseller;
    Options o;
    o.default_owner = "";
    o.skiptruelookup = true;
    for (auto it = labels.rbegin() + 1; it != labels.rend(); ++it) {
        path = *it + "." + path;
        std::string owner = getdomainowner(path, o);
        if (!owner.empty() && owner != user) {
            if (!user_is_reseller) user_is_reseller = Reseller::isreseller(user) == 1;
            if (!*user_is_reseller || Owner::getowner(owner).value_or("") != user) return {false, path, owner};
        }
        if (owner.empty() && Hooks::get().dns_zone_exists(path)) return {false, path, ""};
    }
    return {};
}

}  // namespace Orvane::AcctUtils::DomainOwner

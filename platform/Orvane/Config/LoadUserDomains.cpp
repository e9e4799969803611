#include "platform/Orvane/Config/LoadUserDomains.hpp"

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Config::LoadUserDomains {
namespace {

std::map<std::string, std::string> load(const std::string& path, int flag) {
    auto map = AcctUtils::Files::load_map(path, ":").value_or(std::map<std::string, std::string>{});
    if (flag == 1) return map;
    std::map<std::string, std::string> reversed;
    for (const auto& [domain, user] : map) reversed.emplace(user, domain);
    return reversed;
}

}  // namespace

std::map<std::string, std::string> loaduserdomains(const std::optional<std::string>& file, int flag) {
    return load(file.value_or(Paths::resolve(AcctUtils::Files::USERDOMAINS_FILE)), flag);
}

std::map<std::string, std::string> loadtrueuserdomains(const std::optional<std::string>& file, int flag) {
    return load(file.value_or(Paths::resolve(AcctUtils::Files::TRUEUSERDOMAINS_FILE)), flag);
}

void install() {
    AcctUtils::Hooks::Hooks h;
    h.loaduserdomains = [](bool true_domains) {
        return true_domains ? loadtrueuserdomains() : loaduserdomains();
    };
    AcctUtils::Hooks::set(h);
}

}  // namespace Orvane::Config::LoadUserDomains

// Orvane::Config::LoadUserDomains (stand-in): the whole domain -> account
// maps of the user-domains and true-user-domains files.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace Orvane::Config::LoadUserDomains {

// "domain: account" lines of `file` (default: the user-domains file under
// the installation root); an unreadable file gives an empty map. With
// `reverse` 0 the map is account -> first domain instead (flag 1 is the
// domain -> account form the lookups use).
std::map<std::string, std::string> loaduserdomains(const std::optional<std::string>& file = std::nullopt,
                                                   int flag = 1);
std::map<std::string, std::string> loadtrueuserdomains(const std::optional<std::string>& file = std::nullopt,
                                                       int flag = 1);

// Makes the account lookups use these loaders.
void install();

}  // namespace Orvane::Config::LoadUserDomains

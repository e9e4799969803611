#include "Orvane/WildcardDomain/Tiny.hpp"

namespace Orvane::WildcardDomain::Tiny {

bool is_wildcard_domain(std::string_view name) { return name.substr(0, WILDCARD_PREFIX.size()) == WILDCARD_PREFIX; }

bool contains_wildcard_domain(std::string_view name) { return name.find(WILDCARD_MARK) != std::string_view::npos; }

}  // namespace Orvane::WildcardDomain::Tiny

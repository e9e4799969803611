#include "Orvane/Validate/Domain/Normalize.hpp"

#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/StringFunc/Trim.hpp"

namespace Orvane::Validate::Domain::Normalize {

std::string normalize(std::string_view domain) {
    std::string d = StringFunc::Case::ToLower(StringFunc::Trim::ws_trim(domain));
    if (!d.empty() && d.back() == '.') d.pop_back();
    return d;
}

}  // namespace Orvane::Validate::Domain::Normalize

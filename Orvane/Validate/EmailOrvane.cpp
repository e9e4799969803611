#include "Orvane/Validate/EmailOrvane.hpp"

#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"

namespace Orvane::Validate::EmailOrvane {

NameAndDomain get_name_and_domain(std::string_view address) {
    auto at = address.find('@');
    if (at == std::string_view::npos) return {std::string(address), {}};
    return {std::string(address.substr(0, at)), std::string(address.substr(at + 1))};
}

bool is_valid(std::string_view address) {
    auto at = address.find('@');
    if (at == std::string_view::npos) return false;
    return EmailLocalPart::is_valid(address.substr(0, at)) &&
           Domain::Tiny::validdomainname(address.substr(at + 1), true).status;
}

}  // namespace Orvane::Validate::EmailOrvane

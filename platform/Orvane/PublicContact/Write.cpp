#include "platform/Orvane/PublicContact/Write.hpp"

#include <cctype>
#include <string>

#include "Orvane/PublicContact.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::PublicContact::Write {

bool _is_safe_url_scheme(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos) return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto safe : SAFE_SCHEMES)
        if (scheme == safe) return true;
    return false;
}

namespace {

const bool registered = Registry::add({std::string(WRITE_MODULE), {}, {}, WriteInterface{&_is_safe_url_scheme}});

}  // namespace

}  // namespace Orvane::PublicContact::Write

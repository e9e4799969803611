#include "Orvane/Mailman/NameUtils.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"

namespace Orvane::Mailman::NameUtils {

std::string make_name(std::string_view local_part, std::string_view domain) {
    if (local_part.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "local_part"}});
    if (domain.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "domain"}});
    std::string out(local_part);
    out += SEPARATOR;
    out += domain;
    return out;
}

std::optional<std::pair<std::string, std::string>> _parse_name(std::string_view name) {
    if (name.size() < MIN_NAME_LENGTH || name.size() > MAX_NAME_LENGTH) return std::nullopt;
    const auto sep = name.rfind(SEPARATOR);
    if (sep == name.npos || sep < 1 || sep + 4 > name.size()) return std::nullopt;
    return std::pair{std::string(name.substr(0, sep)), std::string(name.substr(sep + 1))};
}

std::pair<std::string, std::string> parse_name(std::string_view name) {
    auto parts = _parse_name(name);
    if (!parts) throw Exception::InvalidParameter("“[_1]” is not a valid mailing list name.", {std::string(name)});
    return *parts;
}

std::string normalize_name(std::string_view name) {
    if (name.empty()) return {};
    if (const auto slash = name.rfind('/'); slash != name.npos) name.remove_prefix(slash + 1);
    std::string out(name);
    for (auto& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '@') c = SEPARATOR;
    }
    return out;
}

int is_valid_name(std::string_view name) {
    const auto parts = _parse_name(name);
    if (!parts) return 0;
    if (parts->first.find_first_of(FORBIDDEN_LOCAL_PART_CHARS) != std::string::npos) return 0;
    if (parts->first.find('\0') != std::string::npos) return 0;
    return Validate::Domain::Tiny::validdomainname(parts->second, true).status ? 1 : 0;
}

}  // namespace Orvane::Mailman::NameUtils

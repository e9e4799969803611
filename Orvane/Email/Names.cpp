/*
 * Decides whether a login, a domain or a whole address may name files, by combining the
 * file-system node name test with a ban on certain characters; split_usable_address applies the
 * two part tests to the halves of an address.
 */
#include "Orvane/Email/Names.hpp"

#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::Email::Names {

namespace {
bool no_forbidden(std::string_view s) noexcept { return s.find_first_of(FORBIDDEN_LOGIN_CHARS) == s.npos; }
}  // namespace

bool is_usable_login(std::string_view login) noexcept {
    return Validate::FilesystemNodeName::is_valid(login) && no_forbidden(login);
}

bool is_usable_domain(std::string_view domain) noexcept {
    return Validate::FilesystemNodeName::is_valid(domain) && no_forbidden(domain) &&
           domain.find('.') != domain.npos;
}

std::optional<Address> split_usable_address(std::string_view address) {
    const auto at = address.find('@');
    if (at == address.npos || address.find('@', at + 1) != address.npos) return std::nullopt;
    Address a{std::string(address.substr(0, at)), std::string(address.substr(at + 1))};
    if (!is_usable_login(a.login) || !is_usable_domain(a.domain)) return std::nullopt;
    return a;
}

}  // namespace Orvane::Email::Names

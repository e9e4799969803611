// Orvane::Validate::EmailRFC: the rules for whole mail addresses.
//
// An address is local@domain. The local part follows RFC 5322's dot-atom;
// the domain is one or more alphanumeric labels with inner hyphens, and a
// remote domain needs at least two labels and is not "localhost". Label and
// name lengths are not bounded here. Nothing throws except
// is_valid_remote_or_die.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Orvane::Validate::EmailRFC {

bool is_valid(std::string_view address);
bool is_valid_remote(std::string_view address);
// Throws Exception::InvalidParameter naming the address when it is not a
// valid remote address; errno is unchanged.
void is_valid_remote_or_die(std::string_view address);

// Split at the first '@': each part is nullopt when it is empty or "0".
// nullopt for an address without '@'.
struct NameAndDomain {
    std::optional<std::string> name;
    std::optional<std::string> domain;
};
std::optional<NameAndDomain> get_name_and_domain(std::string_view address);

bool has_email_separator(std::string_view text);
bool is_localpart_valid(std::string_view local_part);
// False for a wildcard name ("*.example.com").
bool is_domain_valid(std::string_view domain);
bool is_domain_valid_remote(std::string_view domain);

// NUL bytes removed, white space trimmed, lower-cased.
std::string normalize(std::string_view address);
// An address forced into shape: normalized, runs of dots made one, other
// characters outside the allowed sets deleted; nullopt unless both parts
// remain.
std::optional<std::string> scrub(std::string_view address);

}  // namespace Orvane::Validate::EmailRFC

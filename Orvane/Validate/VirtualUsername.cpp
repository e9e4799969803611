#include "Orvane/Validate/VirtualUsername.hpp"

#include <string>

#include "Orvane/Validate/Domain.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"
#include "Orvane/Validate/Errors.hpp"

namespace Orvane::Validate::VirtualUsername {
namespace {

[[noreturn]] void refuse(std::string_view name, Exception::Phrase phrase, Exception::Args args) {
    Exception::StackTraceSuppressor no_trace;
    throw InvalidVirtualUsername(std::move(phrase), std::move(args), {{"name", std::string(name)}});
}

bool creation_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

}  // namespace

int validate_or_die(std::string_view name) {
    if (name.empty()) refuse(name, "The user name cannot be empty.", {});
    if (name.size() > MAX_LENGTH)
        refuse(name, "The user name cannot be longer than [numf,_1] bytes.", {MAX_LENGTH});
    auto at = name.find('@');
    if (at == std::string_view::npos) refuse(name, "The user name must contain an “@” followed by a domain.", {});
    std::string_view local = name.substr(0, at), domain = name.substr(at + 1);
    if (local.size() > MAX_LOCAL_PART_LENGTH)
        refuse(name, "The part of the user name before the “@” cannot be longer than [numf,_1] bytes.",
               {MAX_LOCAL_PART_LENGTH});
    if (!EmailLocalPart::is_valid(local))
        refuse(name, "“[_1]” is not a valid name before the “@” in “[_2]”.", {std::string(local), std::string(name)});
    if (!Domain::is_valid_orvane_domain(domain))
        refuse(name, "“[_1]” is not a valid domain in “[_2]”.", {std::string(domain), std::string(name)});
    return 1;
}

bool is_valid(std::string_view name) {
    try {
        return validate_or_die(name) == 1;
    } catch (const Exception::Error&) {
        return false;
    }
}

int validate_for_creation_or_die(std::string_view name) {
    if (name.empty()) refuse(name, "Provide a user name.", {});
    std::string_view local = name.substr(0, name.find('@'));
    for (char c : local)
        if (!creation_char(c))
            refuse(name, "The part of the user name before the “@” may contain only letters, digits, periods, hyphens and underscores.", {});
    return validate_or_die(name);
}

bool is_valid_for_creation(std::string_view name) {
    try {
        return validate_for_creation_or_die(name) == 1;
    } catch (const Exception::Error&) {
        return false;
    }
}

}  // namespace Orvane::Validate::VirtualUsername

#include "Orvane/Validate/Domain/Tiny.hpp"

#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Validate/IP.hpp"

namespace Orvane::Validate::Domain::Tiny {
namespace {

bool is_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The last label is alphanumeric, or "xn--" and [a-z0-9-].
bool good_ending(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string_view last = name.substr(dot + 1);
    if (last.empty()) return false;
    bool alnum = true;
    for (char c : last) alnum = alnum && is_alnum(c);
    if (alnum) return true;
    if (last.size() <= 4) return false;
    for (std::size_t i = 0; i < 4; ++i)
        if (lower(last[i]) != "xn--"[i]) return false;
    for (char c : last.substr(4))
        if (!is_alnum(c) && c != '-') return false;
    return true;
}

// Looks like an address: digits or ':' and no letters beyond hex.
bool looks_like_ip(std::string_view name) {
    bool has_ip_char = false;
    for (char c : name) {
        char l = lower(c);
        if ((c >= '0' && c <= '9') || c == ':') has_ip_char = true;
        if (l >= 'g' && l <= 'z') return false;
    }
    return has_ip_char && IP::is_valid_ip(name);
}

Check fail(bool quiet, std::string phrase, const Exception::Args& args) {
    std::string text = Exception::localize(phrase, args);
    if (!quiet) Debug::log_warn(text);
    return {false, text};
}

}  // namespace

bool is_valid_label(std::string_view label) {
    if (label.empty() || label.size() > MAX_LABEL_LENGTH) return false;
    if (!is_alnum(label.front()) || !is_alnum(label.back())) return false;
    for (char c : label)
        if (!is_alnum(c) && c != '-') return false;
    return true;
}

Check domain_meets_basic_requirements(std::string_view name, bool quiet) {
    if (name.empty()) return {false, Exception::localize("No domain name was given.", {})};
    if (looks_like_ip(name))
        return fail(quiet, "“[_1]” is an IP address, not a domain name.", {std::string(name)});
    if (name.size() > MAX_DOMAIN_LENGTH)
        return fail(quiet, "The domain name “[_1]” is longer than [numf,_2] bytes.",
                    {std::string(name), MAX_DOMAIN_LENGTH});
    if (!good_ending(name))
        return fail(quiet, "The domain name “[_1]” does not end in a valid top-level label.", {std::string(name)});
    if (name.find('.') == std::string_view::npos)
        return fail(quiet, "The domain name “[_1]” must contain at least one dot.", {std::string(name)});
    return {true, "Valid domain name."};
}

Check validdomainname(std::string_view name, bool quiet) {
    Check basic = domain_meets_basic_requirements(name, quiet);
    if (!basic) return basic;
    std::string_view rest = name;
    while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);  // trailing empty fields go
    std::size_t start = 0;
    for (;;) {
        auto dot = rest.find('.', start);
        std::string_view label = rest.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (!is_valid_label(label))
            return fail(quiet, "The label “[_1]” of the domain name “[_2]” is not valid.",
                        {std::string(label), std::string(name)});
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return {true, std::string(name)};
}

}  // namespace Orvane::Validate::Domain::Tiny

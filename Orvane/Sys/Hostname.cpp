#include "Orvane/Sys/Hostname.hpp"

#include <cctype>

#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Sys/Uname.hpp"

namespace Orvane::Sys::Hostname {
namespace {

std::optional<std::string>& cachedhostname() {
    static std::optional<std::string> name;
    return name;
}

std::string from_fallback() {
    try {
        const auto& fallback = Registry::provided<FallbackInterface>(FALLBACK_MODULE);
        if (fallback.get_canonical_hostname) return fallback.get_canonical_hostname();
    } catch (...) {
    }
    return "";
}

std::string from_file() {
    try {
        auto text = LoadFile::load_if_exists(Paths::resolve(HOSTNAME_FILE));
        if (!text) return "";
        return text->substr(0, text->find_first_of("\r\n"));
    } catch (...) {
        return "";
    }
}

}  // namespace

std::string clean_hostname(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '_') {
            out += '-';
        } else if (std::isalnum(u) || c == '-' || c == '.') {
            out += static_cast<char>(std::tolower(u));
        }
    }
    return out;
}

std::optional<std::string> gethostname(bool no_cache) {
    if (!no_cache && cachedhostname()) return cachedhostname();
    std::string name;
    try {
        const auto& fields = no_cache ? Uname::syscall_uname() : Uname::get_uname_cached();
        name = fields[Uname::NODENAME];
    } catch (...) {
    }
    if (name.find('.') == std::string::npos) name = from_fallback();
    if (name.empty()) name = from_file();
    name = clean_hostname(name);
    if (name.empty()) {
        Debug::log_warn("The system could not determine this server’s host name.");
        return std::nullopt;
    }
    cachedhostname() = name;
    return name;
}

std::optional<std::string> shorthostname() {
    auto name = gethostname();
    if (!name) return std::nullopt;
    return name->substr(0, name->find('.'));
}

void clearcache() { cachedhostname().reset(); }

}  // namespace Orvane::Sys::Hostname

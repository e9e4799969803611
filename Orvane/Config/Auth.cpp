#include "Orvane/Config/Auth.hpp"

#include <algorithm>
#include <vector>

#include "Orvane/LoadFile.hpp"
#include "Orvane/OS.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::Config::Auth {

std::optional<std::string> cached_passwd_algorithm;

namespace {

// Every algorithm option of pam_unix, so that an unsupported one is seen.
constexpr std::string_view KNOWN_ALGORITHMS[] = {"sha512",   "sha256", "md5",           "yescrypt",
                                                 "blowfish", "bigcrypt", "gost_yescrypt"};
constexpr std::string_view PASSWORD_TYPE = "password";
constexpr std::string_view UNIX_MODULE = "pam_unix.so";

std::function<std::string()>& pam_file_source() {
    static std::function<std::string()> source;
    return source;
}

std::string pam_file_name() {
    try {
        std::string name = pam_file_source() ? pam_file_source()() : OS::pam_file_controlling_crypt_algo();
        if (Validate::FilesystemNodeName::is_valid(name)) return name;
    } catch (...) {
    }
    return DEFAULT_PAM_FILE;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (blank(line[i]) || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i]) && line[i] != '\r') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The algorithm option of a "password ... pam_unix.so ... <algorithm>" line.
std::optional<std::string_view> algorithm_of(std::string_view line) {
    const auto w = words(line);
    if (w.empty() || w[0] != PASSWORD_TYPE) return std::nullopt;
    auto module = std::find_if(w.begin() + 1, w.end(), [](std::string_view word) {
        return word == UNIX_MODULE || word.ends_with("/" + std::string(UNIX_MODULE));
    });
    if (module == w.end()) return std::nullopt;
    for (auto it = module + 1; it != w.end(); ++it) {
        if (it->starts_with("#")) break;
        if (std::find(std::begin(KNOWN_ALGORITHMS), std::end(KNOWN_ALGORITHMS), *it) != std::end(KNOWN_ALGORITHMS))
            return *it;
    }
    return std::nullopt;
}

}  // namespace

void set_pam_file_source(std::function<std::string()> source) { pam_file_source() = std::move(source); }

std::string fetch_system_passwd_algorithm() {
    if (cached_passwd_algorithm) return *cached_passwd_algorithm;
    const auto text = LoadFile::loadfile(Paths::resolve(std::string(PAM_DIR) + "/" + pam_file_name()));
    if (!text) return DEFAULT_ALGORITHM;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        const std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
        const auto found = algorithm_of(line);
        if (!found) continue;
        const bool supported = std::find(std::begin(SUPPORTED_ALGORITHMS), std::end(SUPPORTED_ALGORITHMS), *found) !=
                               std::end(SUPPORTED_ALGORITHMS);
        cached_passwd_algorithm = supported ? std::string(*found) : std::string(DEFAULT_ALGORITHM);
        return *cached_passwd_algorithm;
    }
    return DEFAULT_ALGORITHM;
}

}  // namespace Orvane::Config::Auth

#include "Orvane/PasswdStrength/Check.hpp"

#include <crack.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::PasswdStrength::Check {

namespace {

// Character classes and the size each adds to the alphabet.
enum Class : unsigned {
    DIGIT = 1 << 0,
    LOWER_AF = 1 << 1,
    LOWER_GZ = 1 << 2,
    UPPER_AF = 1 << 3,
    UPPER_GZ = 1 << 4,
    SYMBOL = 1 << 5,
    OTHER_SYMBOL = 1 << 6,
    SPACE = 1 << 7,
    ALL = (1 << 8) - 1,
};
constexpr std::pair<Class, int> WEIGHTS[] = {{DIGIT, 10},  {LOWER_AF, 6}, {LOWER_GZ, 20},    {UPPER_AF, 6},
                                             {UPPER_GZ, 20}, {SYMBOL, 22}, {OTHER_SYMBOL, 4}, {SPACE, 1}};
constexpr std::string_view SYMBOLS = "!\"#$%&'()*+,-./:;<=>?@";
constexpr std::string_view OTHER_SYMBOLS = "[\\]^_`{|}~";
constexpr std::size_t MIN_LENGTH = 4;

unsigned class_of(std::uint32_t c) {
    if (c >= '0' && c <= '9') return DIGIT;
    if (c >= 'a' && c <= 'f') return LOWER_AF;
    if (c >= 'g' && c <= 'z') return LOWER_GZ | LOWER_AF;
    if (c >= 'A' && c <= 'F') return UPPER_AF;
    if (c >= 'G' && c <= 'Z') return UPPER_GZ | UPPER_AF;
    if (c == ' ') return SPACE;
    if (c < 0x80 && SYMBOLS.find(static_cast<char>(c)) != std::string_view::npos) return SYMBOL;
    if (c < 0x80 && OTHER_SYMBOLS.find(static_cast<char>(c)) != std::string_view::npos) return OTHER_SYMBOL;
    return ALL;
}

// The code points of UTF-8 text; a byte that starts no valid sequence is one
// code point of its own value.
std::vector<std::uint32_t> code_points(std::string_view s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        const int extra = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
        std::uint32_t cp = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        bool ok = extra > 0;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        }
        if (extra > 0 && ok) {
            out.push_back(cp);
            i += 1 + extra;
        } else {
            out.push_back(b);
            ++i;
        }
    }
    return out;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// True when cracklib's dictionary check refuses the password; false (with a
// warning) when the dictionary cannot be read.
bool refused_by_dictionary(std::string_view password) {
    const std::string dict = Paths::resolve(CRACKLIB_DICT);
    if (::access((dict + ".pwd").c_str(), R_OK) != 0 || ::access((dict + ".pwi").c_str(), R_OK) != 0) {
        Debug::log_warn("The password dictionary “" + dict +
                        "” cannot be read; passwords are rated without the dictionary check.");
        return false;
    }
    const std::string pw(password);
    // An explicit user keeps cracklib from consulting the host's password
    // database for the caller's own name.
    const char* reason = ::FascistCheckUser(pw.c_str(), dict.c_str(), "", "");
    if (reason && std::string_view(reason) == "error loading dictionary") {
        Debug::log_warn("The password dictionary “" + dict +
                        "” cannot be loaded; passwords are rated without the dictionary check.");
        return false;
    }
    return reason != nullptr;
}

struct BadPasswords {
    std::vector<std::string> list;
    std::unordered_set<std::string> set;
};

std::optional<BadPasswords>& bad_passwords() {
    static std::optional<BadPasswords> b;
    return b;
}

const BadPasswords& load_bad_passwords() {
    auto& cached = bad_passwords();
    if (cached) return *cached;
    BadPasswords b;
    for (std::string_view file : BAD_PASSWORD_LISTS) {
        std::optional<std::string> text;
        try {
            text = LoadFile::load_if_exists(Paths::resolve(file));
        } catch (const std::exception& e) {
            Debug::log_warn("The bad-password list cannot be read: " + Exception::get_string(e));
        }
        if (!text) continue;
        std::size_t i = 0;
        while (i < text->size()) {
            while (i < text->size() && std::isspace(static_cast<unsigned char>((*text)[i]))) ++i;
            std::size_t j = i;
            while (j < text->size() && !std::isspace(static_cast<unsigned char>((*text)[j]))) ++j;
            if (j > i) {
                std::string word = lower_ascii(std::string_view(*text).substr(i, j - i));
                if (b.set.insert(word).second) b.list.push_back(std::move(word));
            }
            i = j;
        }
    }
    cached = std::move(b);
    return *cached;
}

std::string_view setting_name_of(std::string_view app) {
    for (const auto& [from, to] : APP_MAP)
        if (from == app) return to;
    return app;
}

bool is_set(const nlohmann::json& conf, std::string_view key) {
    auto it = conf.find(std::string(key));
    return it != conf.end() && !it->is_null() && Value::to_text(*it) != "";
}

}  // namespace

int get_password_strength(std::string_view password) {
    if (password.empty()) return 0;
    const std::vector<std::uint32_t> cps = code_points(password);
    if (cps.size() < MIN_LENGTH) return 1;
    if (load_bad_passwords().set.count(lower_ascii(password))) return 1;
    if (refused_by_dictionary(password)) return 1;

    unsigned marked = 0;
    std::size_t different = 0, pattern = 0;
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const std::uint32_t c = cps[i];
        if (i == 0 || (cps[i - 1] != c && cps[i - 1] + 1 != c && cps[i - 1] != c + 1)) ++different;
        else ++pattern;
        marked |= class_of(c);
    }
    if ((marked & LOWER_AF) && !(marked & DIGIT)) marked |= LOWER_GZ;
    if ((marked & UPPER_AF) && !(marked & DIGIT)) marked |= UPPER_GZ;
    int alphabet = 0;
    for (const auto& [cls, weight] : WEIGHTS)
        if (marked & cls) alphabet += weight;

    const double entropy = static_cast<double>(different) * std::log2(alphabet) +
                           static_cast<double>(pattern) * std::log2(3.0);
    if (entropy > ENTROPY_THRESHOLD) return MAX_STRENGTH;
    return static_cast<int>(MAX_STRENGTH * entropy / ENTROPY_THRESHOLD);
}

int get_required_strength(std::string_view app) {
    if (app.empty()) return 0;
    // The package root's settings map when it is in use (it may hold
    // changes), else the server settings.
    const nlohmann::json& conf =
        ::Orvane::CONF.is_loaded() ? ::Orvane::CONF.data() : Config::LoadOvConf::loadovconf_not_copy();
    const std::string key = std::string(APP_SETTING_PREFIX) + std::string(setting_name_of(app));
    if (is_set(conf, key)) return static_cast<int>(Value::to_integer(conf[key]));
    if (is_set(conf, GENERAL_SETTING)) return static_cast<int>(Value::to_integer(conf[std::string(GENERAL_SETTING)]));
    return 0;
}

bool check_password_strength(std::string_view pw, std::string_view app) {
    return get_required_strength(app) <= get_password_strength(pw);
}

int verify_or_die(const std::optional<std::string>& pw, std::string_view app) {
    if (app.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "app"}});
    if (!pw) throw Exception::MissingParameter(Exception::Fields{{"name", "pw"}});
    if (!check_password_strength(*pw, app))
        throw Exception::PasswordIsTooWeak("The password is too weak for “[_1]”: choose a stronger one.",
                                           {std::string(app)}, {{"application", std::string(app)}});
    return 1;
}

std::optional<int> valid_strength(const nlohmann::json& value) {
    if (!Value::is_true(value)) return 0;
    const std::string text = Value::to_text(value);
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int n = std::stoi(text);
    if (n < 1 || n > MAX_STRENGTH) return std::nullopt;
    return n;
}

const std::vector<std::string>& get_bad_passwords_ref() { return load_bad_passwords().list; }

void _clear_bad_passwords() { bad_passwords().reset(); }

std::size_t _count_case_insenstive_occurrences_in_string(std::string_view text,
                                                         const std::vector<std::string>& list) {
    const std::string hay = lower_ascii(text);
    std::size_t count = 0;
    for (const std::string& entry : list) {
        const std::string needle = lower_ascii(entry);
        if (needle.empty()) continue;
        for (std::size_t pos = hay.find(needle); pos != std::string::npos; pos = hay.find(needle, pos + 1)) ++count;
    }
    return count;
}

}  // namespace Orvane::PasswdStrength::Check

#include "Orvane/MagicRevision.hpp"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "Orvane/App.hpp"
#include "Orvane/Locale/Utils/Paths.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::MagicRevision {

namespace {

struct Caches {
    std::map<std::string, std::string> uri;                        // URI_CACHE
    std::map<std::string, std::optional<std::string>> prefixes;    // _Cached_Prefixes
    std::optional<bool> use_non_magic_urls;                        // USE_NON_MAGIC_URLS
};

Caches& caches() {
    static Caches c;
    return c;
}

std::optional<long long> mtime_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<long long>(st.st_mtim.tv_sec);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool use_non_magic_urls() {
    auto& c = caches().use_non_magic_urls;
    if (!c) c = exists(Paths::resolve(USE_NON_MAGIC_URLS_FILE));
    return *c;
}

// "scheme:" at the start (letters, digits, "+", "-", "." then ":"), or "//".
bool has_scheme(std::string_view url) {
    if (url.starts_with("//")) return true;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (c == ':') return i > 0;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
        if (i == 0 && !std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    return false;
}

// The length of a leading revision prefix ("/ovrev_" and digits), 0 for none.
std::size_t prefix_length(std::string_view text) {
    if (!text.starts_with(MAGIC_PREFIX)) return 0;
    std::size_t i = MAGIC_PREFIX.size();
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i == MAGIC_PREFIX.size() ? 0 : i;
}

// The path with "." and ".." steps worked out; nothing when ".." would climb
// above the start.
std::optional<std::string> normalize_path(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string_view::npos) slash = path.size();
        std::string_view part = path.substr(pos, slash - pos);
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = slash + 1;
    }
    std::string out;
    for (auto p : parts) {
        out += '/';
        out += p;
    }
    if (path.ends_with('/') && !out.empty()) out += '/';
    return out.empty() ? std::string("/") : out;
}

bool has_parent_step(std::string_view path) {
    return path == ".." || path.starts_with("../") || path.ends_with("/..") ||
           path.find("/../") != std::string_view::npos;
}

// The current URL's directory (with a trailing slash), cleaned.
std::string current_directory(std::string_view given) {
    std::string current(given);
    if (current.empty()) {
        const char* env = std::getenv("REQUEST_URI");
        current = env && *env ? env : std::string(DEFAULT_CURRENT_URL);
    }
    if (auto q = current.find('?'); q != std::string::npos) current.erase(q);
    if (current.starts_with(SESSION_SEGMENT)) {
        const auto end = current.find('/', 1);
        current.erase(0, end == std::string::npos ? current.size() : end);
    }
    strip_prefix(current);
    if (current.empty() || current.front() != '/') current.insert(0, "/");
    return current.substr(0, current.rfind('/') + 1);
}

}  // namespace

std::string _normalize_url(std::string_view url) {
    const auto end = url.find_last_not_of(TRIM_CHRS);
    url = end == std::string_view::npos ? std::string_view() : url.substr(0, end + 1);
    std::string out;
    out.reserve(url.size());
    // Repeated slashes collapse in the path, never in a scheme's "//".
    const std::size_t keep = has_scheme(url) ? url.size() : 0;
    for (std::size_t i = 0; i < url.size(); ++i) {
        const char c = url[i];
        if (i >= keep && c == '/' && !out.empty() && out.back() == '/' && url.find('?') > i) continue;
        out += c;
    }
    return out;
}

void strip_prefix(std::string& text) {
    if (std::size_t n = prefix_length(text)) text.erase(0, n);
}

std::string get_docroot() {
    return App::appname.find(TBM_WORD) != std::string::npos ? std::string(_TBM_BASE) : std::string(_ORVANE_BASE);
}

void cache_clear() {
    caches().uri.clear();
    caches().prefixes.clear();
    caches().use_non_magic_urls.reset();
}

std::optional<long long> get_magic_revision_mtime(const std::string& file) {
    auto t = mtime_of(file);
    if (!t) return std::nullopt;
    if (App::is_orvane())
        if (auto bin = mtime_of(Paths::resolve(ORVANE_BINARY)); bin && *bin > *t) t = bin;
    return t;
}

long long get_magic_revision_lex_mtime(std::string_view locale) {
    std::string tag = locale.empty() ? std::string(DEFAULT_LOCALE) : std::string(locale);
    for (char c : tag)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return 0;
    return mtime_of(::Orvane::Paths::resolve(Locale::Utils::Paths::get_locale_database_root() + "/" + tag + ".cdb"))
        .value_or(0);
}

std::optional<std::string> get_magic_revision_prefix(const std::string& file, std::string_view locale) {
    const std::string key = file + '\0' + std::string(locale);
    auto& cache = caches().prefixes;
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<std::string> prefix;
    if (auto t = get_magic_revision_mtime(file)) {
        long long when = *t;
        if (!locale.empty()) when = std::max(when, get_magic_revision_lex_mtime(locale));
        prefix = std::string(MAGIC_PREFIX) + std::to_string(when);
    }
    cache[key] = prefix;
    return prefix;
}

std::optional<std::pair<std::string, std::string>> calculate_lex(std::string_view document,
                                                                 std::string_view query_string) {
    if (!document.ends_with(JS::Variations::SCRIPT_EXT) || !query_string.starts_with(LOCALE_PARAM))
        return std::nullopt;
    std::string_view locale = query_string.substr(LOCALE_PARAM.size());
    locale = locale.substr(0, locale.find_first_of("&;"));
    if (locale.empty()) return std::nullopt;
    for (char c : locale)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return std::nullopt;
    return std::make_pair(std::string(locale), JS::Variations::lex_filename_for(document, locale));
}

std::optional<std::string> calculate_magic_url_or_nothing(std::string_view url_in, std::string_view current_url,
                                                          std::string_view docroot_in) {
    std::string url = _normalize_url(url_in);
    if (url == "/" || has_scheme(url) || prefix_length(url)) return url;

    // The query string, and the locale of a per-locale script.
    std::string query;
    if (auto q = url.find('?'); q != std::string::npos) {
        query = url.substr(q + 1);
        url.erase(q);
    }
    std::string locale;
    if (!query.empty())
        if (auto lex = calculate_lex(url, query)) locale = lex->first;
    const auto with_query = [&](std::string s) { return query.empty() ? s : s + "?" + query; };

    const bool relative = url.empty() || url.front() != '/';
    const std::string directory = relative ? current_directory(current_url) : std::string();
    const std::string docroot = docroot_in.empty() ? get_docroot() : std::string(docroot_in);
    // A relative URL means another file under each directory it is resolved in.
    const std::string key = url + '\0' + locale + '\0' + directory + '\0' + docroot;
    auto& cache = caches().uri;
    if (auto it = cache.find(key); it != cache.end()) return with_query(it->second);

    std::string below = relative ? directory + url : url;  // the URL below the document root
    if (has_parent_step(below)) {
        auto clean = normalize_path(below);
        if (!clean) return std::nullopt;  // leaves the document root
        below = *clean;
    }
    const std::string root = Paths::resolve(docroot);
    const std::string file = root + below;

    if (use_non_magic_urls() && exists(file)) {
        cache[key] = below;
        return with_query(below);
    }
    auto prefix = get_magic_revision_prefix(file, locale);
    if (!prefix) return std::nullopt;
    std::string magic = *prefix + below;
    cache[key] = magic;
    return with_query(magic);
}

std::string calculate_magic_url(std::string_view url, std::string_view current_url, std::string_view docroot) {
    if (auto magic = calculate_magic_url_or_nothing(url, current_url, docroot)) return *magic;
    return _normalize_url(url);
}

std::pair<std::string, std::string> calculate_theme_relative_file_path_and_url(std::string_view path) {
    const std::string folder = App::is_webmail() ? "webmail" : "frontend";
    const std::string theme = Value::to_text(OVDATA.value("RS", nlohmann::json()));
    std::string url = _normalize_url("/" + folder + "/" + theme + "/" + std::string(path));
    return {Paths::resolve(get_docroot()) + url, url};
}

std::string calculate_theme_relative_file_path(std::string_view path) {
    return calculate_theme_relative_file_path_and_url(path).first;
}

std::string calculate_theme_relative_magic_url(std::string_view path) {
    return calculate_magic_url(calculate_theme_relative_file_path_and_url(path).second);
}

void MagicRevision_uri(std::string_view path) {
    const std::string url = calculate_theme_relative_magic_url(path);
    std::fwrite(url.data(), 1, url.size(), stdout);
}

}  // namespace Orvane::MagicRevision

namespace Orvane::JS::Variations {

std::string get_base_file(std::string_view file, std::string_view replacement) {
    std::string out(file);
    if (auto pos = out.find(MINIFIED_DIR); pos != std::string::npos) out.replace(pos, MINIFIED_DIR.size(), PLAIN_DIR);
    for (std::string_view ext : MINIFIED_EXTS)
        if (out.ends_with(ext)) {
            out.replace(out.size() - ext.size(), ext.size(), replacement);
            return out;
        }
    return out;
}

std::string lex_filename_for(std::string_view file, std::string_view locale) {
    std::string base = get_base_file(file);
    const std::string lex_ext = "-" + std::string(locale) + std::string(SCRIPT_EXT);
    if (base.ends_with(SCRIPT_EXT)) base.replace(base.size() - SCRIPT_EXT.size(), SCRIPT_EXT.size(), lex_ext);
    return base;
}

}  // namespace Orvane::JS::Variations

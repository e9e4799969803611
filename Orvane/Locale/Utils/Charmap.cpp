/*
 * Lists character-set names and links the map files of aliases and preferred names to each other.
 * get_charmaps merges built-in names, the map files on disk and the alias table, then filters them
 * and folds spelling variants. The chosen directory and its listing are cached in one State
 * without a lock. make_symlinks drops the listing, so links it has made show up in the next call.
 */
#include "Orvane/Locale/Utils/Charmap.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Locale::Utils::Charmap {

namespace {

constexpr std::string_view DEFAULT_NAMES[] = {"utf-8", "us-ascii"};
constexpr std::string_view MAP_SUFFIX = ".gz";

// An unset member means "not looked up yet"; an empty list of maps is a valid cached answer.
struct State {
    std::optional<std::string> dir;          // resolved
    std::optional<std::vector<std::string>> maps;
};

State& state() {
    static State s;
    return s;
}

// Changes ASCII letters only, whatever the C locale.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Takes the first directory if it exists, else the second without checking it. The choice holds
// until _reset, even if the directories change.
const std::string& charmaps_dir() {
    auto& s = state();
    if (!s.dir) {
        s.dir = Orvane::Paths::resolve(CHARMAPS_DIRS[1]);
        struct stat st {};
        if (::stat(Orvane::Paths::resolve(CHARMAPS_DIRS[0]).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            s.dir = Orvane::Paths::resolve(CHARMAPS_DIRS[0]);
    }
    return *s.dir;
}

// The maps on disk, "NAME" for each "NAME.gz" that does not begin with '.'.
const std::vector<std::string>& maps_on_disk() {
    // The reference returned is valid only until make_symlinks or _reset drops the cached list.
    auto& s = state();
    if (s.maps) return *s.maps;
    DIR* d = ::opendir(charmaps_dir().c_str());
    if (!d) {
        // A failed open is not cached, so the next call tries again. The list is static because a
        // reference is returned.
        static const std::vector<std::string> none;
        return none;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        // The size test drops names with nothing before the suffix; "CP1250.gz" is kept as
        // "CP1250".
        if (n.size() <= MAP_SUFFIX.size() || n[0] == '.' || !n.ends_with(MAP_SUFFIX)) continue;
        names.emplace_back(n.substr(0, n.size() - MAP_SUFFIX.size()));
    }
    ::closedir(d);
    s.maps = std::move(names);
    return *s.maps;
}

// Uses lstat, so a dangling link counts as present, unlike in exists() below.
bool exists_or_link(const std::string& path, bool* is_link = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (is_link) *is_link = S_ISLNK(st.st_mode);
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Pairs of alias and preferred name, in lower case as get_charmaps compares them; make_symlinks
// upper-cases them for file names.
const std::vector<std::pair<std::string, std::string>>& aliases() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"ansi_x3.4-1968", "us-ascii"}, {"cp1250", "windows-1250"}, {"cp1251", "windows-1251"},
        {"cp1252", "windows-1252"},     {"cp1253", "windows-1253"}, {"cp1254", "windows-1254"},
        {"cp1255", "windows-1255"},     {"cp1256", "windows-1256"}, {"cp1257", "windows-1257"},
        {"cp1258", "windows-1258"},     {"ibm437", "cp437"},        {"ibm850", "cp850"},
        {"ibm852", "cp852"},            {"ibm866", "cp866"},        {"windows-31j", "cp932"},
    };
    return table;
}

const std::vector<std::string>& iconv_exclusions() {
    static const std::vector<std::string> names = {
        "bs_viewdata",      "csa_z243.4-1985-gr",  "invariant",         "iso_10646",
        "iso_646.basic",    "iso_646.irv",          "iso_6937-2-25",     "iso_6937-2-add",
        "iso_8859-1,gl",    "iso_8859-supp",        "jis_c6220-1969-jp", "jis_c6229-1984-a",
        "jis_c6229-1984-b-add", "jis_c6229-1984-hand-add", "jis_c6229-1984-hand", "jis_c6229-1984-kana",
        "jis_x0201",        "jus_i.b1.003-mac",     "jus_i.b1.003-serb", "nats-dano-add",
        "nats-sefi-add",    "nextstep",             "sami-ws2",          "sami",
        "t.101-g2",         "t.61-7bit",            "videotex-suppl",    "brf",
        "iso_11548-1",      "iso_10367-box",        "iso-ir-90",         "iso_6937",
        "t.61-8bit",        "inis",                 "inis-8",            "inis-cyrillic",
    };
    return names;
}

// Options that are not an object count as none given, so the defaults apply. Unknown keys are
// collected first, so that one exception names them all.
std::vector<std::string> get_charmaps(const nlohmann::json& options) {
    std::vector<std::string> unknown;
    if (options.is_object())
        for (const auto& [k, v] : options.items())
            if (k != "iconv" && k != "unpreferred_aliases") unknown.push_back(k);
    if (!unknown.empty()) {
        std::string names;
        for (const auto& u : unknown) names += (names.empty() ? "" : ", ") + u;
        throw Orvane::Exception::Error::raw<Orvane::Exception::InvalidParameter>(
            "Unknown options for the character-set list: " + names);
    }
    auto flag = [&](const char* key, bool dflt) {
        return options.is_object() && options.contains(key) ? Orvane::Value::is_true(options[key]) : dflt;
    };
    const bool iconv = flag("iconv", true);
    const bool unpreferred = flag("unpreferred_aliases", false);

    std::vector<std::string> raw(std::begin(DEFAULT_NAMES), std::end(DEFAULT_NAMES));
    for (const auto& m : maps_on_disk()) raw.push_back(m);
    for (const auto& [alias, preferred] : aliases()) {
        if (unpreferred) raw.push_back(alias);
        raw.push_back(preferred);
    }
    std::set<std::string> excluded;
    if (iconv) excluded.insert(iconv_exclusions().begin(), iconv_exclusions().end());
    // Drops an alias even when its map is on disk: CP1250.gz adds "cp1250", which is removed here,
    // while "windows-1250" still comes from the table.
    if (!unpreferred)
        for (const auto& [alias, preferred] : aliases()) excluded.insert(lower(alias));

    std::map<std::string, std::string> result;  // name without separators -> name
    for (const auto& r : raw) {
        const std::string name = lower(r);
        std::string key;
        int removed = 0;
        for (char c : name) {
            if (c == '-' || c == '_') ++removed;
            else key += c;
        }
        if (excluded.count(name)) continue;
        // Spellings that differ only in separators share a key, and one with separators wins.
        // "utf-8" is stored under "utf8"; a later "utf8" has removed == 0 and does not replace it,
        // but a later "utf_8" would.
        if (!result.count(key) || removed > 0) result[key] = name;
    }
    // The map is ordered by the stripped key; the set puts the final names in order.
    std::set<std::string> distinct;
    for (const auto& [k, v] : result) distinct.insert(v);
    return {distinct.begin(), distinct.end()};
}

std::vector<std::string> get_charmap_list(bool make_links, bool no_aliases) {
    // Links come first, so that the listing read next includes them.
    if (make_links) make_symlinks();
    return get_charmaps({{"iconv", false}, {"unpreferred_aliases", !no_aliases}});
}

// Does nothing unless the effective user is root. True means the pairs were gone through, not that
// links were made: a failed symlink is ignored.
bool make_symlinks() {
    if (::geteuid() != 0) return false;
    const std::string& dir = charmaps_dir();
    auto file = [&](const std::string& name) { return dir + "/" + upper(name) + std::string(MAP_SUFFIX); };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [alias, preferred] : aliases()) {
            const std::string a = file(alias), p = file(preferred);
            // The source must resolve to a file, while the new name must be free even of a
            // dangling link. With only CP1250.gz present, WINDOWS-1250.gz becomes a link to it;
            // the target is a bare file name, relative to the directory.
            if (exists(a) && !exists_or_link(p)) {
                (void)::symlink((upper(alias) + std::string(MAP_SUFFIX)).c_str(), p.c_str());
            } else if (!exists_or_link(a) && exists(p)) {
                (void)::symlink((upper(preferred) + std::string(MAP_SUFFIX)).c_str(), a.c_str());
            }
        }
    }
    // The cached listing predates the new links; the directory choice is kept.
    state().maps.reset();
    return true;
}

void _reset() { state() = State{}; }

}  // namespace Orvane::Locale::Utils::Charmap

/*
 * Loads and edits stored mail filters and turns them into Exim filter text. get_filters brings a
 * store in, converting an old-format file first where needed; the select, load and remove helpers
 * then change that map in memory and write nothing. _store_exim_filter generates the text, has the
 * test program judge it and only then writes the filter files. A filter with a word outside the
 * vocabulary is left out with a warning, while a text that the test refuses stops the whole store.
 * An empty account name, or the account's own user name, stands for the whole account.
 */
#include "Orvane/Email/Filter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/Email/Filter/Spam.hpp"
#include "Orvane/Email/Names.hpp"
#include "Orvane/Email/SuspendedIncoming.hpp"
#include "Orvane/Encoder/ASCII.hpp"
#include "Orvane/Encoder/Exim.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/LocaleString.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/SafeDir/MK.hpp"
#include "Orvane/SafeDir/MKAsUser.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/SafeRun/Object.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Filter {

std::string FILTER_TEST_PROGRAM = "/usr/local/orvane/bin/eximfiltertest";
double FILTER_TEST_TIMEOUT = 20;

namespace {

// Fixed places.
constexpr std::string_view ACCOUNT_FILTER_DIR = "etc";     // below the home
constexpr std::string_view FILTER_FILE = "filter";
constexpr std::string_view STORE_SUFFIX = ".yaml";
constexpr std::string_view OLD_FORMAT_FILE = ".filter";    // below the home
constexpr mode_t FILTER_FILE_MODE = 0600;
constexpr std::string_view WEBMAIL_APPNAME = "webmail";

// Fixed pieces of the generated text.
constexpr std::string_view AFTER_HEADER =
    "# Bounces and redeliveries are left alone.\n"
    "if not first_delivery and error_message then\n  finish\nendif\n";
constexpr std::string_view FAIL_TEXT = "The recipient's mail filter refused this message.";
constexpr std::string_view MAILDIR_FOLDER_PREFIX = ".";
constexpr std::string_view MAILDIR_ENDING = "/";
// _escape_exim_string leaves these names as they are, so Exim expands them at delivery; other text
// goes through the literal encoder.
constexpr std::string_view ALLOWED_VARIABLES[] = {"$home", "$local_part", "$domain"};

// Old format.
constexpr std::string_view OLD_SEPARATOR = "+++++++";
constexpr std::string_view OLD_DEFAULT_DEST = "/dev/null";
constexpr std::string_view OLD_OPT = "or";
constexpr std::string_view OLD_ACTION = "save";

template <std::size_t N>
bool among(std::string_view word, const std::string_view (&list)[N]) {
    return std::find(std::begin(list), std::end(list), word) != std::end(list);
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

std::string collapse_slashes(std::string_view s) {
    std::string out;
    for (char c : s)
        if (!(c == '/' && !out.empty() && out.back() == '/')) out += c;
    return out;
}

std::string text_of(const json& v) { return v.is_null() ? std::string() : Value::to_text(v); }

// Stored lists may be missing or hold a bare value: null becomes an empty list and a single value
// a list of one, so callers can loop without a type test.
json as_list(const json& v) {
    if (v.is_array()) return v;
    if (v.is_null()) return json::array();
    return json::array({v});
}

std::string home_or_die() {
    const std::string home = Email::Hooks::homedir();
    if (home.empty()) throw Exception::Generic("The system does not know the home directory.");
    return home;
}

bool is_whole_account(std::string_view account) { return account.empty() || account == Email::Hooks::user(); }

// A filter name as a comment: control characters become spaces.
std::string comment_of(std::string_view name) {
    // A line feed in the name would end the comment line, and the rest of the name would then be
    // read as filter commands.
    std::string out;
    for (unsigned char c : name) out += (c < 0x20 || c == 0x7f) ? ' ' : static_cast<char>(c);
    return out;
}

// Values stored without the "unescaped" mark hold \" for ".
std::string unescape_quotes(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Only a backslash right before a quote is dropped, so a\"b gives a"b while a\b keeps its
        // backslash.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') continue;
        out += s[i];
    }
    return out;
}

std::string stored_text(const json& filter, const json& v) {
    const std::string t = text_of(v);
    return Value::is_true(filter.value("unescaped", json())) ? t : unescape_quotes(t);
}

}  // namespace

// --- Vocabulary ---------------------------------------------------------

bool _is_integer(std::string_view v) {
    // Zero is accepted only as "0"; any other number needs a first digit from 1 to 9, so "-5" and
    // "12" pass while "-0", "007", "+5" and "1.5" do not.
    if (v == "0") return true;
    if (!v.empty() && v.front() == '-') v.remove_prefix(1);
    if (v.empty() || v.front() < '1' || v.front() > '9') return false;
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_header_test(std::string_view part) {
    std::string_view name;
    if (starts_with(part, "$header_"))
        name = part.substr(8);
    else if (starts_with(part, "$h_"))
        name = part.substr(3);
    else
        return false;
    // The name needs at least one character before the closing colon: "$h_subject:" passes, "$h_:"
    // and "$h_subject" do not.
    if (name.size() < 2 || name.back() != ':') return false;
    name.remove_suffix(1);
    static constexpr std::string_view TOKEN_EXTRA = "!#%&'*+-.^_`|~";
    // condition_text copies the part into the filter unquoted, so a space, a double quote, a brace
    // or a line feed in a header name must not get through here.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               TOKEN_EXTRA.find(c) != std::string_view::npos;
    });
}

bool is_known_part(std::string_view part) {
    for (const auto& t : FILTER_MATCH_TERMS)
        if (t.part == part) return true;
    for (const auto& t : FILTER_NONMATCH_TERMS)
        if (t.part == part) return true;
    return is_header_test(part);
}

bool is_match_type(std::string_view match) { return among(match, FILTER_MATCH_TYPES); }
bool is_action(std::string_view action) { return among(action, FILTER_ACTIONS); }

// --- Stores -------------------------------------------------------------

std::optional<std::string> _fetchfilterfile(std::string_view account) {
    const std::string home = home_or_die();
    // With the home /home/bob the whole account has /home/bob/etc/filter, and the login joe of
    // example.com has /home/bob/mail/example.com/joe/filter. A name that is no usable address has
    // no file.
    if (is_whole_account(account))
        return home + "/" + std::string(ACCOUNT_FILTER_DIR) + "/" + std::string(FILTER_FILE);
    const auto a = Names::split_usable_address(account);
    if (!a) return std::nullopt;
    return Exists::mailbox_dir(home, a->domain, a->login) + "/" + std::string(FILTER_FILE);
}

std::optional<std::string> _fetchfilterstore(std::string_view account) {
    auto file = _fetchfilterfile(account);
    if (!file) return std::nullopt;
    return *file + std::string(STORE_SUFFIX);
}

std::optional<int> _filter_is_enabled(const json& filter) {
    if (!filter.is_object()) return std::nullopt;
    // An absent key counts as enabled, but a key holding null, an empty text, "0" or "false" in
    // any letter case counts as disabled. Any other text enables, "no" included.
    if (!filter.contains("enabled")) return 1;
    const json& e = filter["enabled"];
    if (e.is_null()) return 0;
    std::string t = text_of(e);
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t.empty() || t == "0" || t == "false") return 0;
    return 1;
}

// Brings a loaded store into one shape for editing: a list of filters, 0 or 1 in enabled, a list
// of actions, and destinations below the home written with HOME_MARKER. It works on its own copy,
// so the caller has to use the returned map.
json _prepare_for_editing(json store) {
    if (!store.is_object()) store = json::object();
    store["filter"] = as_list(store.value("filter", json()));
    const std::string home = Email::Hooks::homedir();
    const std::string abs = Email::Hooks::abshomedir();
    for (auto& f : store["filter"]) {
        if (!f.is_object()) continue;
        f["enabled"] = _filter_is_enabled(f).value_or(0);
        if (!f.contains("actions")) continue;
        f["actions"] = as_list(f["actions"]);
        for (auto& a : f["actions"]) {
            if (!a.is_object() || !a.contains("dest") || !a["dest"].is_string()) continue;
            const std::string dest = collapse_slashes(a["dest"].get<std::string>());
            for (const std::string& base : {home, abs}) {
                if (base.empty() || base == "/") continue;
                // The slash belongs to the test: for the base /home/bob, /home/bob/mail/x becomes
                // HOME_MARKER followed by /mail/x, while /home/bobby/x is left alone.
                if (dest == base || starts_with(dest, base + "/")) {
                    a["dest"] = std::string(HOME_MARKER) + dest.substr(base.size());
                    break;
                }
            }
        }
    }
    return store;
}

json _fetchfilter(const std::string& path) { return _prepare_for_editing(CachedDataStore::fetch_ref(Paths::resolve(path))); }

// Converts only while the new store is missing and the old file exists, so that a store written
// since then is not replaced by old data. Mail accounts are passed over.
void convert_old_format_if_needed(std::string_view account) {
    if (!is_whole_account(account)) return;
    const auto store = _fetchfilterstore(account);
    if (!store) return;
    struct stat st {};
    const bool has_store = ::stat(Paths::resolve(*store).c_str(), &st) == 0;
    const bool has_old = ::stat(Paths::resolve(home_or_die() + "/" + std::string(OLD_FORMAT_FILE)).c_str(), &st) == 0;
    if (!has_store && has_old) _convertfilter();
}

json get_filters(std::string_view account) {
    const auto store = _fetchfilterstore(account);
    if (!store) return json{{"filter", json::array()}};
    convert_old_format_if_needed(account);
    return _fetchfilter(*store);
}

int countfilters() {
    const auto store = _fetchfilterstore();
    if (!store) return 0;
    const json data = CachedDataStore::fetch_ref(Paths::resolve(*store));
    const json list = as_list(data.value("filter", json()));
    return static_cast<int>(list.size());
}

std::optional<json> _selectfilter(const json& store, std::string_view name) {
    if (!store.is_object() || !store.contains("filter")) return std::nullopt;
    for (const auto& f : as_list(store["filter"]))
        if (f.is_object() && text_of(f.value("filtername", json())) == name) return f;
    return std::nullopt;
}

// Adds a number, counted from 1, to the rules and actions of the copy. An entry that is not a map
// gets no number but still uses one up, so a map, a text and a map are numbered 1, nothing and 3.
std::optional<json> _loadfilter(const json& store, std::string_view name) {
    auto f = _selectfilter(store, name);
    if (!f) return f;
    for (const char* key : {"rules", "actions"}) {
        json list = as_list(f->value(key, json()));
        int n = 0;
        for (auto& e : list)
            if (e.is_object()) e["number"] = ++n;
            else ++n;
        (*f)[key] = list;
    }
    return f;
}

// Removes each filter of that name, not just the first, and writes the kept ones back in their old
// order.
std::vector<std::size_t> remove_filter_give_indices(json& store, std::string_view name) {
    std::vector<std::size_t> removed;
    if (!store.is_object() || !store.contains("filter")) return removed;
    json list = as_list(store["filter"]);
    json kept = json::array();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].is_object() && text_of(list[i].value("filtername", json())) == name)
            removed.push_back(i);
        else
            kept.push_back(list[i]);
    }
    store["filter"] = kept;
    // The highest index comes first, so a caller can erase the same positions from another list
    // one by one without shifting those still to come: removing a from a, b, a gives 2, 0.
    std::reverse(removed.begin(), removed.end());
    return removed;
}

// Takes out just the first filter of that name and hands it back; later ones with the same name
// stay, unlike with remove_filter_give_indices.
std::optional<json> deletefilter(json& store, std::string_view name) {
    if (!store.is_object() || !store.contains("filter")) return std::nullopt;
    json list = as_list(store["filter"]);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].is_object() && text_of(list[i].value("filtername", json())) == name) {
            json f = list[i];
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            store["filter"] = list;
            return f;
        }
    }
    return std::nullopt;
}

int _removefilter(json& store, std::string_view name) { return remove_filter_give_indices(store, name).empty() ? 0 : 1; }

// --- Subaddresses -------------------------------------------------------

std::string normalize_subaddress(std::string_view folder) {
    // Folder levels become dots: "a//b/" loses its last slash, turns into "a..b" and ends as
    // "a.b". After that a single leading SUBADDRESS_MARK is dropped.
    std::string s(folder);
    if (!s.empty() && s.back() == '/') s.pop_back();
    std::replace(s.begin(), s.end(), '/', '.');
    std::string out;
    for (char c : s)
        if (!(c == '.' && !out.empty() && out.back() == '.')) out += c;
    if (!out.empty() && out.front() == SUBADDRESS_MARK) out.erase(0, 1);
    return out;
}

int maildir_subaddress_contains_invalid_characters(std::string_view s) {
    if (s.find_first_of(SUBADDRESS_FORBIDDEN_CHARS) != s.npos) return 1;
    if (!s.empty() && s.front() == SUBADDRESS_MARK) return 1;
    return Validate::FilesystemNodeName::is_valid(s) ? 0 : 1;
}

int mdbox_subaddress_contains_invalid_characters(std::string_view s) {
    if (s.find_first_of(SUBADDRESS_FORBIDDEN_CHARS) != s.npos) return 1;
    if (!s.empty() && s.front() == SUBADDRESS_MARK) return 1;
    // Here each dot-separated piece has to be a node name by itself, where the maildir form tests
    // the whole text as one name.
    std::size_t start = 0;
    for (;;) {
        const auto dot = s.find('.', start);
        if (!Validate::FilesystemNodeName::is_valid(s.substr(start, dot == s.npos ? s.npos : dot - start))) return 1;
        if (dot == s.npos) return 0;
        start = dot + 1;
    }
}

std::optional<SubaddressInfo> get_subaddress_and_subuser_info_from_dest_path(std::string_view path,
                                                                              std::string_view stordir) {
    if (!starts_with(path, stordir)) return std::nullopt;
    std::string_view rest = path.substr(stordir.size());
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    rest.remove_prefix(1);
    const auto slash = rest.find('/');
    if (slash == rest.npos) return std::nullopt;
    // For the rest "example.com/joe/.Work" the domain is example.com, the subuser is joe, and
    // ".Work" goes to normalize_subaddress.
    SubaddressInfo info;
    info.domain = std::string(rest.substr(0, slash));
    if (info.domain.find('.') == std::string::npos) return std::nullopt;
    rest.remove_prefix(slash + 1);
    const auto slash2 = rest.find('/');
    info.subuser = std::string(rest.substr(0, slash2));
    if (info.subuser.empty() || info.subuser.front() == '.') return std::nullopt;
    rest = slash2 == rest.npos ? std::string_view() : rest.substr(slash2 + 1);
    if (!rest.empty() && rest.front() == '.') info.subaddress = normalize_subaddress(rest);
    return info;
}

DeliverDestination parse_subaddress_deliver_destination(std::string_view dest) {
    if (dest.size() >= 2 && dest.front() == '"' && dest.back() == '"') dest = dest.substr(1, dest.size() - 2);
    DeliverDestination out;
    // The last @ parts off the domain and the first + the subaddress, so the local part joe+a+b
    // gives the user joe and the subaddress a+b. Without an @ the whole text is the local part.
    const auto at = dest.rfind('@');
    std::string_view local = at == dest.npos ? dest : dest.substr(0, at);
    if (at != dest.npos) out.domain = std::string(dest.substr(at + 1));
    const auto plus = local.find('+');
    out.user = std::string(local.substr(0, plus));
    if (plus != local.npos) out.subaddress = std::string(local.substr(plus + 1));
    return out;
}

namespace {

// The result can be empty, for instance when the text held only forbidden characters; action_text
// then writes a save command instead.
std::string clean_subaddress(std::string s) {
    std::string out;
    for (char c : s)
        if (SUBADDRESS_FORBIDDEN_CHARS.find(c) == std::string_view::npos) out += c;
    while (!out.empty() && out.front() == SUBADDRESS_MARK) out.erase(0, 1);
    return out;
}

}  // namespace

// --- Generation ---------------------------------------------------------

std::string _escape_exim_string(std::string_view text) {
    auto is_name_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // Text is gathered in piece until a permitted variable comes up; flush encodes what was
    // gathered and cuts off the encoder's own quotes, the variable follows as it is, and one pair
    // of quotes encloses the whole.
    std::string out = "\"";
    std::string piece;
    auto flush = [&] {
        const std::string lit = Encoder::Exim::encode_string_literal(piece);
        out += lit.substr(1, lit.size() - 2);
        piece.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        bool kept = false;
        if (text[i] == '$') {
            for (auto var : ALLOWED_VARIABLES) {
                const std::size_t end = i + var.size();
                // The name has to end where the variable ends: "$home/x" keeps $home, while
                // "$homepage" is encoded like any other text.
                if (text.substr(i, var.size()) == var && (end == text.size() || !is_name_char(text[end]))) {
                    flush();
                    out += var;
                    i = end;
                    kept = true;
                    break;
                }
            }
        }
        if (!kept) piece += text[i++];
    }
    flush();
    return out + "\"";
}

// Starts with HOME_MARKER rather than the real home path, so that it can be compared with
// destinations that _prepare_for_editing has rewritten.
std::string compute_exim_filter_stordir_from_tbm() { return std::string(HOME_MARKER) + "/" + std::string(Exists::MAIL_DIR); }

std::string compute_exim_filter_stordir(std::string_view account) {
    if (is_whole_account(account)) return compute_exim_filter_stordir_from_tbm();
    const auto a = Names::split_usable_address(account);
    if (!a) throw Exception::InvalidParameter("“[_1]” is not a valid mail account.", {std::string(account)});
    return compute_exim_filter_stordir_from_tbm() + "/" + a->domain + "/" + a->login;
}

namespace {

// Tells whose filter is being written. login and domain stay empty for the whole account, so whole
// has to be looked at before they are used.
struct Owner {
    bool whole = true;
    std::string login, domain;
    std::string stordir;
};

// The delivery path of a save destination.
std::string delivery_path(std::string_view dest, const Owner& owner, bool save) {
    const bool relative = !starts_with(dest, "/") && !starts_with(dest, HOME_MARKER);
    if (save && relative) {
        std::string d = collapse_slashes(dest);
        if (!d.empty() && d.back() == '/') d.pop_back();
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= d.size()) {
            const auto slash = d.find('/', start);
            parts.push_back(d.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        // Only the last piece gets the folder dot, and a dot it already has is not doubled:
        // "example.com/joe/Work" and "example.com/joe/.Work" both become
        // STORDIR/example.com/joe/.Work/.
        if (!parts.empty()) {
            std::string& last = parts.back();
            if (!last.empty() && last.front() == '.') last.erase(0, 1);
            last = std::string(MAILDIR_FOLDER_PREFIX) + last;
        }
        // Empty, "." and ".." pieces are dropped while joining, so "../x" ends up as STORDIR/.x/.
        std::string out = owner.stordir;
        for (const auto& p : parts)
            if (!p.empty() && p != ".." && p != "." && p != std::string(MAILDIR_FOLDER_PREFIX) + "." &&
                p != std::string(MAILDIR_FOLDER_PREFIX))
                out += "/" + p;
        return out + std::string(MAILDIR_ENDING);
    }
    std::string d(dest);
    if (save) {
        d = collapse_slashes(d);
        if (d.size() > 1 && d.back() == '/') d.pop_back();
        if (ends_with(d, "/" + std::string(INBOX_NAME))) d.resize(d.size() - INBOX_NAME.size() - 1);
        const std::string maildir = compute_exim_filter_stordir_from_tbm();
        // "$home/mail/.NAME/user/." names a mail account's folder with the
        // domain written as a folder: the domain's own directory is meant.
        const std::string dotted = maildir + "/.";
        // For example, mail/.example.com/joe/.Work below the home becomes
        // mail/example.com/joe/.Work. The user piece must be non-empty and free of dots, and a
        // dotted folder must follow; a path of another shape is left as it is.
        if (starts_with(d, dotted)) {
            const std::size_t name_end = d.find('/', dotted.size());
            if (name_end != std::string::npos && name_end > dotted.size()) {
                const std::size_t user_end = d.find('/', name_end + 1);
                if (user_end != std::string::npos && user_end > name_end + 1 && d[name_end + 1] != '.' &&
                    d.substr(name_end + 1, user_end - name_end - 1).find('.') == std::string::npos &&
                    user_end + 1 < d.size() && d[user_end + 1] == '.')
                    d = maildir + "/" + d.substr(dotted.size());
            }
        }
        // Exim takes a save path with a closing slash as a directory to deliver into and one
        // without as a file. The mail directory itself and the discard destination get no slash.
        if (d != maildir && d != DISCARD_DESTINATION) d += MAILDIR_ENDING;
    }
    return d;
}

// An empty return makes filter_text leave the whole filter out, with problem naming the unknown
// word.
std::string action_text(const json& filter, const json& action, const Owner& owner, std::string& problem) {
    const std::string cmd = text_of(action.value("action", json()));
    if (!is_action(cmd)) {
        problem = "the action “" + cmd + "”";
        return {};
    }
    const bool has_dest = action.contains("dest") && !action["dest"].is_null() && !text_of(action["dest"]).empty();
    // fail and finish are answered before the destination is used, so one stored with them has no
    // effect.
    if (cmd == "fail") return "fail text " + Encoder::Exim::encode_string_literal(FAIL_TEXT);
    if (cmd == "finish") return "finish";
    if (!has_dest) return cmd;
    std::string dest = stored_text(filter, action["dest"]);

    // A save whose destination starts with a bar means a program: "|prog -x", with or without the
    // quotes, becomes a pipe command for prog -x, trimmed of blanks.
    if (cmd == "save") {
        std::string_view d = dest;
        if (!d.empty() && d.front() == '"') d.remove_prefix(1);
        if (!d.empty() && d.front() == '|') {
            std::string c(d.substr(1));
            if (!c.empty() && c.back() == '"') c.pop_back();
            const auto b = c.find_first_not_of(" \t");
            const auto e = c.find_last_not_of(" \t");
            c = b == std::string::npos ? std::string() : c.substr(b, e - b + 1);
            return "pipe " + Encoder::Exim::encode_string_literal(c);
        }
    }
    if (cmd == "deliver" || cmd == "pipe") return cmd + " " + Encoder::Exim::encode_string_literal(dest);

    // A save into a mailbox folder is written as a deliver to login+SUB at the domain, where SUB
    // is the cleaned folder name, as long as that name is not empty. For the whole account
    // STORDIR/example.com/joe/.Work/ is split into domain, user and folder; for a mail account the
    // folder is what follows its own stordir.
    const std::string path = delivery_path(dest, owner, true);
    const std::string maildir = compute_exim_filter_stordir_from_tbm();
    std::string p = path;
    if (!p.empty() && p.back() == '/') p.pop_back();
    if (owner.whole) {
        if (auto info = get_subaddress_and_subuser_info_from_dest_path(p, maildir)) {
            const std::string local = info->subuser;
            if (info->subaddress) {
                const std::string sub = clean_subaddress(*info->subaddress);
                if (!sub.empty())
                    return "deliver " + Encoder::Exim::encode_string_literal(local + "+" + sub + "@" + info->domain);
            } else if (Names::is_usable_login(local)) {
                return "deliver " + Encoder::Exim::encode_string_literal(local + "@" + info->domain);
            }
        }
    } else if (starts_with(p, owner.stordir + "/.")) {
        const std::string sub = clean_subaddress(normalize_subaddress(p.substr(owner.stordir.size() + 1)));
        if (!sub.empty())
            return "deliver " + Encoder::Exim::encode_string_literal(owner.login + "+" + sub + "@" + owner.domain);
    }
    return "save " + _escape_exim_string(path) + " " + std::string(SAVE_PERMS);
}

std::string condition_text(const json& filter, const json& rule, std::string& problem) {
    const std::string part = text_of(rule.value("part", json()));
    if (!is_known_part(part)) {
        problem = "the tested part “" + part + "”";
        return {};
    }
    // These terms are whole conditions by themselves, so a stored match type or value is not
    // looked at.
    for (const auto& t : FILTER_NONMATCH_TERMS)
        if (t.part == part) return part;
    const std::string match = text_of(rule.value("match", json()));
    if (!is_match_type(match)) {
        problem = "the match type “" + match + "”";
        return {};
    }
    const std::string val = stored_text(filter, rule.value("val", json()));
    const bool numeric = match.find("above") != std::string::npos || match.find("below") != std::string::npos;
    std::string subject;
    if (starts_with(part, "foranyaddress ")) {
        subject = "$thisaddress";
    } else if (numeric && is_header_test(part)) {
        const std::string name = part.substr(1);  // without '$'
        // A numeric test needs a number even when the header is absent: "$h_x-score:" becomes
        // "${if def:h_x-score:{$h_x-score:}{0}}", which then gives 0.
        subject = "\"${if def:" + name + "{" + part + "}{0}}\"";
    } else {
        subject = part;
    }
    // A value such as "5.5" or "abc" costs only this one filter here, while an error found by the
    // test program would stop the whole store.
    if (numeric && !_is_integer(val)) {
        problem = "the number “" + val + "”";
        return {};
    }
    std::string test = subject + " " + match + " " + Encoder::Exim::encode_string_literal(val);
    // The 14 characters cut off are "foranyaddress " itself. With the rest X, match type M and
    // encoded value V the result is foranyaddress "X" ($thisaddress M V), tested for each address
    // in turn.
    if (starts_with(part, "foranyaddress "))
        return "foranyaddress \"" + part.substr(14) + "\" (" + test + ")";
    return test;
}

// One filter's text, or nothing (with `problem` set) when it holds a word
// outside the vocabulary.
std::optional<std::string> filter_text(const json& filter, const Owner& owner, std::string& problem) {
    const json rules = as_list(filter.value("rules", json()));
    const json actions = as_list(filter.value("actions", json()));
    std::string out = "# Filter: " + comment_of(text_of(filter.value("filtername", json()))) + "\nif\n";
    std::string previous_opt;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (!rules[i].is_object()) {
            problem = "a rule that is not a map";
            return std::nullopt;
        }
        const std::string cond = condition_text(filter, rules[i], problem);
        if (cond.empty()) return std::nullopt;
        out += "  ";
        // A rule's opt joins it to the rule after it: A with the opt "or", followed by B, gives
        // the lines "A" and "or B".
        if (i > 0) out += previous_opt + " ";
        out += cond + "\n";
        previous_opt = text_of(rules[i].value("opt", json()));
        if (previous_opt.empty()) previous_opt = "and";
        // The last rule's opt joins nothing, so it is not checked.
        if (i + 1 < rules.size() && !among(previous_opt, FILTER_JOINS)) {
            problem = "the join “" + previous_opt + "”";
            return std::nullopt;
        }
    }
    out += "then\n";
    for (const auto& a : actions) {
        if (!a.is_object()) {
            problem = "an action that is not a map";
            return std::nullopt;
        }
        const std::string t = action_text(filter, a, owner, problem);
        if (t.empty()) return std::nullopt;
        out += "  " + t + "\n";
    }
    return out + "endif\n";
}

Owner owner_of(std::string_view account) {
    Owner o;
    o.whole = is_whole_account(account);
    if (!o.whole) {
        const auto a = Names::split_usable_address(account);
        if (!a) throw Exception::InvalidParameter("“[_1]” is not a valid mail account.", {std::string(account)});
        o.login = a->login;
        o.domain = a->domain;
    }
    o.stordir = compute_exim_filter_stordir(account);
    return o;
}

// The notice is given in the current language, with the English text after it when the two differ,
// and is brought down to ASCII before it is encoded.
std::string suspension_block() {
    const LocaleString notice("This mailbox does not accept incoming mail at this time.");
    std::string text = notice.to_string();
    const std::string en = notice.to_en_string();
    if (text != en) text += " " + en;
    return "# Incoming mail of this mailbox is suspended.\nfail text " +
           Encoder::Exim::encode_string_literal(Encoder::ASCII::transliterate(text)) + "\n";
}

}  // namespace

// An empty text is a regular result: it comes from a store with neither filters nor a spam score,
// unless the mailbox is suspended. Filters that are all disabled still give the header and the
// bounce rule. Filters keep their stored order, and the spam part comes last.
Generated generate_filter_text(const json& store, std::string_view account) {
    const Owner owner = owner_of(account);
    Generated g;
    g.text = std::string(EXIM_FILTER_HEADER);
    const json filters = store.is_object() ? as_list(store.value("filter", json())) : json::array();
    const bool has_spam = store.is_object() && store.contains("max_allowed_spam_score") &&
                          !store["max_allowed_spam_score"].is_null();
    // The suspension is looked up for a mail account only, and its fail command goes in before the
    // bounce rule and the filters.
    if (!owner.whole && SuspendedIncoming().is_on({std::string(account)})) {
        g.text += suspension_block();
    } else if (filters.empty() && !has_spam) {
        g.text.clear();
        return g;
    }
    g.text += AFTER_HEADER;
    for (const auto& f : filters) {
        // This test also passes over entries that are not maps, so it has to stay before the
        // value() call below, which throws on them.
        if (_filter_is_enabled(f).value_or(0) == 0) continue;
        if (as_list(f.value("rules", json())).empty()) continue;
        std::string problem;
        if (auto t = filter_text(f, owner, problem)) {
            g.text += *t;
        } else {
            g.warnings.push_back("The filter “" + comment_of(text_of(f.value("filtername", json()))) +
                                 "” was left out: it uses " + problem + ", which the system does not support.");
        }
    }
    if (has_spam) g.text += Spam::filter_text(Spam::verify_valid_spam_score(store["max_allowed_spam_score"]));
    return g;
}

// --- Storing ------------------------------------------------------------

namespace {

struct Check {
    bool ok = false;
    std::string output;
};

// Feeds the text to the test program on standard input. No std::exception leaves it: a program
// that cannot be started, fails or runs too long gives ok false with the reason in output.
Check check_filter_text(const std::string& text) {
    Check c;
    try {
        SafeRun::Options o;
        o.program = FILTER_TEST_PROGRAM;
        o.input = std::string_view(text);
        o.timeout = FILTER_TEST_TIMEOUT;
        // When run as the superuser, the program is told the uid and gid of the account's user; an
        // unknown user or one with uid 0 ends the check as failed.
        if (::geteuid() == 0) {
            const auto pw = PwCache::getpwnam_noshadow(Email::Hooks::user());
            if (!pw || pw->uid == 0) {
                c.output = "The filter test cannot run without the account's user.";
                return c;
            }
            o.args = {"--uid", std::to_string(pw->uid), "--gid", std::to_string(pw->gid)};
        }
        SafeRun::Object run(o);
        c.output = run.stdout();
        bool error_line = starts_with(c.output, "Filter error:") || c.output.find("\nFilter error:") != std::string::npos;
        if (run.timed_out())
            c.output += "The filter test did not finish in time.\n";
        else if (run.exec_failed() || run.CHILD_ERROR() != 0)
            c.output += run.stderr() + (run.stderr().empty() ? "The filter test failed.\n" : "");
        // An error line in the output fails the check even when the program ends with status 0.
        c.ok = !error_line && !run.timed_out() && !run.exec_failed() && run.CHILD_ERROR() == 0;
    } catch (const std::exception& e) {
        c.output = "The filter test could not run: " + Exception::get_string(e) + "\n";
    }
    return c;
}

// The account's own files: a durable replacement under the file's lock.
bool write_own_file(const std::string& production_path, const std::string& text) {
    try {
        Transaction::File::Options o;
        o.path = Paths::resolve(production_path);
        o.permissions = FILTER_FILE_MODE;
        auto t = Transaction::File::Raw::open(o);
        if (!t) return false;
        t->set_data(text);
        t->save_and_close_or_die();
        return true;
    } catch (const std::exception& e) {
        Debug::log_warn("The system could not write the filter file “" + production_path +
                        "”: " + Exception::get_string(e));
        return false;
    }
}

// A domain file of the server's directory (the file is writable, the
// directory is not): rewritten in place under its lock, then cut.
bool write_in_place(const std::string& path, const std::string& text) {
    FileUtils::Fd fh;
    // O_NOFOLLOW refuses a symbolic link at the end of the path, and without O_TRUNC the old
    // content is not emptied at opening.
    auto lock = SafeFile::safesysopen_skip_dotlock_if_not_root(fh, path, O_WRONLY | O_NOFOLLOW);
    if (!lock) {
        Debug::log_warn("The system could not open the filter file “" + path + "”: " + std::strerror(errno));
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    // A short write goes on from done and an interrupted one is repeated; a write of 0 bytes
    // counts as a failure, or the loop might not end.
    while (ok && done < text.size()) {
        const ssize_t n = ::pwrite(fh.get(), text.data() + done, text.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    // Over an old file of 500 bytes a new text of 300 leaves 200 old bytes behind it; they are cut
    // off, but only after the whole text is written.
    ok = ok && ::ftruncate(fh.get(), static_cast<off_t>(text.size())) == 0;
    const bool closed = SafeFile::safeclose(fh, &*lock);
    return ok && closed;
}

}  // namespace

// Writes the generated text only, not the store itself. The filter files come after generation and
// test, so a text that fails either leaves them as they were. Warnings about left-out filters are
// handed back even when the call succeeds.
StoreOutcome _store_exim_filter(std::string_view account_in, const json& store) {
    std::string account(account_in);
    // In webmail the caller's account name is replaced, so filters are stored only for the name
    // that authuser gives.
    if (App::appname == WEBMAIL_APPNAME) account = Email::Hooks::authuser();
    StoreOutcome out;
    Generated g;
    try {
        g = generate_filter_text(store, account);
    } catch (const Exception::Error& e) {
        out.message = Exception::get_string(e);
        return out;
    }
    out.warnings = g.warnings;
    for (const auto& w : g.warnings) Debug::log_warn(w);

    const std::string home = home_or_die();
    SafeDir::MK::safemkdir(Paths::resolve(home + "/" + std::string(ACCOUNT_FILTER_DIR)), 0755);

    const Check check = check_filter_text(g.text);
    if (!check.ok) {
        out.status = 0;
        out.message = check.output + "\n" + g.text;
        return out;
    }

    if (is_whole_account(account)) {
        std::vector<std::string> unchanged, errors;
        bool changed = false;
        for (const auto& domain : Email::Hooks::domains()) {
            if (!Names::is_usable_domain(domain)) continue;
            const std::string file = Paths::resolve(std::string(ConfigFiles::VFILTERS_DIR) + "/" + domain);
            // Domain files are rewritten but not created here; the second access only picks the
            // message.
            if (::access(file.c_str(), W_OK) != 0) {
                const bool exists = ::access(file.c_str(), F_OK) == 0;
                errors.push_back(exists ? "The filter file of “" + domain + "” is not writable."
                                        : "The filter file of “" + domain + "” does not exist.");
                continue;
            }
            if (write_in_place(file, g.text))
                changed = true;
            else
                unchanged.push_back(domain);
        }
        const auto own = _fetchfilterfile();
        if (own && !write_own_file(*own, g.text)) errors.push_back("The system could not write “" + *own + "”.");
        if (!unchanged.empty() || !errors.empty()) {
            std::string joined;
            if (!unchanged.empty()) {
                std::string names;
                for (const auto& d : unchanged) names += (names.empty() ? "" : ", ") + d;
                out.messages.push_back("The filter files of these domains were not changed: " + names);
            }
            for (const auto& e : errors) out.messages.push_back(e);
            for (const auto& m : out.messages) joined += (joined.empty() ? "" : "\n") + m;
            Debug::log_warn(joined);
            // One written domain is enough for status 1: with two domains written and a third not
            // writable, the message names the third. A failure of the account's own copy adds a
            // message but does not change the status.
            out.status = changed ? 1 : 0;
            out.message = joined;
            return out;
        }
        out.status = 1;
        out.message = std::string(SUCCESS_TEXT);
        return out;
    }

    const auto a = Names::split_usable_address(account);
    const auto file = _fetchfilterfile(account);
    if (!a || !file) {
        out.message = "The system could not find the filter file of “" + account + "”.";
        return out;
    }
    const std::string dir = file->substr(0, file->rfind('/'));
    // The directory is made as the account's user, before write_own_file opens a file in it;
    // nobody stands in when the user name is empty.
    SafeDir::MKAsUser::safemkdir_as_user(Email::Hooks::user().empty() ? std::string("nobody") : Email::Hooks::user(),
                                         Paths::resolve(dir), 0751);
    if (!write_own_file(*file, g.text)) {
        out.message = "The system could not write the filter file “" + *file + "”.";
        return out;
    }
    out.status = 1;
    out.message = std::string(SUCCESS_TEXT);
    return out;
}

// Reads the old file, one filter to a line, and writes a new store in which each filter has one
// rule and one action. The old file stays in place; the new store is what keeps
// convert_old_format_if_needed from running this again.
void _convertfilter() {
    const std::string home = home_or_die();
    const std::string old = Paths::resolve(home + "/" + std::string(OLD_FORMAT_FILE));
    FileUtils::Fd fh;
    auto lock = SafeFile::safeopen(fh, "<", old);
    if (!lock) {
        Debug::log_warn("The system could not read the old filter file “" + old + "”: " + std::strerror(errno));
        return;
    }
    std::string text;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fh.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    SafeFile::safeclose(fh, &*lock);

    json filters = json::array();
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? text.size() : nl + 1;
        line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '\r' || c == '\t'; }), line.end());
        if (!line.empty() && line.front() == ' ') line.erase(0, 1);
        if (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) continue;
        // The condition and the destination are parted by seven '+' not
        // followed by another '+' or a '"'.
        std::string cond = line, dest;
        // In a run of eight the first seven are followed by another plus, so the search moves on
        // by one: "a++++++++b" gives the condition "a+" and the destination "b".
        for (std::size_t p = line.find(OLD_SEPARATOR); p != std::string::npos; p = line.find(OLD_SEPARATOR, p + 1)) {
            const std::size_t after = p + OLD_SEPARATOR.size();
            if (after < line.size() && (line[after] == '+' || line[after] == '"')) continue;
            cond = line.substr(0, p);
            dest = line.substr(after);
            break;
        }
        if (dest.empty()) dest = std::string(OLD_DEFAULT_DEST);
        // word, blanks, a text without '"', '"', the value
        std::string part, match, val;
        // The line $h_from: contains "spam" gives the part $h_from:, the match type contains,
        // whose blank is trimmed later, and the value spam. A condition of one word leaves the
        // other two empty.
        const auto sp = cond.find_first_of(" ");
        if (sp != std::string::npos) {
            part = cond.substr(0, sp);
            const auto ms = cond.find_first_not_of(' ', sp);
            const auto q = ms == std::string::npos ? std::string::npos : cond.find('"', ms);
            if (q != std::string::npos) {
                match = cond.substr(ms, q - ms);
                val = cond.substr(q + 1);
                if (!val.empty() && val.back() == '"') val.pop_back();
            }
        } else {
            part = cond;
        }
        auto rtrim = [](std::string s) {
            while (!s.empty() && s.back() == ' ') s.pop_back();
            return s;
        };
        match = rtrim(match);
        // Decoding comes before the quotes are taken off, because they may be written as entities.
        dest = Encoder::Tiny::safe_html_decode_str(dest);
        if (dest.size() >= 2 && dest.front() == '"' && dest.back() == '"') dest = dest.substr(1, dest.size() - 2);
        json f;
        // The name is made from the condition, so two old lines with the same condition give two
        // filters of the same name.
        f["filtername"] = Encoder::Tiny::safe_html_encode_str(rtrim(part) + " " + match + " " + rtrim(val));
        f["rules"] = json::array({json{{"part", part}, {"match", match}, {"val", val}, {"opt", OLD_OPT}}});
        f["actions"] = json::array({json{{"action", OLD_ACTION}, {"dest", dest}}});
        f["enabled"] = 1;
        filters.push_back(f);
    }
    const auto store = _fetchfilterstore();
    if (!store) return;
    json data{{"filter", filters}, {"version", std::string(VERSION)}};
    CachedDataStore::store_ref(Paths::resolve(*store), data);
}

// Takes the home from the password database for the given user, not from the current account, and
// gives nothing when that user has no home.
std::optional<std::string> _get_filterfile_by_user_from_tbm(std::string_view user) {
    const auto home = PwCache::gethomedir(user);
    if (!home || home->empty()) return std::nullopt;
    return *home + "/" + std::string(ACCOUNT_FILTER_DIR) + "/" + std::string(FILTER_FILE);
}

std::optional<std::string> fetchfilterstore_by_user_from_tbm(std::string_view user) {
    auto f = _get_filterfile_by_user_from_tbm(user);
    if (!f) return f;
    return *f + std::string(STORE_SUFFIX);
}

}  // namespace Orvane::Email::Filter

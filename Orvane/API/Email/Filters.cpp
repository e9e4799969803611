// Mail filters: listing, showing, storing, reordering, switching and
// deleting the filters of the account and of its mail accounts.
#include "Orvane/API/Email/Filters.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <vector>

#include "Orvane/API/Email/Routing.hpp"
#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/IxHash.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeDir/Fixup.hpp"
#include "Orvane/SafeDir/MK.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/Validate/EmailRFC.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {

namespace F = Orvane::Email::Filter;

namespace {

template <std::size_t N>
std::map<std::string_view, std::string_view> term_map(const FilterTerm (&terms)[N]) {
    std::map<std::string_view, std::string_view> m;
    for (const auto& t : terms) m.emplace(t.part, t.label);
    return m;
}

}  // namespace

const std::map<std::string_view, std::string_view> FILTER_MATCH_TERMS = term_map(F::FILTER_MATCH_TERMS);
const std::map<std::string_view, std::string_view> FILTER_NONMATCH_TERMS = term_map(F::FILTER_NONMATCH_TERMS);
const std::map<std::string_view, ValueValidator> MATCH_TYPE_VALIDATORS = [] {
    std::map<std::string_view, ValueValidator> m;
    for (auto type : F::MATCH_TYPE_VALIDATORS) m.emplace(type, &F::_is_integer);
    return m;
}();

bool _is_integer(std::string_view value) { return F::_is_integer(value); }

namespace {

// Fixed texts.
constexpr std::string_view WHOLE_ACCOUNT_LABEL = "All mail on your account";
constexpr const char* TEAM_USER_ENV = "TEAM_USER";
// A save folder that is no full mail path gets this in front: a Maildir++
// folder directly below the mail base.
constexpr std::string_view FOLDER_PREFIX = "/.";
// Subaddress characters, as the refusal shows them.
constexpr std::string_view SHOWN_SUBADDRESS_CHARS = "+ @ \" ' \\ $, white space";

bool among(std::span<const std::string_view> list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

std::string arg_text(const Args& args, std::string_view key) {
    const json v = args.get(key);
    return v.is_null() ? std::string() : Value::to_text(v);
}

// Line ends and other control characters go: names and values end up in
// lines of the filter file.
std::string without_controls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
    return out;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// White space and one optional quote at each end removed.
std::string cleaned_value(std::string_view raw) {
    std::string v = StringFunc::Trim::ws_trim(raw);
    if (!v.empty() && is_quote(v.front())) v.erase(0, 1);
    if (!v.empty() && is_quote(v.back())) v.pop_back();
    return without_controls(v);
}

// Surrounding white space and quotes removed.
std::string cleaned_dest(std::string_view raw) {
    std::string d(raw);
    for (;;) {
        std::string t = StringFunc::Trim::trim(StringFunc::Trim::ws_trim(d), "\"'");
        if (t == d) break;
        d = std::move(t);
    }
    return without_controls(d);
}

bool is_demo() { return Value::is_true(ovdata().value("DEMO", json())); }
bool is_team_user() {
    const char* team = std::getenv(TEAM_USER_ENV);
    return team && *team;
}

bool is_whole(const std::string& account) { return account.empty() || account == account_user(); }

// The suffixes N of the arguments "<prefix>N" (N digits), in numeric order.
std::vector<std::string> numbered(const Args& args, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& key : args.keys()) {
        if (key.size() <= prefix.size() || !key.starts_with(prefix)) continue;
        const std::string n = key.substr(prefix.size());
        if (std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; })) out.push_back(n);
    }
    auto significant = [](const std::string& n) {
        const auto first = n.find_first_not_of('0');
        return first == std::string::npos ? std::string_view() : std::string_view(n).substr(first);
    };
    std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
        const auto sa = significant(a), sb = significant(b);
        if (sa.size() != sb.size()) return sa.size() < sb.size();
        if (sa != sb) return sa < sb;
        return a < b;
    });
    return out;
}

std::span<const std::string_view> allowed_actions() {
    if (is_webmail() || is_demo()) return WEBMAIL_FILTER_ACTIONS;
    if (_filestorage_is_on() && !is_team_user()) return FILTER_ACTIONS;
    return NON_FILESTORAGE_FILTER_ACTIONS;
}

std::string label_of(const std::string& part) {
    const auto it = FILTER_MATCH_TERMS.find(part);
    return it == FILTER_MATCH_TERMS.end() ? part : std::string(it->second);
}

// --- store_filter's pieces ---------------------------------------------------

std::optional<json> build_rule(const Args& args, const std::string& n, Result& result) {
    const std::string part = arg_text(args, "part" + n);
    json rule{{"part", part}};
    if (FILTER_MATCH_TERMS.count(part) || F::is_header_test(part)) {
        const std::string match = arg_text(args, "match" + n);
        if (!among(FILTER_MATCH_TYPES, match)) {
            result.error("Rule [_1] has the match type “[_2]”, which is not valid.", {n, match});
            return std::nullopt;
        }
        std::string val = arg_text(args, "val" + n);
        if (!val.empty()) val = cleaned_value(val);
        const bool may_be_empty = match == EMPTY_VALUE_MATCH_TYPE && among(CAN_BE_EMPTY, part);
        if (val.empty() && !may_be_empty) {
            result.error("Rule [_2] (“[_1]”, [_3]) needs a value for the match type “[_4]”.",
                         {part, n, label_of(part), match});
            return std::nullopt;
        }
        if (const auto v = MATCH_TYPE_VALIDATORS.find(match); v != MATCH_TYPE_VALIDATORS.end() && !v->second(val)) {
            result.error("Rule [_2] (“[_1]”, [_3]) needs a whole number for the match type “[_4]”.",
                         {part, n, label_of(part), match});
            return std::nullopt;
        }
        rule["match"] = match;
        rule["val"] = val;
    } else if (!FILTER_NONMATCH_TERMS.count(part)) {
        result.error("Rule [_1] tests “[_2]”, which is not something a filter can test.", {n, part});
        return std::nullopt;
    }
    const std::string opt = arg_text(args, "opt" + n);
    if (!opt.empty()) {
        if (!among(FILTER_JOINS, opt)) {
            result.error("Rule [_1] is joined with “[_2]”, which is not valid.", {n, opt});
            return std::nullopt;
        }
        rule["opt"] = opt;
    }
    return rule;
}

// "/[^/.]+\.[^/]+/[^./][^/]*" somewhere in the text: a domain and a mail
// user below it.
bool looks_like_full_mail_path(std::string_view d) {
    for (std::size_t i = d.find('/'); i != std::string_view::npos; i = d.find('/', i + 1)) {
        std::size_t j = i + 1;
        const std::size_t name = j;
        while (j < d.size() && d[j] != '/' && d[j] != '.') ++j;
        if (j == name || j >= d.size() || d[j] != '.') continue;
        ++j;
        const std::size_t rest = j;
        while (j < d.size() && d[j] != '/') ++j;
        if (j == rest || j >= d.size()) continue;
        ++j;  // the '/'
        if (j < d.size() && d[j] != '.' && d[j] != '/') return true;
    }
    return false;
}

std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i <= path.size()) {
        const std::size_t s = std::min(path.find('/', i), path.size());
        if (s > i) out.push_back(path.substr(i, s - i));
        i = s + 1;
    }
    return out;
}

bool below(std::string_view path, std::string_view base) {
    return path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}

void refuse_subaddress(const std::string& account, Result& result) {
    result.error("A subaddress may not contain these characters: [_1].", {std::string(SHOWN_SUBADDRESS_CHARS)});
    result.data(json{{"account", account}});
}

// The stored form ("$home/...") of a save folder, or nothing after an error.
std::optional<std::string> save_destination(std::string dest, const std::string& account, Result& result) {
    const std::string home = homedir();
    if (dest == F::HOME_MARKER || dest.starts_with(std::string(F::HOME_MARKER) + "/"))
        dest = home + dest.substr(F::HOME_MARKER.size());
    if (dest.front() == '.') dest = "/" + dest;
    const bool under_home = !home.empty() && below(dest, home);
    if (!looks_like_full_mail_path(dest) && !under_home) {
        if (dest.starts_with("/."))
            dest.erase(0, 2);
        else if (dest.starts_with("/"))
            dest.erase(0, 1);
        dest = std::string(FOLDER_PREFIX) + dest;
    }
    // Anything but a path below the home directory is taken relative to the
    // account's mail base.
    if (!under_home) dest.erase(0, std::min(dest.find_first_not_of('/'), dest.size()));
    const std::string path = SafeDir::Fixup::maildirfixup(dest, account);

    const std::string maildir = home + "/" + std::string(Orvane::Email::Exists::MAIL_DIR);
    if (below(path, maildir)) {
        if (const auto info = F::get_subaddress_and_subuser_info_from_dest_path(path, maildir);
            info && info->subaddress &&
            !_is_dest_subaddress_valid(*info->subaddress, SafeDir::Fixup::mail_base(account))) {
            refuse_subaddress(account, result);
            return std::nullopt;
        }
        for (auto c : components(std::string_view(path).substr(home.size()))) {
            if (among(RESERVED_MAILDIR_NAMES, c)) {
                std::string names;
                for (auto r : RESERVED_MAILDIR_NAMES) names += (names.empty() ? "" : ", ") + std::string(r);
                result.error("A folder of a filter may not be named [_1].", {names});
                result.data(json{{"account", account}});
                return std::nullopt;
            }
        }
    }
    return std::string(F::HOME_MARKER) + path.substr(home.size());
}

bool check_deliver_destination(const std::string& dest, const std::string& account, Result& result) {
    if (!Validate::EmailRFC::is_valid(dest)) {
        result.error("“[_1]” is not a valid mail address.", {dest});
        return false;
    }
    const auto parsed = F::parse_subaddress_deliver_destination(dest);
    if (is_whole(account) && parsed.domain) {
        try {
            if (AcctUtils::DomainOwner::is_domain_owned_by(*parsed.domain, account_user())) {
                result.error("The account’s filter cannot deliver to “[_1]”: the account owns its domain.", {dest});
                return false;
            }
        } catch (const std::exception& e) {
            result.raw_error(Exception::get_string(e));
            return false;
        }
    }
    if (dest.find('+') != std::string::npos && parsed.subaddress &&
        !_is_dest_subaddress_valid(*parsed.subaddress, SafeDir::Fixup::mail_base(account))) {
        refuse_subaddress(account, result);
        return false;
    }
    return true;
}

std::optional<json> build_action(const Args& args, const std::string& n, const std::string& account,
                                 std::span<const std::string_view> allowed, Result& result) {
    std::string action = arg_text(args, "action" + n);
    std::string dest = arg_text(args, "dest" + n);
    if (action == DISCARD_ACTION || dest.empty()) {
        action = StringFunc::Trim::ws_trim(action);
        const auto ws = action.find_first_of(" \t\r\n\f\v");
        if (ws != std::string::npos) {
            dest = StringFunc::Trim::ws_trim(std::string_view(action).substr(ws));
            action.resize(ws);
        }
    }
    if (!among(allowed, action)) {
        result.error("Action [_1] (“[_2]”) is not available.", {n, action});
        return std::nullopt;
    }
    const bool intransitive = among(INTRANSITIVE_ACTIONS, action);
    if (intransitive) dest.clear();
    dest = cleaned_dest(dest);
    if (dest.empty() && !intransitive) {
        result.error("Action [_1] needs a destination.", {n});
        return std::nullopt;
    }
    if (action == "save" && dest != F::DISCARD_DESTINATION && dest != F::INBOX_NAME) {
        auto stored = save_destination(dest, account, result);
        if (!stored) return std::nullopt;
        dest = *stored;
    } else if (action == "deliver") {
        if (!check_deliver_destination(dest, account, result)) return std::nullopt;
    } else if (is_webmail() && dest.starts_with("/")) {
        dest = std::string(F::DISCARD_DESTINATION);
    }
    json a{{"action", action}};
    if (!dest.empty()) a["dest"] = dest;
    return a;
}

// Puts `filter` where the filters it replaces stood: the first position of
// those named `oldname`, else of those named `name`, else of unnamed ones;
// appended when none was there.
void place_filter(json& store, const std::string& oldname, const std::string& name, json filter) {
    std::vector<std::string> replaced;
    if (!oldname.empty()) replaced.push_back(oldname);
    replaced.push_back(name);
    replaced.emplace_back();  // unnamed filters go too
    std::optional<std::size_t> at;
    for (const std::string& n : replaced) {
        const auto removed = F::remove_filter_give_indices(store, n);  // highest first
        if (removed.empty()) continue;
        if (!at) {
            at = removed.back();
        } else {
            *at -= static_cast<std::size_t>(std::count_if(removed.begin(), removed.end(),
                                                          [&](std::size_t i) { return i < *at; }));
        }
    }
    json& list = store["filter"];
    if (at && *at < list.size())
        list.insert(list.begin() + static_cast<std::ptrdiff_t>(*at), std::move(filter));
    else
        list.push_back(std::move(filter));
}

std::string whole_or(const std::string& account) { return account.empty() ? account_user() : account; }

}  // namespace

// --- Whose store -----------------------------------------------------------------

std::string filter_store_account(const std::string& requested, bool demo_too) {
    std::string account = requested;
    if (is_webmail() || (demo_too && is_demo())) account = account_authuser();
    if (account == account_user()) account.clear();
    SafeDir::Fixup::mail_base(account);  // the whole account or one of its mail accounts, else throws
    return account;
}

bool filter_store_exists(const std::string& account) {
    const auto path = F::_fetchfilterstore(account);
    struct stat st {};
    return path && ::stat(Paths::resolve(*path).c_str(), &st) == 0;
}

LockedFilterStore::LockedFilterStore(std::string account, CachedDataStore store, json data)
    : account_(std::move(account)), store_(std::move(store)), data_(std::move(data)) {}

LockedFilterStore LockedFilterStore::open(const std::string& account) {
    F::convert_old_format_if_needed(account);
    const auto path = F::_fetchfilterstore(account);
    if (!path) throw Exception::InvalidParameter("The mail account “[_1]” does not exist.", {account});
    const std::string disk = Paths::resolve(*path);
    SafeDir::MK::safemkdir(disk.substr(0, disk.rfind('/')), 0755);
    auto store = CachedDataStore::loaddatastore(disk, true);
    if (!store || !store->is_locked())
        throw Exception::Generic("The system could not lock the filter store “[_1]”.", {*path});
    json data = F::_prepare_for_editing(store->data());
    return LockedFilterStore(account, std::move(*store), std::move(data));
}

bool LockedFilterStore::save_after_rebuild(Result& result, std::string& reason) {
    const F::StoreOutcome out = F::_store_exim_filter(account_, data_);
    for (const auto& w : out.warnings) result.raw_warning(w);
    if (out.status != 1) {
        reason = out.message;
        store_.abort();
        return false;
    }
    for (const auto& m : out.messages) result.raw_warning(m);
    data_["version"] = std::string(F::VERSION);
    store_.data(data_);
    if (!store_.save()) {
        reason = "The system could not save the filter store.";
        return false;
    }
    return true;
}

// --- The functions -----------------------------------------------------------------

bool list_filters(Args& args, Result& result) {
    const std::string account = filter_store_account(arg_text(args, "account"));
    const json store = F::get_filters(account);
    if (!store.is_object() || !store.contains("filter") || !store["filter"].is_array()) {
        result.error("The system could not read the filters.");
        return false;
    }
    result.data(store["filter"]);
    return true;
}

bool account_name(Args& args, Result& result) {
    const std::string account = is_webmail() ? account_authuser() : arg_text(args, "account");
    if (!account.empty())
        result.data(account);
    else
        result.data(Value::is_true(args.get("display")) ? std::string(WHOLE_ACCOUNT_LABEL) : std::string());
    return true;
}

bool get_filter(Args& args, Result& result) {
    const std::string account = filter_store_account(arg_text(args, "account"));
    const std::string name = Encoder::Tiny::safe_html_decode_str(arg_text(args, "filtername"));
    const json store = F::get_filters(account);
    const auto filter = F::_loadfilter(store, name);
    const std::size_t count = store["filter"].size();
    json out;
    out["filtername"] = filter ? name
                        : count == 0 ? std::string(DEFAULT_FILTER_NAME)
                                     : std::string(FILTER_NAME_PREFIX) + std::to_string(count + 1);
    const bool unescaped = filter && Value::is_true(filter->value("unescaped", json()));
    auto unescape = [&](const json& v) {
        std::string t = v.is_null() ? std::string() : Value::to_text(v);
        if (unescaped) return t;
        for (std::size_t p = t.find("\\\""); p != std::string::npos; p = t.find("\\\"", p + 1)) t.erase(p, 1);
        return t;
    };

    json rules = filter ? (*filter)["rules"] : json::array();
    if (rules.empty()) rules = json::array({json{{"number", 1}}});
    for (auto& r : rules)
        if (r.is_object() && r.contains("val")) r["val"] = unescape(r["val"]);

    json actions = filter ? (*filter)["actions"] : json::array();
    if (actions.empty()) actions = json::array({json{{"number", 1}}});
    const std::string home = homedir();
    const std::string base = SafeDir::Fixup::mail_base(account);
    for (auto& a : actions) {
        if (!a.is_object() || !a.contains("dest")) continue;
        std::string dest = unescape(a["dest"]);
        if (Value::to_text(a.value("action", json())) == "save" &&
            (dest.starts_with("/") || dest.starts_with(std::string(F::HOME_MARKER) + "/"))) {
            if (dest.starts_with(F::HOME_MARKER)) dest = home + dest.substr(F::HOME_MARKER.size());
            if (dest != F::DISCARD_DESTINATION) {
                try {
                    dest = SafeDir::Fixup::maildirfixup(dest, account).substr(base.size());
                } catch (const Exception::InvalidParameter&) {
                    // A folder outside the mail base (an old filter) is shown as it is.
                }
                const bool inbox = dest == "INBOX" || dest == "INBOX/";
                if (dest.empty() || dest == "/" || inbox) dest = std::string(F::INBOX_NAME);
            }
        }
        a["dest"] = dest;
    }
    out["rules"] = rules;
    out["actions"] = actions;
    result.data(out);
    return true;
}

bool store_filter(Args& args, Result& result) {
    IxHash::ModeGuard mode(FILTER_IXHASH_MODE);
    const std::string account = filter_store_account(arg_text(args, "account"), true);
    const auto allowed = allowed_actions();
    const std::string name = without_controls(arg_text(args, "filtername"));
    if (name.empty()) {
        result.error("Give the filter a name.");
        return false;
    }
    json rules = json::array();
    for (const auto& n : numbered(args, "part")) {
        auto rule = build_rule(args, n, result);
        if (!rule) return false;
        rules.push_back(std::move(*rule));
    }
    json actions = json::array();
    for (const auto& n : numbered(args, "action")) {
        auto action = build_action(args, n, account, allowed, result);
        if (!action) return false;
        actions.push_back(std::move(*action));
    }
    if (rules.empty()) {
        result.error("A filter needs at least one rule.");
        return false;
    }
    if (actions.empty()) {
        result.error("A filter needs at least one action.");
        return false;
    }

    auto store = LockedFilterStore::open(account);
    json filter{{"filtername", name}, {"enabled", 1}, {"unescaped", 1}, {"rules", rules}, {"actions", actions}};
    place_filter(store.data(), arg_text(args, "oldfiltername"), name, std::move(filter));
    std::string reason;
    if (!store.save_after_rebuild(result, reason)) {
        result.error("The system could not store the filter: [_1]", {reason});
        return false;
    }
    result.data(json{{"account", account}});
    return true;
}

bool reorder_filters(Args& args, Result& result) {
    IxHash::ModeGuard mode(FILTER_IXHASH_MODE);
    const std::string account = filter_store_account(arg_text(args, "mailbox"), true);
    const auto numbers = numbered(args, "filter");
    if (numbers.empty()) {
        result.error("Give the filters in their new order.");
        return false;
    }
    auto store = LockedFilterStore::open(account);
    json ordered = json::array();
    for (const auto& n : numbers) {
        const std::string name = arg_text(args, "filter" + n);
        auto f = F::deletefilter(store.data(), name);
        if (!f) {
            result.error("The filter “[_1]” does not exist.", {name});
            return false;
        }
        ordered.push_back(std::move(*f));
    }
    for (auto& f : store.filters()) ordered.push_back(std::move(f));
    store.filters() = std::move(ordered);
    std::string reason;
    if (!store.save_after_rebuild(result, reason)) {
        result.error("The system could not reorder the filters: [_1]", {reason});
        return false;
    }
    return true;
}

namespace {

// Runs `code` on the first filter named `name` of the account's store; when
// it succeeds, rebuilds the filter file and saves the store.
bool _update_filter_with_code(const std::string& account, const std::string& name,
                              const std::function<bool(json& filter)>& code, Result& result) {
    if (name.empty()) {
        result.error("Give the name of a filter.");
        return false;
    }
    auto store = LockedFilterStore::open(account);
    json* filter = nullptr;
    for (auto& f : store.filters())
        if (f.is_object() && Value::to_text(f.value("filtername", json())) == name) {
            filter = &f;
            break;
        }
    if (!filter) {
        result.error("The filter “[_1]” does not exist.", {name});
        return false;
    }
    std::string reason;
    if (!code(*filter) || !store.save_after_rebuild(result, reason)) {
        result.error("The system could not change the filter “[_1]”.", {name});
        if (!reason.empty()) result.raw_error(reason);
        return false;
    }
    return true;
}

bool _filter_change_status(Args& args, Result& result, bool enable) {
    args.add("enabled", enable ? 1 : 0);
    const std::string account = filter_store_account(arg_text(args, "account"));
    const std::string name = arg_text(args, "filtername");
    const bool ok = _update_filter_with_code(
        account, name,
        [enable](json& f) {
            f["enabled"] = enable ? 1 : 0;
            return true;
        },
        result);
    result.data(json{{enable ? "enabled" : "disabled", ok ? 1 : 0}, {"filtername", name}});
    return ok;
}

}  // namespace

bool enable_filter(Args& args, Result& result) { return _filter_change_status(args, result, true); }
bool disable_filter(Args& args, Result& result) { return _filter_change_status(args, result, false); }

bool delete_filter(Args& args, Result& result) {
    const std::string given = arg_text(args, "account");
    const std::string account = filter_store_account(given);
    const std::string name = arg_text(args, "filtername");
    auto store = LockedFilterStore::open(account);
    if (!F::deletefilter(store.data(), name)) {
        if (given.empty())
            result.error("The filter “[_1]” does not exist.", {name});
        else
            result.error("The filter “[_1]” of “[_2]” does not exist.", {name, given});
        return false;
    }
    std::string reason;
    if (!store.save_after_rebuild(result, reason)) {
        Debug::log_warn("The filter “" + name + "” of “" + whole_or(account) + "” was not deleted: " + reason);
        result.error("The system could not delete the filter.");
        return false;
    }
    if (given.empty())
        result.message("The filter “[_1]” was deleted.", {name});
    else
        result.message("The filter “[_1]” of “[_2]” was deleted.", {name, given});
    result.data(json{{"filtername", name}});
    return true;
}

bool count_filters(Args&, Result& result) {
    result.data(F::countfilters());
    return true;
}

void register_filter_functions() {
    auto entry = [](bool demo) {
        Requirements r;
        r.needs_role = Need::one(ROLE_MAIL);
        r.needs_feature = Need::one(FEATURE_FILTERS);
        r.allow_demo = demo;
        r.worker_node_type = NODE_TYPE_MAIL;
        return r;
    };
    register_function("list_filters", list_filters, entry(true));
    register_function("get_filter", get_filter, entry(true));
    register_function("count_filters", count_filters, entry(true));
    register_function("account_name", account_name);
    register_function("store_filter", store_filter, entry(true));
    register_function("reorder_filters", reorder_filters, entry(true));
    register_function("enable_filter", enable_filter, entry(false));
    register_function("disable_filter", disable_filter, entry(false));
    register_function("delete_filter", delete_filter, entry(false));
}

}  // namespace Orvane::API::Email

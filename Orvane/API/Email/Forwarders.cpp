// Forwarders and default addresses: the destinations of the addresses of
// the account's domains, kept by each domain's alias store.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Lists.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/API/Email/Routing.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/Email/Lists.hpp"
#include "Orvane/Mailman/Filesys.hpp"
#include "Orvane/Email/Normalize/EmailOrvane.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/PwCache/PwFile.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/SafeDir.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/StringFunc/UnquoteMeta.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Validate/EmailRFC.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

using StringFunc::Trim::ws_trim;

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

std::string lower(std::string_view s) { return StringFunc::Case::ToLower(s); }

// True (after putting the error) for a pipe command with a character of
// PIPE_FORBIDDEN.
bool refuse_pipe_characters(const std::string& command, Result& result) {
    if (command.find_first_of(PIPE_FORBIDDEN) == std::string::npos) return false;
    result.error("The pipe command contains characters that are not allowed.");
    return true;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// ^[\s"]*:(fail|defer|blackhole|include):
bool is_colon_command(std::string_view d) {
    std::size_t i = 0;
    while (i < d.size() && (std::isspace(static_cast<unsigned char>(d[i])) || d[i] == '"')) ++i;
    d.remove_prefix(i);
    for (std::string_view c : {":fail:", ":defer:", ":blackhole:", ":include:"})
        if (starts_with(d, c)) return true;
    return false;
}

// Every :fail: :defer: :blackhole: :include: removed.
std::string strip_colon_commands(std::string d) {
    for (std::string_view c : {":fail:", ":defer:", ":blackhole:", ":include:"}) {
        for (auto p = d.find(c); p != std::string::npos; p = d.find(c)) d.erase(p, c.size());
    }
    return d;
}

std::vector<std::string> split_any(std::string_view s, std::string_view seps) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        auto p = s.find_first_of(seps, start);
        out.push_back(ws_trim(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start)));
        if (p == std::string_view::npos) break;
        start = p + 1;
    }
    return out;
}

std::vector<std::string> split_words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
        std::size_t j = i;
        while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string join(const std::vector<std::string>& v, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i) out += sep;
        out += v[i];
    }
    return out;
}

bool is_system_user(const std::string& name) { return !name.empty() && PwCache::getpwnam(name).has_value(); }

// A destination in the alias file's form: pipes and colon commands with
// spaces, commas or quotes are one double-quoted item.
std::string stored_form(std::string d) {
    const bool special = starts_with(d, "|") || starts_with(d, ":");
    if (special && d.find_first_of(" \t,\"\\") != std::string::npos) {
        std::string q = "\"";
        for (char c : d) {
            if (c == '"' || c == '\\') q += '\\';
            q += c;
        }
        return q + "\"";
    }
    if (!special) {
        // Quotes and commas escaped, so one destination stays one item.
        std::string q;
        for (std::size_t i = 0; i < d.size(); ++i) {
            if ((d[i] == '"' || d[i] == ',') && (i == 0 || d[i - 1] != '\\')) q += '\\';
            q += d[i];
        }
        return q;
    }
    return d;
}

// A stored destination as the listing shows it: a quoted pipe or command
// without its quotes and escapes.
std::string shown_form(const std::string& d) {
    if (d.size() >= 2 && d.front() == '"' && d.back() == '"' && (d[1] == '|' || d[1] == ':'))
        return StringFunc::UnquoteMeta::unquotemeta(std::string_view(d).substr(1, d.size() - 2));
    return d;
}

RoutingHooks& routing_table() {
    static RoutingHooks h;
    return h;
}

// The two texts of the system's own list plumbing.
constexpr std::string_view LIST_PLUMBING[] = {"mailman", "/autorespond"};

bool has_plumbing_text(std::string_view d) {
    for (auto t : LIST_PLUMBING)
        if (d.find(t) != std::string_view::npos) return true;
    return false;
}

bool list_directory_exists(const std::string& name, const std::string& domain) {
    const auto& h = routing_hooks();
    if (h.list_directory_exists) return h.list_directory_exists(name, domain);
    try {
        return Mailman::Filesys::does_list_exist(name, domain).value_or(0) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

bool is_listed(std::string_view d) {
    // A quoted pipe or command is the system's own.
    if (d.size() >= 2 && d[0] == '"' && (d[1] == '|' || d[1] == ':')) return false;
    return true;
}

// (name, domain) of "<name>-admin@<domain>" (any case), else nothing.
std::optional<std::pair<std::string, std::string>> admin_list(std::string_view d) {
    auto at = d.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    std::string left = lower(d.substr(0, at));
    if (left.size() <= 6 || left.substr(left.size() - 6) != "-admin") return std::nullopt;
    return std::make_pair(left.substr(0, left.size() - 6), lower(d.substr(at + 1)));
}

}  // namespace

bool has_line_end(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos; }

bool refuse_line_ends(const Args& args, std::initializer_list<const char*> keys, Result& result) {
    for (const char* k : keys) {
        if (has_line_end(Value::to_text(args.get(k)))) {
            result.error("The “[_1]” argument cannot contain a line end or a NUL byte.", {k});
            return true;
        }
    }
    return false;
}

const RoutingHooks& routing_hooks() { return routing_table(); }
void set_routing_hooks(RoutingHooks h) { routing_table() = std::move(h); }
void reset_routing_hooks() { routing_table() = RoutingHooks{}; }

std::vector<std::string> _listlists() {
    const auto& h = routing_hooks();
    if (h.account_lists) return h.account_lists();
    try {
        return Orvane::Email::Lists::get_names();
    } catch (const std::exception&) {
        return {};
    }
}

// --- Pipes -------------------------------------------------------------------

bool _reject_pipe_request_from_team_user(const std::string& fwdopt, const std::string& pipefwd, Result& result) {
    const char* team = std::getenv("TEAM_USER");
    if (team == nullptr || !*team) return false;
    if (pipefwd.empty() && fwdopt != "pipe") return false;
    result.error("Team users may not pipe mail to programs.");
    return true;
}

bool _filestorage_is_on() {
    const auto& fn = Outside::get().filestorage_role_enabled;
    return fn && fn();
}

void _verify_filestorage_role_for_forwarder() {
    if (!_filestorage_is_on())
        throw Exception::Generic("Piping mail to a program needs the server’s file-storage role.\n");
}

PipeCommand _cleanup_pipefwd_dest(std::string_view raw) {
    std::string cmd = ws_trim(raw);
    if (!cmd.empty() && cmd.front() == '"') {
        cmd = ws_trim(StringFunc::Trim::trim(cmd, "\""));
    }
    cmd = StringFunc::UnquoteMeta::unquotemeta(cmd);
    {
        std::size_t i = 0;
        while (i < cmd.size() && cmd[i] == '|') ++i;
        if (i > 0) {
            while (i < cmd.size() && std::isspace(static_cast<unsigned char>(cmd[i]))) ++i;
            cmd.erase(0, i);
        }
    }
    auto words = split_words(cmd);
    if (!words.empty()) {
        std::string interp = words.front();
        for (std::string_view prefix : {"/usr/bin/", "/usr/local/bin/"})
            if (starts_with(interp, prefix)) interp = interp.substr(prefix.size());
        if ((interp == "php" || interp == "perl" || interp == "ruby") && words.size() > 1) {
            std::size_t i = 1;
            while (i < words.size() && words[i].front() == '-') ++i;
            if (i < words.size()) {
                std::string file = words[i];
                if (file.front() != '/') file = homedir() + "/" + file;
                std::error_code ec;
                if (std::filesystem::is_regular_file(Paths::resolve(file), ec))
                    cmd = join(std::vector<std::string>(words.begin() + static_cast<long>(i), words.end()), " ");
            }
        }
    }
    PipeCommand out;
    const std::string trimmed = ws_trim(cmd);
    auto sp = trimmed.find_first_of(" \t");
    out.program = trimmed.substr(0, sp);
    out.arguments = sp == std::string::npos ? "" : trimmed.substr(sp);
    if (!out.program.empty() && out.program.front() != '/') {
        auto slash = out.program.rfind('/');
        const std::string dir = slash == std::string::npos ? "" : out.program.substr(0, slash);
        const std::string name = slash == std::string::npos ? out.program : out.program.substr(slash + 1);
        out.program = SafeDir::safedir(dir, homedir()) + "/" + name;
    }
    out.command = out.program + out.arguments;
    return out;
}

// --- Building destinations -------------------------------------------------

BuiltForward _buildfwd(const std::string& fwdopt, const std::string& failmsgs, const std::string& pipefwd,
                       const std::string& fwdemail, const std::string& fwdsystem) {
    BuiltForward out;
    auto resolve = [&out](const std::string& value) {
        const std::string part = value.substr(0, value.find('|'));
        if (part.empty()) return;
        auto r = _resolveemails(part);
        out.errors.insert(out.errors.end(), r.errors.begin(), r.errors.end());
        if (r.text.empty()) return;
        for (auto& d : split_any(lower(r.text), ","))
            if (!d.empty()) out.destinations.push_back(d);
    };
    if (fwdopt == "blackhole") {
        out.destinations.emplace_back(":blackhole:");
    } else if (fwdopt == "fail") {
        out.destinations.push_back(":fail: " + ws_trim(failmsgs));
    } else if (fwdopt == "pipe") {
        _verify_filestorage_role_for_forwarder();
        auto p = _cleanup_pipefwd_dest(pipefwd);
        if (!p.program.empty()) out.destinations.push_back("|" + p.command);
    } else if (fwdopt == "system") {
        resolve(fwdsystem);
    } else if (fwdopt == "fwd") {
        resolve(fwdemail);
    }
    return out;
}

// --- Resolving addresses ---------------------------------------------------

AliasAddresses _resolve_alias_to_addys(const std::string& address, bool no_warning) {
    AliasAddresses out;
    if (!Validate::EmailRFC::is_valid(address)) {
        out.addresses.push_back(address);
        out.errors.push_back("“" + Encoder::Tiny::safe_html_encode_str(address) + "” is not a valid address.");
        return out;
    }
    const std::string domain = _getdomain(address);
    std::unique_ptr<Outside::AliasStore> store;
    try {
        store = Outside::get().open_aliases(domain, false);
    } catch (const std::exception&) {
        return out;
    }
    for (const auto& d : store->get_destinations(address)) {
        auto at = d.find('@');
        const bool addr = at != std::string::npos && at > 0 && d.find('@', at + 1) == std::string::npos &&
                          d.find('.', at + 1) != std::string::npos && d.find('.', at + 1) > at + 1;
        const bool word = !d.empty() && std::all_of(d.begin(), d.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
        });
        if (addr || word) out.addresses.push_back(d);
    }
    out.found = !out.addresses.empty();
    if (out.found && !no_warning) {
        out.errors.push_back("“" + Encoder::Tiny::safe_html_encode_str(address) + "” already forwards to “" +
                             Encoder::Tiny::safe_html_encode_str(join(out.addresses, ", ")) + "”.");
    }
    return out;
}

namespace {
// Cuts "-<suffix>" of the list manager's addresses before the '@'.
std::string without_list_suffix(const std::string& address) {
    auto at = address.find('@');
    if (at == std::string::npos) return address;
    std::string local = address.substr(0, at);
    for (const char* s : LIST_SUFFIXES) {
        const std::string tail = std::string("-") + s;
        if (local.size() > tail.size() && local.compare(local.size() - tail.size(), tail.size(), tail) == 0)
            return local.substr(0, local.size() - tail.size()) + address.substr(at);
    }
    return address;
}
// Whether the helper says the account owns `domain`. Unanswered, the
// account's own list of domains decides.
bool domain_is_the_accounts(const std::string& domain) {
    try {
        return Value::is_true(admin_call(Ops::OWNS_DOMAIN, {domain}));
    } catch (const std::exception& e) {
        Debug::log_info("The mail helper did not say who owns “" + domain + "”: " + Exception::get_string(e));
        return is_account_domain(domain);
    }
}
// The default destination as a reader sees it: the caller may hold the
// domain's lock, so a missing one is not stored here.
std::string default_destination_unlocked(const std::string& domain) {
    try {
        if (auto d = Outside::get().open_aliases(domain, false)->get_default_destination()) return *d;
    } catch (const std::exception&) {
    }
    return account_user();
}
}  // namespace

Resolved _resolveemails(std::string_view input) {
    Resolved out;
    const std::string all = ws_trim(input);
    if (all.empty()) {
        out.text = account_user();
        return out;
    }
    std::vector<std::string> good;
    for (auto& item : split_any(all, ",;")) {
        if (item.empty()) continue;
        const bool ok = item.find('@') != std::string::npos
                            ? Validate::EmailRFC::is_valid(item)
                            : Validate::EmailLocalPart::is_valid(item.substr(0, item.find('+')));
        if (ok) {
            good.push_back(item);
        } else {
            out.errors.push_back("“" + Encoder::Tiny::safe_html_encode_str(item) +
                                 "” is not a valid address or user name.");
        }
    }
    if (good.empty()) return out;
    std::set<std::string> results;
    for (const auto& item : good) {
        auto at = item.find('@');
        const std::string local = item.substr(0, at);
        const std::string plain_local = local.substr(0, local.find('+'));
        if (at != std::string::npos) {
            const std::string domain = lower(item.substr(at + 1));
            const std::string plain = plain_local + "@" + domain;
            if (!domain_is_the_accounts(domain)) {
                results.insert(item);
                continue;
            }
            const std::string pw = Orvane::Email::Files::passwd_file_under(homedir(), domain);
            bool exists = !PwCache::PwFile::get_line_from_pwfile(pw, lower(plain_local), 1).empty();
            if (!exists) exists = _resolve_alias_to_addys(plain, true).found;
            if (!exists) {
                const std::string list = lower(without_list_suffix(plain));
                for (const auto& l : _listlists())
                    if (lower(l) == list) exists = true;
            }
            if (exists) {
                results.insert(item);
            } else {
                out.errors.push_back("“" + Encoder::Tiny::safe_html_encode_str(item) +
                                     "” does not exist; the domain’s default address is used instead.");
                results.insert(default_destination_unlocked(domain));
            }
        } else if (is_system_user(plain_local)) {
            results.insert(local);
        } else {
            out.errors.push_back("There is no user “" + Encoder::Tiny::safe_html_encode_str(item) +
                                 "”; the default address is used instead.");
            results.insert(default_destination_unlocked(main_domain()));
        }
    }
    out.text = join(std::vector<std::string>(results.begin(), results.end()), ",");
    return out;
}

// --- Default address -------------------------------------------------------

std::string _defaultaddress(const std::string& domain) {
    {
        auto store = _get_mailconfig(domain, false);
        if (auto d = store->get_default_destination()) return *d;
    }
    auto store = _get_mailconfig(domain, true);
    if (auto d = store->get_default_destination()) {
        store->close();
        return *d;
    }
    store->set_default_destination(account_user());
    store->save();
    return account_user();
}

// --- The calls -------------------------------------------------------------

bool add_forwarder(Args& args, Result& result) {
    std::string fwdopt = text(args, "fwdopt");
    const std::string pipefwd = text(args, "pipefwd");
    if (_reject_pipe_request_from_team_user(fwdopt, pipefwd, result)) return false;
    if (refuse_line_ends(args, {"email", "domain", "fwdopt", "fwdemail", "fwdsystem", "pipefwd", "failmsgs"},
                         result))
        return false;
    if (!quota_allows_change(result)) return false;
    if (!pipefwd.empty()) {
        _verify_filestorage_role_for_forwarder();
        if (refuse_pipe_characters(pipefwd, result)) return false;
    }
    std::string email = text(args, "email");
    std::string domain = text(args, "domain");
    if (is_webmail()) {
        email = account_authuser();
        domain = _getdomain(email);
        if (fwdopt == "pipe" || fwdopt == "blackhole" || fwdopt == "fail") {
            result.error("The “[_1]” option is not available in webmail.", {fwdopt});
            return false;
        }
        if (domain.empty()) {
            result.error("You must specify a domain.");
            return false;
        }
    }
    if (domain.empty()) domain = Value::to_text(ovdata().value("DOMAIN", json()));
    auto store = _get_mailconfig(domain, true);
    domain = store->domain();
    if (email.find('@') == std::string::npos) email += "@" + domain;
    if (lower(_getdomain(email)) != domain) {
        result.error("The address “[_1]” is not in the domain “[_2]”.", {email, domain});
        return false;
    }
    if (!Validate::EmailLocalPart::is_valid(email) && !Validate::EmailOrvane::is_valid(email)) {
        result.error("“[_1]” is not a valid address.", {email});
        return false;
    }
    email = Orvane::Email::Normalize::EmailOrvane::normalize(email);

    auto built = _buildfwd(fwdopt, text(args, "failmsgs"), pipefwd, text(args, "fwdemail"), text(args, "fwdsystem"));
    if (!built.errors.empty()) {
        for (auto& e : built.errors) result.raw_error(e);
        return false;
    }
    const bool new_is_command = fwdopt == "fail" || fwdopt == "blackhole";
    if (new_is_command) {
        store->remove_alias(email);
    } else {
        for (const auto& d : store->get_destinations(email))
            if (is_colon_command(d)) store->remove(email, d);
    }

    json records = json::array();
    for (std::string d : built.destinations) {
        if (is_webmail()) {
            d.erase(std::remove(d.begin(), d.end(), '|'), d.end());
            d = strip_colon_commands(d);
        }
        d = ws_trim(d);
        if (d.empty()) continue;
        const bool bare = d.find('@') == std::string::npos && d.find('|') == std::string::npos &&
                          d.front() != '/' && d.front() != ':';
        if (bare && !is_system_user(d)) d += "@" + domain;
        if (d.front() != '|' && d.front() != ':' && d.front() != '/') {
            d = ws_trim(d);
            // One pair of enclosing quotes goes.
            if (d.size() >= 2 && (d.front() == '"' || d.front() == '\'') && (d.back() == '"' || d.back() == '\''))
                d = ws_trim(d.substr(1, d.size() - 2));
        }
        if (lower(d) == lower(email)) continue;
        if (is_colon_command(d)) {
            store->remove_alias(email);
            store->add(email, stored_form(d));
            records = json::array({{{"domain", domain}, {"email", email}, {"forward", d}}});
            break;
        }
        records.push_back({{"domain", domain}, {"email", email}, {"forward", d}});
        store->add(email, stored_form(d));
    }
    if (!records.empty()) {
        store->save();
    } else {
        store->close();
    }
    result.data(records);
    return true;
}

bool delete_forwarder(Args& args, Result& result) {
    if (refuse_line_ends(args, {"address", "forwarder"}, result)) return false;
    if (!quota_allows_change(result)) return false;
    std::string address = is_webmail() ? account_authuser() : text(args, "address");
    std::string forwarder = ws_trim(text(args, "forwarder"));
    std::string domain = _getdomain(address);
    if (domain.empty() || address == account_user()) domain = main_domain();
    domain = Validate::Domain::Normalize::normalize(domain);
    auto store = _get_mailconfig(domain, true);
    // The stored forms the destination may have.
    std::vector<std::string> candidates = {forwarder, stored_form(forwarder)};
    if (!Validate::EmailRFC::is_valid(forwarder) && !Validate::EmailLocalPart::is_valid(forwarder)) {
        std::string q = "\"";
        for (std::size_t i = 0; i < forwarder.size(); ++i) {
            if ((forwarder[i] == '"' || forwarder[i] == ',') && (i == 0 || forwarder[i - 1] != '\\')) q += '\\';
            q += forwarder[i];
        }
        candidates.push_back(q + "\"");
    }
    bool removed = false;
    for (const auto& c : candidates)
        if (!removed && store->remove(address, c)) removed = true;
    if (!removed) {
        store->close();
        Debug::log_info("The destination “" + forwarder + "” of “" + address + "” could not be removed.");
        result.error("The system could not remove the destination “[_1]” of “[_2]” in “[_3]”.",
                     {forwarder, address, domain});
        return false;
    }
    store->save();
    return true;
}

std::map<std::string, std::set<std::string>> _listforwards() {
    std::map<std::string, std::set<std::string>> out;
    const std::string only = is_webmail() ? account_authuser() : "";
    for (const auto& domain : account_domains()) {
        if (starts_with(domain, "*")) continue;
        if (!Validate::Domain::Tiny::validdomainname(domain, true)) {
            Debug::log_info("Skipping the invalid domain “" + domain + "” of “" + account_user() + "”.");
            continue;
        }
        std::unique_ptr<Outside::AliasStore> store;
        try {
            store = Outside::get().open_aliases(domain, false);
        } catch (const std::exception& e) {
            Debug::log_info(std::string("The forwarders of “") + domain + "” cannot be read: " + e.what());
            continue;
        }
        for (const auto& address : store->get_aliases()) {
            if (!only.empty() && address != only) continue;
            if (address == CATCH_ALL) continue;
            for (const auto& d : store->get_destinations(address)) {
                bool record = is_listed(d) && !admin_list(d) && !has_plumbing_text(d);
                if (!record) {
                    const std::string la = lower(address);
                    if (starts_with(la, "owner-") && la.find('@') != std::string::npos) {
                        const std::string list = la.substr(6);
                        const auto at = list.find('@');
                        if (!list_directory_exists(list.substr(0, at), list.substr(at + 1))) record = true;
                    }
                    if (auto adm = admin_list(d); adm && !list_directory_exists(adm->first, adm->second))
                        record = true;
                }
                if (record) out[address].insert(shown_form(d));
            }
        }
    }
    return out;
}

long _countforwards() { return Outside::get().count_forwarders(); }

bool list_forwarders(Args& args, Result& result) {
    const auto regex = regex_argument(args, result);
    if (!regex.ok) return false;
    std::string domain = Validate::Domain::Normalize::normalize(text(args, "domain"));
    json records = json::array();
    for (const auto& [address, dests] : _listforwards()) {
        if (!domain.empty() && lower(_getdomain(address)) != domain) continue;
        if (is_webmail() && address != account_authuser()) continue;
        if (address == CATCH_ALL) continue;
        const bool address_matches = regex.matches(address);
        for (const auto& d : dests) {
            if (!address_matches && !regex.matches(d)) continue;
            if (has_plumbing_text(d)) continue;
            records.push_back({{"dest", address},
                               {"html_dest", Encoder::Tiny::safe_html_encode_str(address)},
                               {"uri_dest", Encoder::URI::uri_encode_str(address)},
                               {"forward", d},
                               {"html_forward", Encoder::Tiny::safe_html_encode_str(d)},
                               {"uri_forward", Encoder::URI::uri_encode_str(d)}});
        }
    }
    result.data(records);
    return true;
}

bool list_forwarders_backups(Args&, Result& result) {
    json records = json::array();
    for (const auto& domain : account_domains()) {
        if (starts_with(domain, "*")) continue;
        const auto& has = Outside::get().aliases_domain_has_entry;
        if (has && has(domain)) records.push_back({{"domain", domain}});
    }
    result.data(records);
    return true;
}

bool count_forwarders(Args&, Result& result) {
    result.data(_countforwards());
    return true;
}

// --- Default addresses -----------------------------------------------------

bool list_default_address(Args& args, Result& result) {
    const std::string only = Validate::Domain::Normalize::normalize(text(args, "domain"));
    json records = json::array();
    for (const auto& domain : account_domains()) {
        if (!only.empty() && domain != only) continue;
        records.push_back({{"domain", domain}, {"defaultaddress", _defaultaddress(domain)}});
    }
    result.data(records);
    return true;
}

bool set_default_address(Args& args, Result& result) {
    const std::string fwdopt = text(args, "fwdopt");
    const std::string pipefwd = text(args, "pipefwd");
    if (_reject_pipe_request_from_team_user(fwdopt, pipefwd, result)) return false;
    if (refuse_line_ends(args, {"domain", "fwdopt", "fwdemail", "pipefwd", "failmsgs"}, result)) return false;
    std::string domain = text(args, "domain");
    if (domain.empty()) domain = main_domain();
    domain = Validate::Domain::Normalize::normalize(domain);
    if (!Validate::Domain::Tiny::validdomainname(domain, true)) {
        result.error("“[_1]” is not a valid domain name.", {domain});
        return false;
    }
    if (!quota_allows_change(result)) return false;
    if (refuse_pipe_characters(pipefwd, result)) return false;
    auto built = _buildfwd(fwdopt, text(args, "failmsgs"), pipefwd, text(args, "fwdemail"), account_user());
    for (auto& e : built.errors) result.raw_message(e);
    const std::string dest = join(built.destinations, ",");
    if (dest.empty()) {
        result.error("No destination was given for the default address.");
        return false;
    }
    auto store = _get_mailconfig(domain, true);
    std::vector<std::string> stored;
    for (const auto& d : built.destinations) stored.push_back(stored_form(d));
    store->set_default_destination(join(stored, ", "));
    store->save();
    result.data(json::array({{{"domain", store->domain()}, {"dest", dest}}}));
    return true;
}

}  // namespace Orvane::API::Email

#include "platform/Orvane/DnsUtils/ZoneFile.hpp"

#include <cctype>

#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "platform/Orvane/DnsUtils/AskDnsAdmin.hpp"

namespace Orvane::DnsUtils::ZoneFile {
namespace {

constexpr std::uint32_t FIRST_DATE_SERIAL = 1970010100;

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool is_class(std::string_view t) {
    const std::string u = upper(t);
    return u == "IN" || u == "CH" || u == "HS" || u == "CS";
}

// 3600, 1h, 1w2d: a TTL.
bool is_ttl(std::string_view t) {
    if (t.empty() || !std::isdigit(static_cast<unsigned char>(t[0]))) return false;
    for (char c : t)
        if (!std::isdigit(static_cast<unsigned char>(c)) && std::string_view("smhdwSMHDW").find(c) == std::string_view::npos)
            return false;
    return true;
}

std::string absolute_name(std::string_view name, const std::string& origin) {
    if (name == "@") return origin;
    if (!name.empty() && name.back() == '.') return canonical_name(name);
    const std::string relative = canonical_name(name);
    return origin.empty() ? relative : relative + "." + origin;
}

std::optional<std::uint64_t> digits(std::string_view s) {
    if (s.empty() || s.size() > 10) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

[[noreturn]] void unreadable(const std::string& origin, int line, const std::string& why) {
    throw Exception::Error::raw<Exception::Generic>("The zone “" + origin + "” cannot be read at line " + std::to_string(line) + ": " +
                                  why);
}

}  // namespace

std::string zone_path(std::string_view domain) {
    return Paths::resolve(std::string(AskDnsAdmin::ZONE_DIR) + "/" + std::string(domain) + ".db");
}

std::string canonical_name(std::string_view name) {
    std::string out(name);
    if (!out.empty() && out.back() == '.') out.pop_back();
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Record::absolute(std::string_view name) const { return absolute_name(name, origin); }

std::optional<int> Record::mx_priority() const {
    if (type != "MX" || rdata.size() < 2) return std::nullopt;
    auto n = digits(rdata[0]);
    if (!n || *n > 65535) return std::nullopt;
    return static_cast<int>(*n);
}

std::string Record::mx_exchanger() const { return type == "MX" && rdata.size() >= 2 ? absolute(rdata[1]) : ""; }

Zone::Zone(std::string text, std::string_view origin) : text_(std::move(text)), origin_(canonical_name(origin)) {
    parse();
}

std::vector<Zone::Entry> Zone::scan() const {
    std::vector<Entry> out;
    const std::string& t = text_;
    std::size_t i = 0;
    int line = 1;
    while (i < t.size()) {
        Entry e;
        e.begin = i;
        e.line = line;
        e.leading_space = is_blank(t[i]);
        int depth = 0;
        bool done = false;
        while (i < t.size() && !done) {
            const char c = t[i];
            if (c == '\n') {
                ++line;
                ++i;
                done = depth == 0;
            } else if (is_blank(c)) {
                ++i;
            } else if (c == ';') {
                while (i < t.size() && t[i] != '\n') ++i;
            } else if (c == '(') {
                ++depth;
                ++i;
            } else if (c == ')') {
                if (--depth < 0) unreadable(origin_, line, "a “)” without its “(”.");
                ++i;
            } else if (c == '"') {
                Token tok{"", i};
                for (++i; i < t.size() && t[i] != '"'; ++i) {
                    if (t[i] == '\\' && i + 1 < t.size()) ++i;
                    if (t[i] == '\n') unreadable(origin_, line, "a quoted text runs past the end of its line.");
                }
                if (i >= t.size()) unreadable(origin_, line, "a quoted text has no end.");
                ++i;
                tok.text = t.substr(tok.offset, i - tok.offset);
                e.tokens.push_back(std::move(tok));
            } else {
                Token tok{"", i};
                while (i < t.size() && !is_blank(t[i]) && t[i] != '\n' && t[i] != ';' && t[i] != '(' &&
                       t[i] != ')' && t[i] != '"') {
                    if (t[i] == '\\' && i + 1 < t.size() && t[i + 1] != '\n') ++i;
                    ++i;
                }
                tok.text = t.substr(tok.offset, i - tok.offset);
                e.tokens.push_back(std::move(tok));
            }
        }
        if (depth > 0) unreadable(origin_, e.line, "a “(” without its “)”.");
        e.end = i;
        e.last_line = t[i - 1] == '\n' ? line - 1 : line;
        if (!e.tokens.empty()) out.push_back(std::move(e));
    }
    return out;
}

void Zone::parse() {
    records_.clear();
    entries_.clear();
    std::string origin = origin_;
    std::optional<std::string> previous_owner;
    for (auto& e : scan()) {
        const auto& tok = e.tokens;
        if (!e.leading_space && tok[0].text.front() == '$') {
            const std::string directive = upper(tok[0].text);
            if (directive == "$ORIGIN" && tok.size() >= 2) {
                origin = absolute_name(tok[1].text, origin);
            } else if (directive != "$TTL") {
                unreadable(origin_, e.line, "the directive “" + tok[0].text + "” is not supported.");
            }
            continue;
        }
        Record r;
        r.origin = origin;
        r.line = e.line;
        r.last_line = e.last_line;
        std::size_t k = 0;
        if (e.leading_space) {
            if (!previous_owner) unreadable(origin_, e.line, "the first record names no owner.");
            r.owner = *previous_owner;
        } else {
            r.owner = absolute_name(tok[0].text, origin);
            r.owner_given = true;
            k = 1;
        }
        while (k < tok.size() && (is_class(tok[k].text) || is_ttl(tok[k].text))) ++k;
        if (k >= tok.size()) unreadable(origin_, e.line, "the record has no type.");
        r.type = upper(tok[k].text);
        for (++k; k < tok.size(); ++k) r.rdata.push_back(tok[k].text);
        previous_owner = r.owner;
        records_.push_back(std::move(r));
        entries_.push_back(std::move(e));
    }
}

std::vector<const Record*> Zone::records_of(std::string_view owner) const {
    const std::string name = canonical_name(owner);
    std::vector<const Record*> out;
    for (const auto& r : records_)
        if (r.owner == name) out.push_back(&r);
    return out;
}

std::vector<const Record*> Zone::mx_records() const {
    std::vector<const Record*> out;
    for (const Record* r : records_of(origin_))
        if (r->type == "MX") out.push_back(r);
    return out;
}

const Record* Zone::find_mx(int priority, std::string_view exchanger) const {
    const std::string name = canonical_name(exchanger);
    for (const Record* r : mx_records())
        if (r->mx_priority() == priority && r->mx_exchanger() == name) return r;
    return nullptr;
}

std::size_t Zone::entry_index(const Record* r) const { return static_cast<std::size_t>(r - records_.data()); }

void Zone::replace(std::size_t offset, std::size_t length, std::string_view with) {
    text_.replace(offset, length, with);
}

bool Zone::add_mx(int priority, std::string_view exchanger) {
    if (find_mx(priority, exchanger)) return false;
    std::size_t at = text_.size();
    const auto mx = mx_records();
    if (!mx.empty()) {
        at = entries_[entry_index(mx.back())].end;
    } else {
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (records_[i].type == "SOA") {
                at = entries_[i].end;
                break;
            }
    }
    std::string line = origin_ + ".\tIN\tMX\t" + std::to_string(priority) + "\t" + canonical_name(exchanger) + ".\n";
    if (at > 0 && text_[at - 1] != '\n') line.insert(0, "\n");
    replace(at, 0, line);
    parse();
    return true;
}

bool Zone::change_mx(int old_priority, std::string_view old_exchanger, int priority, std::string_view exchanger) {
    const Record* r = find_mx(old_priority, old_exchanger);
    if (!r) return false;
    const Record* target = find_mx(priority, exchanger);
    if (target && target != r) return false;
    const Entry& e = entries_[entry_index(r)];
    const Token& first = e.tokens[e.tokens.size() - r->rdata.size()];
    const Token& second = e.tokens[e.tokens.size() - r->rdata.size() + 1];
    replace(first.offset, second.offset + second.text.size() - first.offset,
            std::to_string(priority) + "\t" + canonical_name(exchanger) + ".");
    parse();
    return true;
}

bool Zone::remove_mx(int priority, std::string_view exchanger) {
    const Record* r = find_mx(priority, exchanger);
    if (!r) return false;
    const std::size_t i = entry_index(r);
    const Entry e = entries_[i];
    // A following record that took its owner from this one keeps it.
    if (r->owner_given && i + 1 < records_.size() && !records_[i + 1].owner_given)
        replace(entries_[i + 1].begin, 0, r->owner + ".");
    replace(e.begin, e.end - e.begin, "");
    parse();
    return true;
}

std::optional<std::uint32_t> Zone::serial() const {
    for (const auto& r : records_) {
        if (r.type != "SOA") continue;
        if (r.rdata.size() < 3) return std::nullopt;
        auto n = digits(r.rdata[2]);
        if (!n || *n > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<std::uint32_t>(*n);
    }
    return std::nullopt;
}

std::uint32_t Zone::raise_serial(std::time_t now) {
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Record& r = records_[i];
        if (r.type != "SOA") continue;
        const auto old = serial();
        if (!old) unreadable(origin_, r.line, "the SOA record has no serial.");
        std::tm tm{};
        ::gmtime_r(&now, &tm);
        const std::uint32_t today = static_cast<std::uint32_t>(((tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 +
                                                                tm.tm_mday)) * 100u;
        const std::uint32_t next = *old >= FIRST_DATE_SERIAL && *old < today ? today : *old + 1u;
        const Entry& e = entries_[i];
        const Token& t = e.tokens[e.tokens.size() - r.rdata.size() + 2];
        replace(t.offset, t.text.size(), std::to_string(next));
        parse();
        return next;
    }
    throw Exception::Error::raw<Exception::Generic>("The zone “" + origin_ + "” has no SOA record.");
}

}  // namespace Orvane::DnsUtils::ZoneFile

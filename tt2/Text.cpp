/*
 * Converts, measures, searches and escapes UTF-8 text and turns text into numbers. Character work
 * rests on next_char, which decodes one code point and moves a byte position, so positions and
 * match offsets are in bytes while lengths and widths are in characters. Numbers travel as Num, an
 * integer where possible and a double otherwise. Replacing and splitting by pattern both go
 * through Regex::find, whose compiled patterns come from a per-thread cache when obtained through
 * regex(). Apart from that cache, the only lasting state is a PCRE2 match context and an entity
 * name table, each built on first use.
 */
#include "tt2/detail/Text.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "tt2/detail/Entities.hpp"

namespace tt2::detail {

// ---------------------------------------------------------------- numbers

std::int64_t clamp_to_int(double d) {
    if (std::isnan(d)) return 0;
    // Casting an out-of-range double to an integer is undefined, so both ends are tested first.
    // The literal is 2^63, because the largest int64 has no exact double.
    if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

namespace {
bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Only s is folded, so word must be given in lower case.
bool starts_nocase(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != word[i]) return false;
    return true;
}
}  // namespace

// Reads the longest numeric prefix after leading white space and ignores what follows, so "12abc"
// gives 12. The result is an integer unless there are fraction digits, an exponent or an overflow.
Num parse_number(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && ascii_space(s[i])) ++i;
    std::size_t start = i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::string_view rest = s.substr(i);
    if (starts_nocase(rest, "inf")) return Num{false, 0, neg ? -HUGE_VAL : HUGE_VAL};
    if (starts_nocase(rest, "nan")) return Num{false, 0, std::nan("")};
    std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    std::size_t int_end = i;
    bool real = false;
    if (i < s.size() && s[i] == '.') {
        std::size_t j = i + 1;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
        // A dot counts only with a digit on at least one side. "5." consumes the dot yet stays an
        // integer, ".5" is real, and a lone "." is left unread, which the no-digits test then
        // catches.
        if (j > i + 1 || int_end > digits) {
            real = j > i + 1;
            i = j;
        }
    }
    if (i == digits) return Num{};  // no digits at all
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        // The exponent is taken only if a digit follows, so "3em" reads as 3 and "2e3" as a real
        // 2000.
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
            real = true;
        }
    }
    if (!real) {
        std::int64_t v = 0;
        bool overflow = false;
        for (std::size_t k = digits; k < int_end; ++k) {
            int d = s[k] - '0';
            // Tests before multiplying, since signed overflow is undefined. For
            // "9223372036854775808" the last digit is 8 and (max - 8) / 10 is 922337203685477579,
            // less than the v of 922337203685477580, so the number falls through to strtod.
            if (v > (std::numeric_limits<std::int64_t>::max() - d) / 10) {
                overflow = true;
                break;
            }
            v = v * 10 + d;
        }
        if (!overflow) return Num{true, neg ? -v : v, 0};
    }
    // strtod needs a terminated string, which a view does not promise. The copy begins at start
    // and so includes the sign.
    std::string tmp(s.substr(start, i - start));
    return Num{false, 0, std::strtod(tmp.c_str(), nullptr)};
}

Num numeric(const Value& v) {
    switch (v.type()) {
        case Value::Type::Int: return Num{true, *v.integer(), 0};
        case Value::Type::Real: {
            double d = v.number();
            // Whole reals become integers, so 3.0 turns into 3. NaN fails the trunc comparison and
            // infinity fails the size test; 9.2e18 lies just under 2^63, which keeps the cast in
            // range.
            if (d == std::trunc(d) && std::fabs(d) < 9.2e18) return Num{true, static_cast<std::int64_t>(d), 0};
            return Num{false, 0, d};
        }
        case Value::Type::Text: {
            // The same narrowing applies to text: "1e3" parses as a real and comes out as the
            // integer 1000.
            Num n = parse_number(*v.text_ptr());
            if (!n.is_int && n.d == std::trunc(n.d) && std::fabs(n.d) < 9.2e18)
                return Num{true, static_cast<std::int64_t>(n.d), 0};
            return n;
        }
        default: return Num{};
    }
}

Value num_value(const Num& n) { return n.is_int ? Value(n.i) : Value(n.d); }

// ---------------------------------------------------------------- UTF-8

char32_t next_char(std::string_view s, std::size_t& pos) {
    // The caller must ensure pos < s.size(). A malformed or cut-off sequence yields its first byte
    // as the code point and advances by one, so loops over bad input still move forward.
    auto b = static_cast<unsigned char>(s[pos]);
    if (b < 0x80) {
        ++pos;
        return b;
    }
    // Bytes 0x80 to 0xC1 cannot start a sequence and get length 0, as does nothing below 0x80,
    // which has already returned.
    int len = b >= 0xF0 && b < 0xF5 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (len == 0 || pos + len > s.size()) {
        ++pos;
        return b;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four. For C3 A9 this gives 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t c = b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        auto cb = static_cast<unsigned char>(s[pos + k]);
        if ((cb & 0xC0) != 0x80) {
            ++pos;
            return b;
        }
        c = (c << 6) | (cb & 0x3F);
    }
    pos += len;
    return c;
}

// Picks the shortest form by range and puts six bits in each trailing byte. U+20AC becomes E2 82
// AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Steps with next_char, so each byte that does not decode counts as one character.
std::size_t char_length(std::string_view s) {
    std::size_t n = 0, pos = 0;
    while (pos < s.size()) {
        next_char(s, pos);
        ++n;
    }
    return n;
}

// Turns a character count into a byte offset and stops at the end of s if n is too large. In
// "aéb", n = 2 gives 3.
std::size_t byte_offset(std::string_view s, std::size_t n) {
    std::size_t pos = 0;
    while (n > 0 && pos < s.size()) {
        next_char(s, pos);
        --n;
    }
    return pos;
}

// ---------------------------------------------------------------- case

namespace {
bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::u16string to_u16(std::string_view s) {
    std::u16string out;
    for (std::size_t pos = 0; pos < s.size();) {
        char32_t c = next_char(s, pos);
        // Code points beyond the 16-bit range need a surrogate pair. U+1F600 less 0x10000 is
        // 0xF600, which splits into D83D and DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

std::string from_u16(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // Units are joined only when a high surrogate is directly followed by a low one; the index
        // then skips the second unit. An unpaired unit is encoded by itself.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

enum class CaseOp { Upper, Lower, Title };

std::string icu_case(std::string_view s, CaseOp op) {
    std::u16string src = to_u16(s);
    // Case mapping can lengthen text, as when ß becomes SS, so the buffer has three units for each
    // input unit and a few spare.
    std::u16string dst(src.size() * 3 + 4, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    auto* d = reinterpret_cast<UChar*>(dst.data());
    auto* in = reinterpret_cast<const UChar*>(src.data());
    auto cap = static_cast<int32_t>(dst.size());
    auto len = static_cast<int32_t>(src.size());
    // The empty locale name selects ICU's root rules, so the result does not vary with the host's
    // language settings.
    int32_t n = op == CaseOp::Upper   ? u_strToUpper(d, cap, in, len, "", &err)
                : op == CaseOp::Lower ? u_strToLower(d, cap, in, len, "", &err)
                                      : u_strToTitle(d, cap, in, len, nullptr, "", &err);
    // Failure returns the input unchanged instead of throwing. A too-small buffer is also reported
    // as a failure, so n never exceeds the buffer below.
    if (U_FAILURE(err)) return std::string(s);
    dst.resize(static_cast<std::size_t>(n));
    return from_u16(dst);
}
}  // namespace

std::string to_upper(std::string_view s) {
    // ICU is used only when some byte is outside ASCII; plain ASCII, including empty text, takes
    // the cheap loop.
    if (!is_ascii(s)) return icu_case(s, CaseOp::Upper);
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
}

std::string to_lower(std::string_view s) {
    if (!is_ascii(s)) return icu_case(s, CaseOp::Lower);
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

std::string upper_first(std::string_view s) {
    if (s.empty()) return {};
    std::size_t pos = 0;
    next_char(s, pos);
    std::string_view first = s.substr(0, pos);
    // Title case is not always upper case: ǆ becomes ǅ here, where to_upper would give Ǆ. For
    // ASCII the two agree, so the ICU call is avoided.
    std::string head = is_ascii(first) ? to_upper(first) : icu_case(first, CaseOp::Title);
    return head.append(s.substr(pos));
}

std::string lower_first(std::string_view s) {
    if (s.empty()) return {};
    std::size_t pos = 0;
    next_char(s, pos);
    return to_lower(s.substr(0, pos)).append(s.substr(pos));
}

// ---------------------------------------------------------------- space

bool is_space(char32_t c) {
    // Includes the no-break space and the Unicode line separators. As next_char returns a
    // malformed byte as its own value, a stray 0xA0 byte also counts as white space.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

namespace {
// Byte length of the white space that starts at `pos` (0 when none).
std::size_t space_at(std::string_view s, std::size_t pos) {
    // Decodes on a copy of pos, so the caller decides whether to advance. Needs pos < s.size().
    std::size_t p = pos;
    char32_t c = next_char(s, p);
    return is_space(c) ? p - pos : 0;
}
}  // namespace

std::string trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t n = space_at(s, b);
        if (!n) break;
        b += n;
    }
    // The end is found by scanning forwards, since next_char cannot step back; last marks the end
    // of the latest character that is not white space. For "  a b  ", b is 2 and e ends at 5,
    // giving "a b". Text of white space only leaves e equal to b, hence an empty result.
    std::size_t e = b, last = b;
    for (std::size_t pos = b; pos < s.size();) {
        std::size_t n = space_at(s, pos);
        if (n) {
            pos += n;
        } else {
            next_char(s, pos);
            last = pos;
        }
        e = last;
    }
    return std::string(s.substr(b, e - b));
}

std::string collapse(std::string_view s) {
    // Trimming first means the loop meets only inner runs, so no blank appears at either end.
    std::string t = trim(s), out;
    bool in_space = false;
    for (std::size_t pos = 0; pos < t.size();) {
        std::size_t n = space_at(t, pos);
        if (n) {
            if (!in_space) out += ' ';
            in_space = true;
            pos += n;
        } else {
            std::size_t start = pos;
            next_char(t, pos);
            out.append(t, start, pos - start);
            in_space = false;
        }
    }
    return out;
}

// ---------------------------------------------------------------- regex

namespace {
// These bound the backtracking of one match. Exceeding either makes pcre2_match return a negative
// code, which Regex::find turns into an exception.
constexpr std::uint32_t kMatchLimit = 1000000;
constexpr std::uint32_t kDepthLimit = 10000;
constexpr std::size_t kRegexCacheSize = 256;

pcre2_match_context* match_context() {
    // Built once, then shared by all matches and never freed. Initialisation of a local static is
    // thread-safe, and the limits are not changed afterwards.
    static pcre2_match_context* ctx = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(c, kMatchLimit);
        pcre2_set_depth_limit(c, kDepthLimit);
        return c;
    }();
    return ctx;
}
}  // namespace

Regex::Regex(std::string_view pattern, bool multiline) {
    int err = 0;
    PCRE2_SIZE off = 0;
    // Patterns see characters, not bytes, and classes such as \w follow Unicode properties. The
    // invalid-UTF option lets a subject with malformed bytes be searched instead of rejected.
    std::uint32_t opts = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | (multiline ? PCRE2_MULTILINE : 0);
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), opts, &err, &off,
                          nullptr);
    if (!code_) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(err, buf, sizeof buf);
        throw Exception("undef", "invalid regular expression '" + std::string(pattern) +
                                     "': " + reinterpret_cast<char*>(buf));
    }
    std::uint32_t n = 0;
    pcre2_pattern_info(static_cast<pcre2_code*>(code_), PCRE2_INFO_CAPTURECOUNT, &n);
    groups_ = n;
}

Regex::~Regex() { pcre2_code_free(static_cast<pcre2_code*>(code_)); }

// Searches from byte offset from, but the returned offsets count from the start of s. Passing the
// whole subject also lets lookbehind and anchors see what precedes from. With notempty_at, an
// empty match exactly at from is refused, though one further on is allowed.
std::optional<Regex::Match> Regex::find(std::string_view s, std::size_t from, bool notempty_at) const {
    auto* code = static_cast<pcre2_code*>(code_);
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
        pcre2_match_data_create_from_pattern(code, nullptr), &pcre2_match_data_free);
    int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s.data()), s.size(), from,
                         notempty_at ? PCRE2_NOTEMPTY_ATSTART : 0, md.get(), match_context());
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0) {
        PCRE2_UCHAR buf[256];
        pcre2_get_error_message(rc, buf, sizeof buf);
        throw Exception("undef", std::string("regular expression failed: ") + reinterpret_cast<char*>(buf));
    }
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
    Match m;
    m.start = ov[0];
    m.end = ov[1];
    m.groups.resize(groups_);
    for (std::size_t g = 1; g <= groups_; ++g) {
        // rc is one more than the highest group that matched, and lower groups may still be unset.
        // With (a)|(b), "a" gives rc 2, so group 2 is out of reach; "b" gives rc 3 with group 1
        // unset. Both stay empty optionals.
        if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
            m.groups[g - 1] = std::make_pair(ov[2 * g], ov[2 * g + 1]);
    }
    return m;
}

std::vector<Regex::Match> Regex::find_all(std::string_view s) const {
    std::vector<Match> out;
    std::size_t pos = 0;
    bool notempty = false;
    while (pos <= s.size()) {
        auto m = find(s, pos, notempty);
        if (!m) break;
        // After an empty match the next search starts at the same offset but may not be empty
        // there, which prevents an endless loop. For a* on "baa" the matches are (0,0), (1,3) and
        // (3,3); the last is why the loop also runs at pos == s.size().
        notempty = m->start == m->end;
        pos = m->end;
        out.push_back(std::move(*m));
    }
    return out;
}

std::shared_ptr<const Regex> regex(std::string_view pattern) {
    // One cache per thread, so no lock is needed.
    thread_local std::unordered_map<std::string, std::shared_ptr<const Regex>> cache;
    auto it = cache.find(std::string(pattern));
    if (it != cache.end()) return it->second;
    auto re = std::make_shared<const Regex>(pattern);
    // A full cache is emptied outright instead of evicting one entry. Patterns still in use
    // survive because callers share ownership. A pattern that fails to compile has thrown by now
    // and is never stored.
    if (cache.size() >= kRegexCacheSize) cache.clear();
    cache.emplace(std::string(pattern), re);
    return re;
}

namespace {
void expand_replacement(std::string& out, std::string_view text, std::string_view repl, const Regex::Match& m) {
    for (std::size_t i = 0; i < repl.size(); ++i) {
        char c = repl[i];
        // A backslash is special only before another backslash or a dollar sign; elsewhere it is
        // copied literally.
        if (c == '\\' && i + 1 < repl.size() && (repl[i + 1] == '\\' || repl[i + 1] == '$')) {
            out += repl[++i];
        } else if (c == '$' && i + 1 < repl.size() && repl[i + 1] >= '0' && repl[i + 1] <= '9') {
            std::size_t j = i + 1;
            std::size_t n = 0;
            while (j < repl.size() && repl[j] >= '0' && repl[j] <= '9') {
                // The cap stops a long digit string from overflowing. All following digits are
                // read, so $12 means group 12, not group 1 and then a 2.
                n = std::min<std::size_t>(n * 10 + (repl[j] - '0'), 100000);
                ++j;
            }
            // $0, a number beyond the last group and a group that took no part in the match all
            // expand to nothing.
            if (n >= 1 && n <= m.groups.size() && m.groups[n - 1])
                out.append(text.substr(m.groups[n - 1]->first, m.groups[n - 1]->second - m.groups[n - 1]->first));
            i = j - 1;
        } else {
            out += c;
        }
    }
}
}  // namespace

std::string regex_replace(std::string_view text, const Regex& re, std::string_view replacement, bool global,
                          bool expand) {
    // Matches are gathered on the original text before anything is built, so inserted text is
    // never searched again. Replacing (\d) by <$1> globally in "a1b2" gives "a<1>b<2>".
    std::vector<Regex::Match> matches;
    if (global) {
        matches = re.find_all(text);
    } else if (auto m = re.find(text, 0)) {
        matches.push_back(std::move(*m));
    }
    std::string out;
    std::size_t last = 0;
    for (const auto& m : matches) {
        out.append(text.substr(last, m.start - last));
        if (expand)
            expand_replacement(out, text, replacement, m);
        else
            out.append(replacement);
        last = m.end;
    }
    out.append(text.substr(last));
    return out;
}

List regex_split(std::string_view text, const Regex* re, std::int64_t limit) {
    List fields;
    if (text.empty()) return fields;
    std::size_t s = 0;
    // A null re means splitting on runs of white space, where leading white space must not produce
    // an empty first field.
    if (!re) {
        while (s < text.size()) {
            std::size_t n = space_at(text, s);
            if (!n) break;
            s += n;
        }
    }
    // left is the number of fields still allowed, with -1 for no bound. For "a,b,c" and limit 2,
    // one cut lowers left to 1, the loop ends, and "b,c" stays whole as the last field.
    std::int64_t left = limit > 0 ? limit : -1;
    while (s < text.size() && left != 1) {
        std::size_t mstart = 0, mend = 0;
        std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;
        if (re) {
            auto m = re->find(text, s, false);
            // A match ending at s would cut off nothing and leave s in place, so the search is
            // repeated without empty matches there. An empty pattern thus splits "abc" into a, b
            // and c.
            if (m && m->end == s) m = re->find(text, s, true);
            if (!m) break;
            mstart = m->start;
            mend = m->end;
            groups = std::move(m->groups);
        } else {
            std::size_t p = s;
            while (p < text.size() && !space_at(text, p)) next_char(text, p);
            if (p >= text.size()) break;
            mstart = p;
            while (p < text.size()) {
                std::size_t n = space_at(text, p);
                if (!n) break;
                p += n;
            }
            mend = p;
        }
        fields.emplace_back(std::string(text.substr(s, mstart - s)));
        // Captured groups become fields of their own, undefined if unset, and do not count towards
        // the limit.
        for (const auto& g : groups)
            fields.push_back(g ? Value(std::string(text.substr(g->first, g->second - g->first))) : Value());
        s = mend;
        if (left > 0) --left;
    }
    // With a non-zero limit an empty remainder is kept: "a,b," gives a third, empty field for -1
    // but not for 0. Limit 0 also drops trailing empty or undefined fields, so ",," yields an
    // empty list.
    if (s < text.size() || (!fields.empty() && limit != 0)) fields.emplace_back(std::string(text.substr(s)));
    if (limit == 0) {
        while (!fields.empty() && (!fields.back().defined() || fields.back().text().empty())) fields.pop_back();
    }
    return fields;
}

// ---------------------------------------------------------------- escapes

std::string html_escape(std::string_view s) {
    // Text without special characters is returned at once. Otherwise a single pass is made, so the
    // ampersands it writes are not escaped again.
    if (s.find_first_of("&<>\"") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size() + 16);
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string xml_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        // html_escape leaves the apostrophe alone, so it is handled here. Going byte by byte does
        // not harm multibyte characters, as every escaped character is ASCII.
        if (c == '\'')
            out += "&apos;";
        else
            out += html_escape(std::string_view(&c, 1));
    }
    return out;
}

std::string html_entity_escape(std::string_view s) {
    static const std::unordered_map<char32_t, const char*> names = [] {
        std::unordered_map<char32_t, const char*> m;
        // emplace keeps the existing entry, so the first name listed for a code wins.
        for (const auto& e : kEntityNames) m.emplace(e.code, e.name);
        return m;
    }();
    std::string out;
    out.reserve(s.size() + 16);
    for (std::size_t pos = 0; pos < s.size();) {
        std::size_t start = pos;
        char32_t c = next_char(s, pos);
        // Of printable ASCII, this leaves out only the double quote, ampersand, apostrophe and
        // angle brackets. Those, other control characters and everything above ASCII are written
        // as entities.
        bool safe = c == '\n' || c == '\r' || c == '\t' || c == ' ' || c == '!' || (c >= '#' && c <= '%') ||
                    (c >= '(' && c <= ';') || c == '=' || (c >= '?' && c <= '~');
        if (safe) {
            out.append(s.substr(start, pos - start));
            continue;
        }
        auto it = names.find(c);
        char buf[24];
        if (it != names.end()) {
            out += '&';
            out += it->second;
            out += ';';
        } else {
            // Codes without a name are decimal below 256 and hexadecimal from there on, so an
            // unnamed U+4E2D becomes &#x4E2D;.
            std::snprintf(buf, sizeof buf, c < 256 ? "&#%u;" : "&#x%X;", static_cast<unsigned>(c));
            out += buf;
        }
    }
    return out;
}

std::string uri_escape(std::string_view s, bool url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size() + 8);
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        bool keep = std::isalnum(c) || std::strchr("-_.!~*'()", c) != nullptr;
        // With url set, the characters that separate the parts of a URL are kept too. A percent
        // sign is in neither set, so "%20" becomes "%2520".
        if (url && !keep) keep = std::strchr(";/?:@&=+$,", c) != nullptr;
        // strchr also finds the terminating zero of its string, so a zero byte would look kept;
        // this test sends it to %00.
        if (keep && c != 0) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// ---------------------------------------------------------------- sprintf

namespace {
std::string pad_chars(std::string s, std::size_t width, bool left, char fill) {
    // Width counts characters, not bytes, so accented text lines up. Text already wide enough is
    // returned uncut.
    std::size_t len = char_length(s);
    if (len >= width) return s;
    std::string padding(width - len, fill);
    return left ? s + padding : padding + s;
}
}  // namespace

std::string format_one(std::string_view fmt, std::string_view arg) {
    std::string out;
    // The single argument goes to the first conversion that takes a value; later ones see empty
    // text. "%s-%s" with "x" gives "x-".
    bool used = false;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        std::size_t j = i + 1;
        std::string flags;
        while (j < fmt.size() && std::strchr("-+ 0#", fmt[j])) flags += fmt[j++];
        std::size_t width = 0;
        // The cap keeps a huge width from overflowing the sum or asking for enormous padding;
        // precision is capped alike.
        while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j])))
            width = std::min<std::size_t>(width * 10 + (fmt[j++] - '0'), 4096);
        std::optional<std::size_t> prec;
        if (j < fmt.size() && fmt[j] == '.') {
            ++j;
            std::size_t p = 0;
            while (j < fmt.size() && std::isdigit(static_cast<unsigned char>(fmt[j])))
                p = std::min<std::size_t>(p * 10 + (fmt[j++] - '0'), 4096);
            prec = p;
        }
        while (j < fmt.size() && std::strchr("hlqLV", fmt[j])) ++j;
        // A format that ends inside a specification is copied as written, so "50%" stays "50%".
        if (j >= fmt.size()) {
            out.append(fmt.substr(i));
            break;
        }
        char conv = fmt[j];
        std::string_view a = used ? std::string_view() : arg;
        bool left = flags.find('-') != std::string::npos;
        if (conv == '%') {
            out += '%';
        } else if (conv == 's') {
            std::string v(a);
            // Precision counts characters, and byte_offset keeps the cut from splitting one:
            // "%.2s" of "éab" gives "éa".
            if (prec) v = v.substr(0, byte_offset(v, *prec));
            bool zero = flags.find('0') != std::string::npos && !left;
            out += pad_chars(v, width, left, zero ? '0' : ' ');
            used = true;
        } else if (conv == 'c') {
            std::string v;
            append_utf8(v, static_cast<char32_t>(std::clamp<std::int64_t>(parse_number(a).is_int ? parse_number(a).i : 0, 0, 0x10FFFF)));
            out += pad_chars(v, width, left, ' ');
            used = true;
        } else if (std::strchr("diuxXobeEfFgG", conv)) {
            std::string spec = "%" + flags;
            if (width) spec += std::to_string(width);
            if (prec) spec += "." + std::to_string(*prec);
            Num n = parse_number(a);
            char buf[4200];
            if (std::strchr("diuxXob", conv)) {
                // A real is truncated towards zero, so "3.9" prints as 3 with d; clamp_to_int
                // handles NaN and values out of range.
                long long v = n.is_int ? n.i : clamp_to_int(n.d);
                if (conv == 'b') {
                    std::string bits;
                    // Binary digits are built by hand from the unsigned form, so -1 gives 64 ones.
                    // The loop tests at its end so that zero still yields "0".
                    auto u = static_cast<unsigned long long>(v);
                    do {
                        bits.insert(bits.begin(), static_cast<char>('0' + (u & 1)));
                        u >>= 1;
                    } while (u);
                    out += pad_chars(bits, width, left, flags.find('0') != std::string::npos && !left ? '0' : ' ');
                } else {
                    char c = conv == 'i' ? 'd' : conv;
                    // Length modifiers in the format were skipped during parsing; ll is put in
                    // their place because v is a long long, and a mismatch would be undefined.
                    spec += "ll";
                    spec += c;
                    std::snprintf(buf, sizeof buf, spec.c_str(), v);
                    out += buf;
                }
            } else {
                spec += conv;
                std::snprintf(buf, sizeof buf, spec.c_str(), n.real());
                out += buf;
            }
            used = true;
        } else {
            // An unknown conversion is copied through unchanged and leaves the argument available
            // for a later one.
            out.append(fmt.substr(i, j - i + 1));
        }
        i = j;
    }
    return out;
}

}  // namespace tt2::detail

/*
 * Turns JSON text into json values and back. The Load functions and load_file() gather text and
 * hand it through decode() to parse(), which can check the UTF-8 first and then runs Parser, a
 * recursive descent over one cursor, i_; syntax errors leave as exceptions with a byte offset. The
 * Dump functions go through encode() to the recursive write_value(), and the file forms encode the
 * whole document before writing any of it. Writers to files are noexcept and report failure as
 * false with errno set, while the loaders throw.
 */
#include "Orvane/JSON.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "Orvane/UTF8/Strict.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/UTF8.hpp"

namespace Orvane::JSON {

namespace {

// ---------------------------------------------------------------- reading

[[noreturn]] void parse_error(std::string what, std::size_t offset, std::string_view path) {
    // The offset counts bytes from 0, not characters. The path, when there is one, takes
    // placeholder [_1] and moves the error text to [_2].
    std::string error = what + " at byte offset " + std::to_string(offset);
    Exception::Fields fields{{"error", error}};
    if (!path.empty()) {
        fields.emplace_back("path", std::string(path));
        throw Exception::JSONParseError("The system failed to parse the JSON data in “[_1]”: [_2]",
                                        {std::string(path), error}, std::move(fields));
    }
    throw Exception::JSONParseError("The system failed to parse the JSON data: [_1]", {error},
                                    std::move(fields));
}

// The parsing methods start with i_ on the first byte of their construct and leave it just past
// the last, so the caller carries on from there. s_ and path_ are views: the text and the path
// must outlive the parser. fail() reports the current i_, so where the cursor stands decides the
// offset in the error.
class Parser {
public:
    Parser(std::string_view text, const ParseOptions& o, std::string_view path)
        : s_(text), relaxed_(o.relaxed), path_(path) {}

    json document() {
        skip_space();
        json v = value(0);
        skip_space();
        if (i_ != s_.size()) fail("garbage after the JSON text");
        return v;
    }

private:
    [[noreturn]] void fail(const char* what) { parse_error(what, i_, path_); }

    bool at_end() const { return i_ >= s_.size(); }
    unsigned char peek() const { return static_cast<unsigned char>(s_[i_]); }

    // In relaxed mode a # comment runs to the end of its line; the newline itself is taken by the
    // next turn of the loop. The cursor may stop at the end of the text, so callers test at_end()
    // before peek().
    void skip_space() {
        while (!at_end()) {
            const unsigned char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++i_;
            } else if (c == '#' && relaxed_) {
                while (!at_end() && peek() != '\n') ++i_;
            } else {
                break;
            }
        }
    }

    // depth is the number of containers around this value. Only an opening bracket raises it, so a
    // scalar can still sit inside the deepest permitted array.
    json value(int depth) {
        if (at_end()) fail("unexpected end of the JSON text");
        switch (peek()) {
            case '{': return object(depth + 1);
            case '[': return array(depth + 1);
            case '"': return json(string());
            case 't': return literal("true", json(true));
            case 'f': return literal("false", json(false));
            case 'n': return literal("null", json(nullptr));
            default: break;
        }
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number();
        fail("unexpected character (not a value)");
    }

    json literal(std::string_view word, json v) {
        // substr() clips at the end of the text, so a cut-off "tr" compares unequal rather than
        // being read past. Only the word is compared: in "truex" the x is left for the caller,
        // which rejects it.
        if (s_.substr(i_, word.size()) != word) fail("malformed literal");
        i_ += word.size();
        return v;
    }

    void enter(int depth) {
        // The check comes before any nested value is read, which bounds the parser's recursion and
        // so its stack use. The outermost container has depth 1.
        if (depth > MAX_DEPTH) fail("nesting deeper than 512 levels");
        ++i_;
        skip_space();
    }

    // After a ',': true when the relaxed form's trailing comma ends the list.
    bool trailing_close(char close) {
        // The space is skipped in strict mode too, because the callers' loops expect the cursor on
        // the next element. In strict mode "[1,]" gets false here and then fails in value() at the
        // closing bracket.
        skip_space();
        return relaxed_ && !at_end() && peek() == static_cast<unsigned char>(close);
    }

    json array(int depth) {
        enter(depth);
        json a = json::array();
        if (!at_end() && peek() == ']') {
            ++i_;
            return a;
        }
        while (true) {
            a.push_back(value(depth));
            skip_space();
            if (at_end()) fail("unexpected end of the JSON text in an array");
            if (peek() == ']') {
                ++i_;
                return a;
            }
            if (peek() != ',') fail("',' or ']' expected");
            ++i_;
            if (trailing_close(']')) {
                ++i_;
                return a;
            }
        }
    }

    json object(int depth) {
        enter(depth);
        json o = json::object();
        if (!at_end() && peek() == '}') {
            ++i_;
            return o;
        }
        while (true) {
            if (at_end() || peek() != '"') fail("'\"' expected");
            std::string key = string();
            skip_space();
            if (at_end() || peek() != ':') fail("':' expected");
            ++i_;
            skip_space();
            // A repeated key replaces the earlier value: {"a":1,"a":2} leaves a = 2.
            o[std::move(key)] = value(depth);
            skip_space();
            if (at_end()) fail("unexpected end of the JSON text in an object");
            if (peek() == '}') {
                ++i_;
                return o;
            }
            if (peek() != ',') fail("',' or '}' expected");
            ++i_;
            if (trailing_close('}')) {
                ++i_;
                return o;
            }
        }
    }

    // The cursor never passes the end of the text, so the subtraction cannot wrap. Each digit
    // shifts the earlier ones up four bits: 00e9 gives 0, 0, 0xe and then 0xe9.
    std::uint32_t hex4() {
        if (s_.size() - i_ < 4) fail("malformed \\u escape");
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = peek();
            v <<= 4;
            if (c >= '0' && c <= '9') v |= c - '0';
            else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
            else fail("malformed \\u escape");
            ++i_;
        }
        return v;
    }

    std::string string() {
        ++i_;  // the opening quote
        std::string out;
        while (true) {
            // Copy the run of plain bytes at once.
            std::size_t start = i_;
            while (!at_end()) {
                const unsigned char c = peek();
                // Bytes from 0x80 up are copied as they are; their UTF-8 validity is checked, if
                // at all, in parse() before the parser runs.
                if (c == '"' || c == '\\' || c < 0x20) break;
                ++i_;
            }
            out.append(s_.data() + start, i_ - start);
            if (at_end()) fail("unexpected end of the JSON text in a string");
            const unsigned char c = peek();
            if (c == '"') {
                ++i_;
                return out;
            }
            if (c == '\t' && relaxed_) {
                out += '\t';
                ++i_;
                continue;
            }
            if (c < 0x20) fail("control character in a string");
            ++i_;  // the backslash
            if (at_end()) fail("unexpected end of the JSON text in a string");
            const char e = static_cast<char>(peek());
            ++i_;
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = hex4();
                    // A valid low surrogate is consumed below together with its high half, so one
                    // met here stands alone.
                    if ((cp & 0xFC00) == 0xDC00) fail("lone low surrogate in a \\u escape");
                    if ((cp & 0xFC00) == 0xD800) {
                        if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u')
                            fail("missing low surrogate after a high surrogate");
                        i_ += 2;
                        const std::uint32_t lo = hex4();
                        if ((lo & 0xFC00) != 0xDC00) fail("missing low surrogate after a high surrogate");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    }
                    UTF8::append_code_point(out, cp);
                    break;
                }
                // Steps back so that the offset names the character after the backslash: for the
                // four-byte text "\q", quotes included, that is 2.
                default: --i_; fail("illegal backslash escape in a string");
            }
        }
    }

    json number() {
        // The grammar is scanned by hand first because from_chars is laxer than JSON: it would
        // take 01 or 1. without complaint. The conversion then covers exactly the bytes from start
        // to i_.
        const std::size_t start = i_;
        bool is_float = false;
        if (peek() == '-') ++i_;
        if (at_end() || !(peek() >= '0' && peek() <= '9')) fail("malformed number (no digits)");
        if (peek() == '0') {
            ++i_;
            if (!at_end() && peek() >= '0' && peek() <= '9') fail("malformed number (leading zero)");
        } else {
            while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
        }
        if (!at_end() && peek() == '.') {
            is_float = true;
            ++i_;
            if (at_end() || !(peek() >= '0' && peek() <= '9'))
                fail("malformed number (no digits after the decimal point)");
            while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            is_float = true;
            ++i_;
            if (!at_end() && (peek() == '+' || peek() == '-')) ++i_;
            if (at_end() || !(peek() >= '0' && peek() <= '9'))
                fail("malformed number (no digits in the exponent)");
            while (!at_end() && peek() >= '0' && peek() <= '9') ++i_;
        }
        const char* b = s_.data() + start;
        const char* e = s_.data() + i_;
        if (!is_float) {
            if (*b == '-') {
                std::int64_t v = 0;
                if (std::from_chars(b, e, v).ec == std::errc()) return json(v);
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(b, e, v).ec == std::errc()) {
                    // Signed is preferred whenever the value fits: 9223372036854775807 becomes a
                    // signed integer, 9223372036854775808 an unsigned one, and
                    // 18446744073709551616 overflows both and becomes text.
                    if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                        return json(static_cast<std::int64_t>(v));
                    return json(v);
                }
            }
            // An integer too big for 64 bits keeps all its digits, as text.
            return json(std::string(b, e));
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        if (r.ec == std::errc::result_out_of_range) {
            // from_chars leaves d unset on overflow: take the limit it stands for.
            bool neg = *b == '-';
            bool tiny = false;
            for (const char* p = b; p < e; ++p)
                if (*p == 'e' || *p == 'E') tiny = p[1] == '-';
            d = tiny ? (neg ? -0.0 : 0.0) : (neg ? -HUGE_VAL : HUGE_VAL);
        }
        return json(d);
    }

    std::string_view s_;
    std::size_t i_ = 0;
    bool relaxed_;
    std::string_view path_;
};

// ---------------------------------------------------------------- writing

void write_string(std::string& out, const std::string& s) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    // start marks the first byte not yet written. A plain run is flushed in one append when an
    // escape interrupts it: for a"b, the a goes out at i = 1 and start becomes 2. Bytes from 0x80
    // up are written unescaped, with no UTF-8 check.
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, start, i - start);
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 15];
        }
    }
    out.append(s, start, std::string::npos);
    out += '"';
}

void write_double(std::string& out, double d) {
    // JSON has no notation for infinities or NaN, so they become null.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[40];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written 0.3. A whole value
    // loses its point, so 1.0 is written 1 and reads back as an integer. buf is larger than the
    // longest such text, so the result needs no check.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
    out.append(buf, r.ptr);
}

template <class Int>
void write_int(std::string& out, Int v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

void newline(std::string& out, int level) {
    out += '\n';
    out.append(static_cast<std::size_t>(level) * 3, ' ');
}

// Recursion is bounded by the data: a parsed document is at most MAX_DEPTH
// deep, and data built in code is not hostile.
void write_value(std::string& out, const json& v, bool pretty, int level) {
    // level is the indentation of the line the value starts on; elements go one level deeper and
    // the closing bracket returns to it. Pretty {"a":[1]} puts "a" at 3 spaces, 1 at 6, ] at 3 and
    // } at 0.
    switch (v.type()) {
        case json::value_t::null:
        case json::value_t::discarded: out += "null"; return;
        case json::value_t::boolean: out += v.get<bool>() ? "true" : "false"; return;
        case json::value_t::number_integer: write_int(out, v.get<std::int64_t>()); return;
        case json::value_t::number_unsigned: write_int(out, v.get<std::uint64_t>()); return;
        case json::value_t::number_float: write_double(out, v.get<double>()); return;
        case json::value_t::string: write_string(out, v.get_ref<const std::string&>()); return;
        case json::value_t::binary: {
            const auto& b = v.get_binary();
            write_string(out, std::string(b.begin(), b.end()));
            return;
        }
        case json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                if (pretty) newline(out, level + 1);
                write_value(out, e, pretty, level + 1);
            }
            if (pretty) newline(out, level);
            out += ']';
            return;
        }
        case json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                if (pretty) newline(out, level + 1);
                write_string(out, it.key());
                out += pretty ? " : " : ":";
                write_value(out, it.value(), pretty, level + 1);
            }
            if (pretty) newline(out, level);
            out += '}';
            return;
        }
    }
}

std::string encode(const json& data, bool pretty) {
    std::string out;
    write_value(out, data, pretty, 0);
    if (pretty) out += '\n';
    return out;
}

// Continues after short writes and retries after EINTR. When it fails midway, the bytes already
// written stay written.
bool write_fd(int fd, const std::string& text) noexcept {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            // write() sets no errno with a zero result, yet callers are to find the reason there
            // when false is returned.
            errno = EIO;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool dump_to_path(const std::string& path, const std::string& text) noexcept {
    try {
        FileUtils::Write::overwrite_keeping_attributes(path, text);
        return true;
    } catch (const Exception::Error& e) {
        // The exception's "error" field becomes errno when it holds an integer; otherwise EIO
        // stands in, so that a reason is set either way.
        const auto& err = e.get("error");
        errno = err.is_number_integer() ? err.get<int>() : EIO;
        return false;
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

bool dump_to_fd(int fd, const json& data, bool pretty) noexcept {
    try {
        return write_fd(fd, encode(data, pretty));
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

bool dump_to_path(const std::string& path, const json& data, bool pretty) noexcept {
    try {
        return dump_to_path(path, encode(data, pretty));
    } catch (...) {
        errno = ENOMEM;
        return false;
    }
}

// Reads what load_file describes from an open descriptor.
std::string read_descriptor(int fd, std::size_t limit) {
    // A limit of 0 means to the end. Otherwise each turn asks only for the bytes still missing;
    // input past the limit stays unread, so a longer document reaches the parser cut off.
    std::string buf;
    if (limit == 0) {
        LoadFile::ReadFast::read_all_fast(fd, buf);
        return buf;
    }
    while (buf.size() < limit) {
        if (LoadFile::ReadFast::read_fast(fd, buf, limit - buf.size(), buf.size()) == 0) break;
    }
    return buf;
}

void check_utf8(std::string_view text, std::string_view path) {
    const std::size_t bad = UTF8::Strict::first_invalid(text);
    if (bad != std::string_view::npos) parse_error("malformed UTF-8", bad, path);
}

json decode(std::string_view text, bool decode_utf8, bool relaxed, std::string_view path) {
    return parse(text, ParseOptions{relaxed, decode_utf8}, path);
}

}  // namespace

json parse(std::string_view text, const ParseOptions& options, std::string_view path) {
    // The whole text is checked before parsing, so malformed UTF-8 is reported even when a syntax
    // error comes earlier. Without the check, bad sequences land in the resulting strings as they
    // are.
    if (options.validate_utf8) check_utf8(text, path);
    return Parser(text, options, path).document();
}

std::string Dump(const json& data) { return encode(data, false); }
std::string pretty_dump(const json& data) { return encode(data, true); }
// Same encoding as Dump(): keys come out in the iteration order of the json object itself.
std::string canonical_dump(const json& data) { return encode(data, false); }
std::string pretty_canonical_dump(const json& data) { return encode(data, true); }

std::string SafeDump(const json& data) {
    std::string text = encode(data, false);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // In encoded JSON a slash occurs only inside strings, where \/ reads back as /, so the
        // value is unchanged: "a/b" becomes "a\/b".
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

bool DumpFile(int fd, const json& data) noexcept { return dump_to_fd(fd, data, false); }
bool DumpFile(const std::string& path, const json& data) noexcept { return dump_to_path(path, data, false); }
bool DumpFilePretty(int fd, const json& data) noexcept { return dump_to_fd(fd, data, true); }
bool DumpFilePretty(const std::string& path, const json& data) noexcept { return dump_to_path(path, data, true); }
bool DumpFileCanonical(int fd, const json& data) noexcept { return dump_to_fd(fd, data, false); }
bool DumpFileCanonical(const std::string& path, const json& data) noexcept {
    return dump_to_path(path, data, false);
}
bool DumpFilePrettyCanonical(int fd, const json& data) noexcept { return dump_to_fd(fd, data, true); }
bool DumpFilePrettyCanonical(const std::string& path, const json& data) noexcept {
    return dump_to_path(path, data, true);
}

json Load(std::string_view text, std::string_view path) { return decode(text, false, false, path); }
json LoadRelaxed(std::string_view text, std::string_view path) { return decode(text, false, true, path); }
json LoadNoSetUTF8(std::string_view text, std::string_view path) { return decode(text, false, false, path); }
json LoadNoSetUTF8Relaxed(std::string_view text, std::string_view path) {
    return decode(text, false, true, path);
}

// The descriptor stays open and belongs to the caller. Empty input is not singled out as in the
// path form: the parser reports an unexpected end.
json load_file(int fd, std::size_t limit, bool decode_utf8, std::string_view path, bool relaxed) {
    std::string text;
    try {
        text = read_descriptor(fd, limit);
    } catch (const Exception::IO::FileReadError& e) {
        if (path.empty()) throw;
        throw Exception::IO::FileReadError({{"path", std::string(path)}, {"error", e.get("error")}});
    }
    return decode(text, decode_utf8, relaxed, path);
}

json load_file(const std::string& path, bool decode_utf8, bool relaxed) {
    std::string text;
    {
        ErrnoGuard keep;
        // c_str() would end at an embedded NUL and open a different, shorter path, so such a path
        // is refused with EINVAL without calling open().
        const int fd = path.find('\0') == std::string::npos ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (fd < 0) {
            const int err = path.find('\0') == std::string::npos ? errno : EINVAL;
            throw Exception::IO::FileOpenError({{"path", path}, {"error", err}, {"mode", "<"}});
        }
        try {
            text = read_descriptor(fd, 0);
        } catch (const Exception::IO::FileReadError& e) {
            ::close(fd);
            throw Exception::IO::FileReadError({{"path", path}, {"error", e.get("error")}});
        }
        ::close(fd);
    }
    // Only a file of zero bytes counts as empty; one holding nothing but spaces goes on to the
    // parser and fails there.
    if (text.empty()) throw Exception::Empty({{"name", path}});
    return decode(text, decode_utf8, relaxed, path);
}

json LoadFile(const std::string& path, int d) { return load_file(path, d == DECODE_UTF8, false); }
json LoadFile(int fd, std::string_view path, int d) { return load_file(fd, 0, d == DECODE_UTF8, path, false); }
json LoadFileRelaxed(const std::string& path, int d) { return load_file(path, d == DECODE_UTF8, true); }
json LoadFileRelaxed(int fd, std::string_view path, int d) {
    return load_file(fd, 0, d == DECODE_UTF8, path, true);
}
json SafeLoadFile(const std::string& path, int d) { return load_file(path, d == DECODE_UTF8, false); }
json SafeLoadFile(int fd, std::string_view path, int d) {
    return load_file(fd, MAX_LOAD_LENGTH, d == DECODE_UTF8, path, false);
}
// The UTF-8 check is requested unconditionally here, while LoadFile() asks for it only with
// DECODE_UTF8.
json LoadFileNoSetUTF8(const std::string& path) { return load_file(path, true, false); }
json LoadFileNoSetUTF8(int fd, std::size_t limit, std::string_view path) {
    return load_file(fd, limit, true, path, false);
}

namespace {
// A hint from one byte, narrower than the parser: -1, true and null are valid JSON but do not
// count.
bool starts_like_json(unsigned char c) { return c == '[' || c == '{' || c == '"' || (c >= '0' && c <= '9'); }
bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

// Decided by the first byte that is not space; text that is empty or all space gives false.
bool looks_like_json(std::string_view text) noexcept {
    for (unsigned char c : text) {
        if (is_space(c)) continue;
        return starts_like_json(c);
    }
    return false;
}

bool looks_like_json(int fd) {
    ErrnoGuard keep;
    off_t consumed = 0;
    bool result = false;
    while (true) {
        unsigned char c;
        // Reading one byte at a time keeps consumed exact, so the seek below can put the offset
        // back: for two spaces and a { it moves back 3.
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Exception::IO::FileReadError(Exception::Fields{{"error", errno}});
        if (n == 0) break;
        ++consumed;
        if (!is_space(c)) {
            result = starts_like_json(c);
            break;
        }
    }
    // A descriptor that cannot seek, such as a pipe, ends in FileSeekError once a byte was read,
    // even though the answer is known. An empty file needs no seek.
    if (consumed > 0 && ::lseek(fd, -consumed, SEEK_CUR) < 0) {
        throw Exception::IO::FileSeekError({{"error", errno}, {"offset", -consumed}, {"whence", "SEEK_CUR"}});
    }
    return result;
}

json to_bool(const json& value) {
    // Only this exact string is special; "False" or "0" goes to Value::is_true() like any other
    // value.
    if (value.is_string() && value.get_ref<const std::string&>() == "false") return json(false);
    return json(Value::is_true(value));
}

}  // namespace Orvane::JSON

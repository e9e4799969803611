// Internal text helpers of the engine: numbers read from text, UTF-8 character
// positions, case mapping, white space, regular expressions (PCRE2 with match
// limits) and the escapes of the filters.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tt2/Value.hpp"

namespace tt2::detail {

// A number as arithmetic sees it: an exact integer, or a real.
struct Num {
    bool is_int = true;
    std::int64_t i = 0;
    double d = 0;
    double real() const { return is_int ? static_cast<double>(i) : d; }
};

// The leading numeric prefix of `s` (white space, sign, digits, fraction,
// exponent; "inf"/"infinity"/"nan" in any case); 0 when there is none.
Num parse_number(std::string_view s);
// The number of a value; integral reals that fit in 64 bits count as integers.
Num numeric(const Value& v);
Value num_value(const Num& n);
std::int64_t clamp_to_int(double d);

// UTF-8. Invalid bytes count as one character each.
std::size_t char_length(std::string_view s);
// Byte offset of character `n` (clamped to the end).
std::size_t byte_offset(std::string_view s, std::size_t n);
// Decodes the character at `pos`, advancing `pos`.
char32_t next_char(std::string_view s, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);

std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);
std::string upper_first(std::string_view s);
std::string lower_first(std::string_view s);

bool is_space(char32_t c);
std::string trim(std::string_view s);
std::string collapse(std::string_view s);

// A compiled pattern in the regular-expression language of the templates.
// Compilation and matching failures (including hitting the match limits) throw
// tt2::Exception of type "undef".
class Regex {
public:
    explicit Regex(std::string_view pattern, bool multiline = false);
    ~Regex();
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    struct Match {
        std::size_t start = 0, end = 0;
        std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;  // 1..n
    };
    // The first match at or after `from`; `notempty_at` forbids an empty match at
    // exactly that offset.
    std::optional<Match> find(std::string_view s, std::size_t from, bool notempty_at = false) const;
    // All matches, as a global match loop sees them.
    std::vector<Match> find_all(std::string_view s) const;
    std::size_t group_count() const { return groups_; }

private:
    void* code_ = nullptr;
    std::size_t groups_ = 0;
};

// A cached compiled pattern (patterns repeat from render to render).
std::shared_ptr<const Regex> regex(std::string_view pattern);

// s/pattern/replacement/ with $1.. references when `expand` is set.
std::string regex_replace(std::string_view text, const Regex& re, std::string_view replacement,
                          bool global, bool expand);
// split with the language's rules: an awk-style split on white space when
// `pattern` is null; trailing empty fields dropped unless limit < 0.
List regex_split(std::string_view text, const Regex* re, std::int64_t limit);

std::string html_escape(std::string_view s);
std::string xml_escape(std::string_view s);
std::string html_entity_escape(std::string_view s);
// Percent-encodes every byte outside the unreserved set (and, for URLs, the
// reserved delimiters).
std::string uri_escape(std::string_view s, bool url);

// sprintf with one argument, as the format filter needs.
std::string format_one(std::string_view format, std::string_view arg);

}  // namespace tt2::detail

// Orvane::Regex: PCRE2 patterns for caller-given pattern texts.
//
// Every match runs under fixed match and depth limits, so a hostile pattern
// or subject costs bounded time and never recurses on the machine stack.
// std::regex is never used on outside input.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Regex {

inline constexpr unsigned MATCH_LIMIT = 100000;
inline constexpr unsigned DEPTH_LIMIT = 1000;

class Pattern {
public:
    // Compiles `text` (PCRE2 syntax; `caseless` for case-insensitive
    // matching). Throws Exception::InvalidParameter naming the pattern and
    // PCRE2's reason when it does not compile.
    explicit Pattern(std::string_view text, bool caseless = false);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    // True when the pattern matches somewhere in `subject`. Throws
    // Exception::Generic when a limit is reached or matching fails.
    bool matches(std::string_view subject) const;

    // The same, giving nullopt instead of throwing. Never throws.
    std::optional<bool> try_matches(std::string_view subject) const noexcept;

    const std::string& text() const { return text_; }

private:
    struct Code;
    std::unique_ptr<Code> code_;
    std::string text_;
};

}  // namespace Orvane::Regex

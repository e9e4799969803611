// Orvane::StringFunc::LineIterator: walks the lines of a text in place,
// letting a callback replace a line or end the walk.
//
//   LineIterator it(text, [&](LineIterator& li) {
//       if (li.line().starts_with("bob:")) { li.replace_with("bob:new"); li.stop(); }
//   });
//   if (!it.was_stopped()) ...;           // no line for bob
//   t->set_first_modified_offset(it.get_first_modified_offset());
//
// A line is the text up to (not including) its '\n'; a final line without
// one counts as well; an empty text has no lines. The callback runs once per
// line, in order, until it calls stop().
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::StringFunc {

class LineIterator {
public:
    using Callback = std::function<void(LineIterator&)>;

    // Runs the walk over `text` (changed in place) at once. Throws what the
    // callback throws; the text then holds the changes made so far.
    LineIterator(std::string& text, const Callback& callback);

    // The current line, without its line end.
    std::string_view line() const;
    // The offset of the current line in the text.
    std::size_t offset() const noexcept { return start_; }

    // Replaces the current line (its line end is kept). Throws
    // Exception::InvalidParameter when `line` holds '\n' (it would add a line).
    void replace_with(std::string_view line);
    // Ends the walk after the callback returns.
    void stop() noexcept { stopped_ = true; }

    bool was_stopped() const noexcept { return stopped_; }
    // The offset of the first byte that a replacement changed; nothing when
    // no line was replaced.
    std::optional<std::size_t> get_first_modified_offset() const noexcept { return first_modified_; }

private:
    std::string& text_;
    std::size_t start_ = 0;
    std::size_t length_ = 0;
    bool stopped_ = false;
    std::optional<std::size_t> first_modified_;
};

}  // namespace Orvane::StringFunc

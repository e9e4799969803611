#include "Orvane/StringFunc/LineIterator.hpp"

#include <algorithm>

#include "Orvane/Exception.hpp"

namespace Orvane::StringFunc {

LineIterator::LineIterator(std::string& text, const Callback& callback) : text_(text) {
    while (!stopped_ && start_ < text_.size()) {
        auto end = text_.find('\n', start_);
        length_ = (end == std::string::npos ? text_.size() : end) - start_;
        callback(*this);
        start_ += length_ + 1;
    }
}

std::string_view LineIterator::line() const { return std::string_view(text_).substr(start_, length_); }

void LineIterator::replace_with(std::string_view line) {
    if (line.find('\n') != std::string_view::npos)
        throw Exception::InvalidParameter("A replacement line cannot contain a line end.");
    if (line == this->line()) return;
    // The first byte that differs is where the file must be rewritten from.
    auto old = this->line();
    std::size_t same = 0;
    while (same < old.size() && same < line.size() && old[same] == line[same]) ++same;
    const std::size_t changed = start_ + same;
    first_modified_ = first_modified_ ? std::min(*first_modified_, changed) : changed;
    text_.replace(start_, length_, line);
    length_ = line.size();
}

}  // namespace Orvane::StringFunc

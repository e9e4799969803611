/*
 * Holds the text in memory and tracks the lowest changed offset, so that a save can rewrite only
 * the tail. Offset 0 stands for a full write, and _write splits on the same value.
 */
#include "Orvane/Transaction/File/Raw.hpp"

#include "Orvane/Autodie.hpp"
#include "Orvane/Transaction/File/Read/Raw.hpp"

namespace Orvane::Transaction::File {

void Raw::_init_data() { data_ = Read::Raw::_init_data(fh_.get()); }

// Edits through the returned reference are not tracked; set_first_modified_offset records where
// they begin.
std::string& Raw::get_data() {
    ensure_data();
    return data_;
}

void Raw::set_data(std::string data) {
    first_modified_.reset();
    data_ = std::move(data);
    did_init_data_ = true;
}

std::optional<std::string> Raw::substr(std::size_t offset, std::optional<std::size_t> length,
                                       std::optional<std::string_view> replacement) {
    ensure_data();
    if (offset > data_.size()) return std::nullopt;
    // With 10 bytes, offset 8 and length 5 give n = 2; offset 10 gives an empty string, not
    // nothing.
    const std::size_t n = std::min(length.value_or(data_.size() - offset), data_.size() - offset);
    std::string part = data_.substr(offset, n);
    if (replacement) {
        set_first_modified_offset(offset);
        data_.replace(offset, n, *replacement);
    }
    return part;
}

int Raw::set_first_modified_offset(std::optional<std::size_t> offset) {
    if (offset) first_modified_ = first_modified_ ? std::min(*first_modified_, *offset) : *offset;
    return 1;
}

std::size_t Raw::length() {
    ensure_data();
    return data_.size();
}

int Raw::save_or_die(const SaveOptions& options) {
    ensure_data();
    // An offset past the text would leave old bytes between them.
    const std::size_t offset = std::min(options.offset.value_or(first_modified_.value_or(0)), data_.size());
    const int r = _save_or_die(options, offset);
    // Not reached when the save throws, so the offset is still there for another try.
    first_modified_.reset();
    return r;
}

void Raw::_write(int fd, std::size_t offset) {
    if (offset > 0) {
        Autodie::print(fd, std::string_view(data_).substr(offset));
    } else {
        Autodie::syswrite_all(fd, data_);
    }
}

}  // namespace Orvane::Transaction::File

// Orvane::Transaction::File::Raw: a transaction whose data is the file's
// text. Changes made through substr() are saved in place from the first
// changed byte; after set_data() the next save replaces the file durably.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Orvane/Transaction/File/Base.hpp"

namespace Orvane::Transaction::File {

class Raw : public Base {
public:
    // The transaction, or nothing when the file does not exist and the
    // flags do not create it. Throws as Base.
    static std::unique_ptr<Raw> open(const Options& options) { return open_transaction<Raw>(options); }

    // The text, read on first use. Throws Exception::Generic naming the path
    // when it cannot be read.
    std::string& get_data();
    // Replaces the text; the next save is durable.
    void set_data(std::string data);

    // Like Perl's substr on the text: with `replacement`, replaces `length`
    // bytes (the rest without a length) at `offset` and returns what stood
    // there, lowering the first changed offset; without, returns that part.
    // Nothing when `offset` is past the end.
    std::optional<std::string> substr(std::size_t offset, std::optional<std::size_t> length = std::nullopt,
                                      std::optional<std::string_view> replacement = std::nullopt);

    // Keeps the lower of the stored and the given offset (nothing is
    // ignored). Returns 1.
    int set_first_modified_offset(std::optional<std::size_t> offset);
    std::optional<std::size_t> get_first_modified_offset() const noexcept { return first_modified_; }

    // The length of the text.
    std::size_t length();

    // Saves from SaveOptions::offset, else from the first changed byte, else
    // durably; then forgets the first changed offset. Returns 1.
    int save_or_die(const SaveOptions& options = {}) override;

    friend std::unique_ptr<Raw> open_transaction<Raw>(const Options&);

protected:
    explicit Raw(const Options& options) : Base(options) {}
    void _init_data() override;
    void _write(int fd, std::size_t offset) override;

private:
    std::string data_;
    std::optional<std::size_t> first_modified_;
};

}  // namespace Orvane::Transaction::File

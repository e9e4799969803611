// Orvane::Transaction::File::JSON: a transaction whose data is the JSON
// document in the file (null for an empty or new file); every save writes the
// whole document durably (a new file renamed into place).
#pragma once

#include <memory>

#include <nlohmann/json.hpp>

#include "Orvane/Transaction/File/Base.hpp"

namespace Orvane::Transaction::File {

class JSON : public Base {
public:
    // The transaction, or nothing when the file does not exist and the
    // flags do not create it. Throws as Base.
    static std::unique_ptr<JSON> open(const Options& options) { return open_transaction<JSON>(options); }

    // The document, decoded on first use. Throws Exception::Generic naming
    // the path when the file cannot be read or decoded.
    nlohmann::json& get_data();
    void set_data(nlohmann::json data);

    // Writes the whole document (compact). Returns 1.
    int save_or_die(const SaveOptions& options = {}) override;

    friend std::unique_ptr<JSON> open_transaction<JSON>(const Options&);

protected:
    explicit JSON(const Options& options) : Base(options) {}
    void _init_data() override;
    void _write(int fd, std::size_t offset) override;

private:
    nlohmann::json data_;
};

}  // namespace Orvane::Transaction::File

// Orvane::Transaction::File::RawReader and JSONReader: the data of a file
// read once, without keeping it open or locked.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Orvane/Transaction/File/BaseReader.hpp"

namespace Orvane::Transaction::File {

class RawReader : public BaseReader {
public:
    // Reads `path` now. Throws Exception::MissingParameter for an empty
    // path, Exception::IO::FileOpenError / FileReadError.
    explicit RawReader(const std::string& path);
    // The text; nothing when the file does not exist.
    const std::optional<std::string>& get_data() const noexcept { return data_; }

private:
    std::optional<std::string> data_;
};

class JSONReader : public BaseReader {
public:
    // Reads and decodes `path` now. Throws as RawReader, and
    // Exception::JSONParseError.
    explicit JSONReader(const std::string& path);
    // The document; null when the file does not exist or is empty.
    const nlohmann::json& get_data() const noexcept { return data_; }

private:
    nlohmann::json data_;
};

}  // namespace Orvane::Transaction::File

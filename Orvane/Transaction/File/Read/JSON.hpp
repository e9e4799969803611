// Orvane::Transaction::File::Read::JSON: the decoded JSON form of a file's
// data.
#pragma once

#include <nlohmann/json.hpp>

namespace Orvane::Transaction::File::Read::JSON {

// The document in the file open on `fd` (read from its position); null for
// an empty file. Throws Exception::IO::FileReadError and
// Exception::JSONParseError.
nlohmann::json _init_data(int fd);

}  // namespace Orvane::Transaction::File::Read::JSON

// Orvane::Transaction::File::Read::Raw: the text form of a file's data.
#pragma once

#include <string>

namespace Orvane::Transaction::File::Read::Raw {

// The rest of the file open on `fd`, from its position. Throws
// Exception::IO::FileReadError.
std::string _init_data(int fd);

}  // namespace Orvane::Transaction::File::Read::Raw

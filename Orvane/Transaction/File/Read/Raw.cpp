/*
 * Reads from the descriptor's current position to the end and returns the bytes unchanged.
 */
#include "Orvane/Transaction/File/Read/Raw.hpp"

#include "Orvane/LoadFile/ReadFast.hpp"

namespace Orvane::Transaction::File::Read::Raw {

std::string _init_data(int fd) {
    std::string text;
    LoadFile::ReadFast::read_all_fast(fd, text);
    return text;
}

}  // namespace Orvane::Transaction::File::Read::Raw

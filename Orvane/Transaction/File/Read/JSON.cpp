/*
 * Reads the rest of the descriptor and decodes it, answering null for empty text before the
 * decoder sees it.
 */
#include "Orvane/Transaction/File/Read/JSON.hpp"

#include "Orvane/JSON.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"

namespace Orvane::Transaction::File::Read::JSON {

nlohmann::json _init_data(int fd) {
    std::string text;
    LoadFile::ReadFast::read_all_fast(fd, text);
    if (text.empty()) return nullptr;
    return Orvane::JSON::Load(text);
}

}  // namespace Orvane::Transaction::File::Read::JSON

/*
 * Loads the file during construction and keeps only the result, with no descriptor left open.
 */
#include "Orvane/Transaction/File/RawReader.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/LoadFile.hpp"

namespace Orvane::Transaction::File {

namespace {
std::optional<std::string> read_file(const std::string& path) {
    if (path.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "path"}});
    return LoadFile::load_if_exists(path);
}
}  // namespace

RawReader::RawReader(const std::string& path) : data_(read_file(path)) { did_init_data_ = true; }

JSONReader::JSONReader(const std::string& path) {
    const auto text = read_file(path);
    // A missing file and an empty one both leave the document null, since empty text is not valid
    // JSON for the decoder.
    if (text && !text->empty()) data_ = Orvane::JSON::Load(*text, path);
    did_init_data_ = true;
}

}  // namespace Orvane::Transaction::File

/*
 * Keeps the document in memory and writes it back whole; get_data and save_or_die load it from the
 * descriptor unless set_data has supplied one.
 */
#include "Orvane/Transaction/File/JSON.hpp"

#include "Orvane/Autodie.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Transaction/File/Read/JSON.hpp"

namespace Orvane::Transaction::File {

void JSON::_init_data() { data_ = Read::JSON::_init_data(fh_.get()); }

nlohmann::json& JSON::get_data() {
    ensure_data();
    return data_;
}

void JSON::set_data(nlohmann::json data) {
    data_ = std::move(data);
    did_init_data_ = true;
}

int JSON::save_or_die(const SaveOptions& options) {
    ensure_data();
    SaveOptions whole = options;
    // A byte offset has no meaning for re-encoded JSON, so the caller's is dropped.
    whole.offset.reset();
    return _save_or_die(whole, 0);
}

void JSON::_write(int fd, std::size_t) { Autodie::syswrite_all(fd, Orvane::JSON::Dump(data_)); }

}  // namespace Orvane::Transaction::File

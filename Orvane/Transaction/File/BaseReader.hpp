// Orvane::Transaction::File::BaseReader: what every file view shares: its
// descriptor (kept open by read-write transactions only) and whether the
// data was loaded.
#pragma once

#include <ctime>
#include <optional>

#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Transaction::File {

class BaseReader {
public:
    virtual ~BaseReader() = default;

    // The open descriptor, -1 when there is none (readers close theirs).
    int get_fh() const noexcept { return fh_.get(); }

    // The modification time of the open descriptor, or nothing.
    std::optional<time_t> get_mtime() const noexcept;

protected:
    BaseReader() = default;
    FileUtils::Fd fh_;
    bool did_init_data_ = false;
};

}  // namespace Orvane::Transaction::File

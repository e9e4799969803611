// Orvane::Args::Paginate: the page of records an API call asks for.
#pragma once

#include <cstddef>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"

namespace Orvane {

class Args::Paginate {
public:
    // `start` is the offset of the first record (0-based). Throws
    // Exception::InvalidParameter for a size of 0.
    Paginate(std::size_t start, std::size_t size);

    std::size_t start() const { return start_; }
    std::size_t size() const { return size_; }

    // Cuts `data` (a list; anything else is left alone) to the page and gives
    // the number of records it held before.
    std::size_t apply(nlohmann::json& data) const;

private:
    std::size_t start_;
    std::size_t size_;
};

}  // namespace Orvane

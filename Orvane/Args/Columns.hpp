// Orvane::Args::Columns: the columns an API call wants in its records.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"

namespace Orvane {

class Args::Columns {
public:
    // Throws Exception::InvalidParameter when the list is empty.
    explicit Columns(std::vector<std::string> columns);

    const std::vector<std::string>& columns() const { return columns_; }
    bool has(std::string_view name) const;

    // Keeps only `columns` in each record of `data` (a record, or a list of
    // them). Columns that the first record lacks are appended to `invalid`
    // and named in `message`; when none is valid, the data is left whole.
    void apply(const std::vector<std::string>& columns, nlohmann::json& data, std::string& message,
               std::vector<std::string>& invalid) const;

private:
    std::vector<std::string> columns_;
};

}  // namespace Orvane

// Orvane::Args::Sort: one record sort of an API call (column, direction,
// method; methods in Orvane::Api2::Sort), and Orvane::Args::Sort::Utils,
// the parsing of the sort control arguments.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"

namespace Orvane {

class Args::Sort {
public:
    using json = nlohmann::json;

    // Throws Exception::InvalidParameter for an empty column or an unknown
    // method.
    Sort(std::string column, bool reverse, std::string method);

    const std::string& column() const { return column_; }
    bool reverse() const { return reverse_; }
    const std::string& method() const { return method_; }

    // Sorts `data` (a list of records; anything else is left alone) by the
    // column, stably; a record without the column sorts as the empty text.
    void apply(json& data) const;

    struct Utils {
        struct Entry {
            nlohmann::json column;  // null when none was named
            bool reverse = false;
            std::optional<std::string> method;
        };
        // The sorts of a map of control keys (the names after the sort
        // prefix): "column", "reverse", "method", then the same with "_N".
        static std::vector<Entry> parse_sorts(const nlohmann::json& controls);
    };

private:
    std::string column_;
    bool reverse_;
    std::string method_;
};

}  // namespace Orvane

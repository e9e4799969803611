// Orvane::Args::Filter: one record filter of an API call (column, type,
// term), and Orvane::Args::Filter::Utils, the comparisons behind it.
//
// Filter types, each a comparison of a record value v with the term t:
//   contains, begins, ends    v contains / begins / ends with t, ignoring
//                             letter case (t taken literally)
//   matches                   v matches t as a PCRE2 pattern (under limits)
//   eq, ne                    v equals / differs from t as text
//   lt                        v is "unlimited" (any case), or v < t as numbers
//   gt                        v is not "unlimited" and v > t as numbers
//   lt_handle_unlimited       v is neither "unlimited" nor 0, and v < t
//   gt_handle_unlimited       v is "unlimited", or 0, or v > t
// The column "*" (the wildcard) means any value of the record. A list value
// passes when any of its elements passes.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"

namespace Orvane::Regex {
class Pattern;
}

namespace Orvane {

class Args::Filter {
public:
    using json = nlohmann::json;

    // Throws Exception::InvalidParameter for an empty column, a type without
    // a comparison, or a "matches" term that does not compile.
    Filter(std::string column, std::string type, std::string term);

    const std::string& column() const { return column_; }
    const std::string& type() const { return type_; }
    const std::string& term() const { return term_; }

    // Removes from `data` (a list of records; anything else is left alone)
    // every record that does not pass; gives the removed records in order.
    json apply(json& data) const;

    // True when `value` (a record value, or a list of them) passes.
    bool passes(const json& value) const;

    struct Utils {
        using json = nlohmann::json;

        // The term's text meaning "no limit" to the lt/gt comparisons.
        static constexpr std::string_view UNLIMITED = "unlimited";
        static constexpr std::string_view WILDCARD_COLUMN = "*";
        // Types for which an empty term filters nothing.
        static constexpr std::array<std::string_view, 4> EMPTY_TERM_IS_NO_OP = {"contains", "begins", "ends",
                                                                                 "matches"};

        struct Triple {
            json column;  // null when the control arguments named none
            json type;
            json term;
        };
        // The filters of a map of control keys (the names after the filter
        // prefix): "column", "type", "term" give the first filter, the same
        // keys with "_N" the others, by N ascending.
        static std::vector<Triple> parse_filters(const json& controls);

        static int is_valid_filter_type(std::string_view type);

        // Removes from `records` in place every record that does not pass and
        // gives the removed records in their order. An empty term of a type of
        // EMPTY_TERM_IS_NO_OP removes nothing. Throws
        // Exception::InvalidParameter for an unknown type or a "matches" term
        // that does not compile; Exception::Generic when a match hits its limit.
        static json filter_by_column_type_term(json& records, std::string_view column, std::string_view type,
                                               std::string_view term);

        // 1 when at least one filter applies to `column` and `value` passes
        // every one that applies; else 0.
        static int check_value_for_column_versus_filters(const json& value, std::string_view column,
                                                         const std::vector<FilterPtr>& filters);

        static int column_is_wildcard(std::string_view column);
    };

private:
    std::string column_;
    std::string type_;
    std::string term_;
    std::shared_ptr<const Regex::Pattern> pattern_;  // for "matches"
};

}  // namespace Orvane

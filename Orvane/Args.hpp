// Orvane::Args: the argument object of an in-process API call.
//
// Wraps the call's argument map (a JSON object; null counts as {}). Typed
// access checks what the function requires and throws the library's
// exceptions naming the keys. Arguments whose names begin with "api." are
// control arguments, split off at construction into the record transforms
// that the result object (Orvane::Result) applies:
//
//   api.filter_column, api.filter_type, api.filter_term   one filter; more as
//                                        api.filter_column_0, _type_0, _term_0, ...
//   api.sort_column, api.sort_reverse, api.sort_method    one sort; more as _0, _1, ...
//   api.paginate_start (1-based), api.paginate_size        the page
//   api.columns, api.columns_0, ...                        the columns to keep
//
// A control argument that cannot be made into its object never throws from
// the constructor: it is kept in the invalid lists (the parsed values and
// the exception that refused them) for the API function to report.
#pragma once

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane {

class Args {
public:
    using json = nlohmann::json;

    class Filter;
    class Sort;
    class Paginate;
    class Columns;
    using FilterPtr = std::shared_ptr<const Filter>;
    using SortPtr = std::shared_ptr<const Sort>;
    using PaginatePtr = std::shared_ptr<const Paginate>;
    using ColumnsPtr = std::shared_ptr<const Columns>;

    // A control argument that was refused: its parsed values and why.
    struct Invalid {
        json args;
        Exception::Ptr error;
    };

    // The prefixes of the control arguments (after them: the control key).
    static constexpr std::string_view FILTER_PREFIX = "api.filter_";
    static constexpr std::string_view SORT_PREFIX = "api.sort_";
    static constexpr std::string_view PAGINATE_PREFIX = "api.paginate_";
    static constexpr std::string_view COLUMNS_PREFIX = "api.columns";

    // The description of the API function: its "sort_method" map gives the
    // sort method of a column for sorts that name none. (A type of its own,
    // so that Args({{"a", 1}, {"b", 2}}) is one argument map.)
    struct ApiInfo {
        json description;
    };

    explicit Args(json args = json::object());
    Args(json args, const ApiInfo& api_info);

    // The value of a key (null when absent, or when the arguments are not a
    // map); the values of several keys, in order.
    json get(std::string_view key) const;
    std::vector<json> get(std::initializer_list<std::string_view> keys) const;

    // The values as JSON booleans (Orvane::JSON::to_bool).
    json get_boolean(std::string_view key) const;
    std::vector<json> get_boolean(std::initializer_list<std::string_view> keys) const;

    // The values; throws Exception::MissingParameter (fields "name": the
    // first missing key, "names": all of them, "count") when any is absent.
    json get_required(std::string_view key) const;
    std::vector<json> get_required(std::initializer_list<std::string_view> keys) const;

    // As get_required, and throws Exception::Empty (fields "name", "names",
    // "count") when any value is null or of zero length.
    json get_length_required(std::string_view key) const;
    std::vector<json> get_length_required(std::initializer_list<std::string_view> keys) const;

    // The values of `key` and of its repeats (key-0, key-1, ..., as the form
    // parser stores a repeated field), in their order of arrival.
    std::vector<json> get_multiple(std::string_view key) const;
    // As get_multiple; throws Exception::MissingParameter naming the key when
    // there is no value.
    std::vector<json> get_required_multiple(std::string_view key) const;
    // As get_required_multiple; throws Exception::Empty naming the key when
    // any value is empty.
    std::vector<json> get_length_required_multiple(std::string_view key) const;
    // Throws Exception::Empty naming the key when any value is empty (no
    // values at all is allowed).
    std::vector<json> get_length_multiple(std::string_view key) const;

    // The key of each position of `key_name`'s values mapped to the value of
    // the same position of `value_name`'s (both through
    // get_length_required_multiple). Throws Exception::InvalidParameter naming
    // both when the counts differ.
    json map_length_required_multiple_to_key_values(std::string_view key_name, std::string_view value_name) const;

    // The argument names matching `pattern` (PCRE2, under match limits), in
    // byte order; their values in the same order. Throws
    // Exception::InvalidParameter when the pattern does not compile.
    std::vector<std::string> get_keys_like(std::string_view pattern) const;
    std::vector<json> get_args_like(std::string_view pattern) const;

    // 1 when the only arguments are control ones ("api." or "orvane_jsonapi"
    // names); else throws Exception::Generic (raw text listing the other
    // names, sorted, joined by ", ").
    int is_empty() const;

    bool exists(std::string_view key) const;
    std::vector<std::string> keys() const;
    void add(std::string_view key, json value);
    const json& get_raw_args_hr() const { return args_; }

    // The uploads among the arguments: a map from the form field that carried
    // each upload to {"path": temporary file, "name": upload name}. Only the
    // uploads of the last parsed form count (Orvane::Form::last_parsed_form):
    // arguments that merely name an existing file are ignored. An upload name
    // is kept only when safe: empty, or not "." or "..", free of control
    // characters and of \ * ? < > | ", and of '/' unless `allow_slash`.
    json get_uploaded_files(bool allow_slash = false) const;

    std::vector<FilterPtr> filters() const { return filters_; }
    std::vector<SortPtr> sorts() const { return sorts_; }
    std::vector<Invalid> invalid_filters() const { return invalid_filters_; }
    std::vector<Invalid> invalid_sorts() const { return invalid_sorts_; }
    PaginatePtr paginate() const { return pagination_; }
    ColumnsPtr columns() const { return columns_; }
    std::optional<Invalid> invalid_paginate() const { return invalid_pagination_; }
    // 1 when no columns were asked for or `name` is among them, else 0.
    int has_column(std::string_view name) const;

private:
    void parse_controls(const json& api_info);

    json args_;
    std::vector<FilterPtr> filters_;
    std::vector<Invalid> invalid_filters_;
    std::vector<SortPtr> sorts_;
    std::vector<Invalid> invalid_sorts_;
    PaginatePtr pagination_;
    std::optional<Invalid> invalid_pagination_;
    ColumnsPtr columns_;
};

}  // namespace Orvane

#include "Orvane/Args/Columns.hpp"
#include "Orvane/Args/Filter.hpp"
#include "Orvane/Args/Paginate.hpp"
#include "Orvane/Args/Sort.hpp"

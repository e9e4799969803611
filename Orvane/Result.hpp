// Orvane::Result: the result object of an in-process API call.
//
// The API function puts its data, status and localised errors, warnings and
// messages here; the caller reads them back or serialises them. The result
// also applies the record transforms that the arguments carry (columns,
// filters, sorts, page), remembering which were applied, so that a function
// may apply some itself and leave the rest to the generic pass:
//
//   result.data(records);
//   result.apply_any_filters_sorts_pagination(args);
//
// Sorts wait until every filter is done and the page until every sort is
// done (force_pagination aside). Setting new data forgets what was applied.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"

namespace Orvane {

class Result {
public:
    using json = nlohmann::json;
    using TextArgs = std::vector<json>;

    // The separator of errors_as_string and messages_as_string.
    static constexpr std::string_view DEFAULT_SEPARATOR = "\n";

    Result() = default;
    // A result from its serialised fields ("data", "errors", "messages",
    // "warnings", "status", "metadata"; others are ignored).
    static Result new_from_hashref(const json& record);
    // Copies every field of `other` into this one.
    Result& copy_from(const Result& other);

    const json& data() const { return data_; }
    // Stores the data and forgets the applied transforms; 0 when an error was
    // recorded, else 1.
    int data(json value);

    int status() const { return status_; }
    void status(bool flag) { status_ = flag ? 1 : 0; }

    // Localised (bracket notation, with `args`) and appended, prefixed by the
    // stage when one is set. A blank text (only white space) is ignored.
    void error(std::string_view text, const TextArgs& args = {});
    void message(std::string_view text, const TextArgs& args = {});
    // Appended unchanged; nullopt is ignored.
    void raw_error(std::optional<std::string> text);
    void raw_warning(std::optional<std::string> text);
    void raw_message(std::optional<std::string> text);
    // The exception's text: the localised text without identifier for an
    // Orvane::Exception, what() for another exception.
    void error_from_exception(const std::exception& e);
    void warning_from_exception(const std::exception& e);
    void error_from_exception(const std::exception_ptr& e);

    const std::optional<std::vector<std::string>>& errors() const { return errors_; }
    const std::optional<std::vector<std::string>>& warnings() const { return warnings_; }
    const std::optional<std::vector<std::string>>& messages() const { return messages_; }
    // The list joined by `separator`; "" when there is none.
    std::string errors_as_string(std::string_view separator = DEFAULT_SEPARATOR) const;
    std::string messages_as_string(std::string_view separator = DEFAULT_SEPARATOR) const;

    // Canned errors.
    void error_demo(std::string_view feature);
    void error_feature(std::string_view option);
    void error_quota();
    void error_weak(const json& minimum_strength);

    // Sets the data to the typed error payload (Orvane::APICommon::Error).
    Result& set_typed_error(std::string_view type, const json& options = nullptr);

    // The metadata: set one key, read one key (null when absent), or all.
    void metadata(std::string_view key, json value);
    json metadata(std::string_view key) const;
    const json& metadata() const { return metadata_; }

    std::optional<std::size_t> total_results() const { return total_; }
    void total_results(std::optional<std::size_t> count) { total_ = count; }

    // The stage prefixed to texts ("stage: text"); nullopt removes it.
    const std::optional<std::string>& stage() const { return stage_; }
    const std::optional<std::string>& stage(std::optional<std::string> name);

    // Columns, filters on columns the records have, wildcard filters, then
    // sorts and the page.
    void apply_any_filters_sorts_pagination(const Args& args);
    // Filters on columns the records have, then sorts and the page.
    void apply_non_wildcard_filters_sorts_pagination(const Args& args);
    // The page, whatever is unfinished, once.
    void force_pagination(const Args& args);

    void mark_as_done(const Args::FilterPtr& filter);
    void mark_as_done(const Args::SortPtr& sort);
    void mark_as_done(const Args::PaginatePtr& pagination);
    std::vector<Args::FilterPtr> finished_filters() const { return done_filters_; }
    std::vector<Args::SortPtr> finished_sorts() const { return done_sorts_; }
    Args::PaginatePtr finished_paginate() const { return done_pagination_; }
    // The filters or sorts of `args` not yet applied (compared by identity).
    std::vector<Args::FilterPtr> unfinished_filters(const Args& args) const;
    std::vector<Args::SortPtr> unfinished_sorts(const Args& args) const;

    // Every field whose name does not begin with "_".
    json for_public() const;
    // Every field (the transforms described by their settings).
    json TO_JSON() const;

private:
    void add_localized(std::optional<std::vector<std::string>>& list, std::string_view text, const TextArgs& args);
    void reset_transforms();
    void apply_columns(const Args& args);
    void apply_filters(const Args& args, bool wildcard);
    void apply_sorts_and_page(const Args& args);
    void paginate_once(const Args& args);

    json data_;
    std::optional<std::vector<std::string>> errors_, messages_, warnings_;
    int status_ = 1;
    json metadata_ = json::object();
    std::vector<Args::FilterPtr> done_filters_;
    std::vector<Args::SortPtr> done_sorts_;
    Args::PaginatePtr done_pagination_;
    std::optional<std::size_t> total_;
    std::optional<std::string> stage_;
};

}  // namespace Orvane

/*
 * Collects what an API call returns and applies the caller's filters, sorts and page to the data,
 * each at most once. Texts reach the lists either localised with a stage prefix or raw. Every
 * applied transform is remembered by pointer, and the lists of unfinished ones act as gates: an
 * open filter holds back the sorts, and an open sort holds back the page. Storing new data clears
 * that memory, so marks belong after the data they describe.
 */
#include "Orvane/Result.hpp"

#include <algorithm>

#include "Orvane/APICommon/Error.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

using json = nlohmann::json;

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Never fails for want of a translation: if the handle or the lookup throws, the text comes back
// as given, with its placeholders unfilled. A handle that could not be made is tried again at the
// next call, because a static whose initialiser throws stays uninitialised.
std::string localized(std::string_view text, const Result::TextArgs& args) {
    try {
        static const std::shared_ptr<Locale::Handle> handle = Locale::get_handle();
        return handle->makevar(Locale::Phrase::trusted(text), args);
    } catch (...) {
        return std::string(text);
    }
}

std::string joined(const std::optional<std::vector<std::string>>& list, std::string_view sep) {
    std::string out;
    if (!list) return out;
    for (std::size_t i = 0; i < list->size(); ++i) {
        if (i) out += sep;
        out += (*list)[i];
    }
    return out;
}

// A list that was never started becomes null, which keeps it distinct from an empty one, written
// as [].
json list_json(const std::optional<std::vector<std::string>>& list) { return list ? json(*list) : json(nullptr); }

std::optional<std::vector<std::string>> list_from(const json& v) {
    if (!v.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(Value::to_text(e));
    return out;
}

// A lone object or scalar counts as one record, null as none.
std::size_t record_count(const json& data) {
    if (data.is_array()) return data.size();
    return data.is_null() ? 0 : 1;
}

// An object that is not in an array is its own first record; a scalar or an empty array has none.
const json* first_record(const json& data) {
    if (data.is_array()) return data.empty() ? nullptr : &data.front();
    return data.is_object() ? &data : nullptr;
}

// The first record stands for all of them: a column that only later records have counts as absent.
bool first_has(const json& data, const std::string& column) {
    const json* first = first_record(data);
    return first && first->is_object() && first->contains(column);
}

template <class P>
bool contains_ptr(const std::vector<P>& list, const P& p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

std::string exception_text(const std::exception& e) {
    if (auto* oe = dynamic_cast<const Exception::Error*>(&e)) return oe->to_locale_string_no_id();
    return e.what();
}

}  // namespace

// Anything but an object gives a default result, with status 1 and empty metadata. A missing
// "status" also leaves 1, and a field that is not an array leaves its list unset.
Result Result::new_from_hashref(const json& record) {
    Result r;
    if (!record.is_object()) return r;
    r.data_ = record.value("data", json());
    r.errors_ = list_from(record.value("errors", json()));
    r.messages_ = list_from(record.value("messages", json()));
    r.warnings_ = list_from(record.value("warnings", json()));
    if (record.contains("status")) r.status(Value::is_true(record["status"]));
    if (record.contains("metadata") && record["metadata"].is_object()) r.metadata_ = record["metadata"];
    return r;
}

Result& Result::copy_from(const Result& other) {
    *this = other;
    return *this;
}

// The errors stay as they are; they only decide the returned number. The status is not touched.
int Result::data(json value) {
    reset_transforms();
    data_ = std::move(value);
    return (errors_ && !errors_->empty()) ? 0 : 1;
}

void Result::add_localized(std::optional<std::vector<std::string>>& list, std::string_view text,
                           const TextArgs& args) {
    if (is_blank(text)) return;
    std::string out = localized(text, args);
    // The prefix is added after localising, so the stage name itself is not translated: stage
    // "Import" and text "Failed" give "Import: Failed". A stage of "0" counts as none, like an
    // empty one.
    if (stage_ && !stage_->empty() && *stage_ != "0") out = *stage_ + ": " + out;
    if (!list) list.emplace();
    list->push_back(std::move(out));
}

// Recording an error does not lower the status; the caller sets that separately.
void Result::error(std::string_view text, const TextArgs& args) { add_localized(errors_, text, args); }
void Result::message(std::string_view text, const TextArgs& args) { add_localized(messages_, text, args); }

namespace {
void append_raw(std::optional<std::vector<std::string>>& list, std::optional<std::string> text) {
    // Returning before the list is created keeps it unset when there is nothing to add. An empty
    // string, unlike nullopt, is appended.
    if (!text) return;
    if (!list) list.emplace();
    list->push_back(std::move(*text));
}
}  // namespace

void Result::raw_error(std::optional<std::string> text) { append_raw(errors_, std::move(text)); }
void Result::raw_warning(std::optional<std::string> text) { append_raw(warnings_, std::move(text)); }
void Result::raw_message(std::optional<std::string> text) { append_raw(messages_, std::move(text)); }

void Result::error_from_exception(const std::exception& e) { raw_error(exception_text(e)); }
void Result::warning_from_exception(const std::exception& e) { raw_warning(exception_text(e)); }

void Result::error_from_exception(const std::exception_ptr& e) {
    if (!e) return;
    // Rethrowing is how the type behind the pointer is found. The last handler takes thrown values
    // that are not derived from std::exception.
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        error_from_exception(ex);
    } catch (...) {
        raw_error("Unknown error");
    }
}

std::string Result::errors_as_string(std::string_view separator) const { return joined(errors_, separator); }
std::string Result::messages_as_string(std::string_view separator) const { return joined(messages_, separator); }

// The canned errors pass through error(), so they are localised and carry the stage like any
// other.
void Result::error_demo(std::string_view feature) {
    error("You cannot use the “[_1]” feature in demo mode.", {std::string(feature)});
}
void Result::error_feature(std::string_view option) {
    error("This feature requires the “[_1]” option and is not enabled on your account.", {std::string(option)});
}
void Result::error_quota() { error("You have exceeded your disk quota."); }
void Result::error_weak(const json& minimum_strength) {
    error("The password you selected cannot be used because it is too weak. Use a password with a strength rating of "
          "[_1] or higher.",
          {minimum_strength});
}

// Goes through data(), so the transforms applied to the former data are forgotten as well.
Result& Result::set_typed_error(std::string_view type, const json& options) {
    data(APICommon::Error::convert_to_payload(type, options));
    return *this;
}

void Result::metadata(std::string_view key, json value) {
    if (!metadata_.is_object()) metadata_ = json::object();
    metadata_[std::string(key)] = std::move(value);
}

// Returns a copy. A key stored as null looks the same as an absent one, which apply_filters relies
// on when it decides whether to count.
json Result::metadata(std::string_view key) const {
    if (!metadata_.is_object()) return nullptr;
    auto it = metadata_.find(std::string(key));
    return it == metadata_.end() ? json(nullptr) : *it;
}

const std::optional<std::string>& Result::stage(std::optional<std::string> name) {
    stage_ = std::move(name);
    return stage_;
}

void Result::reset_transforms() {
    done_filters_.clear();
    done_sorts_.clear();
    done_pagination_.reset();
    total_.reset();
    // The count is written only while absent, so a leftover one would describe the former data.
    // Other keys are kept.
    if (metadata_.is_object()) metadata_.erase("records_before_filter");
}

// Unlike filters, sorts and the page, columns are not remembered as done, so each call applies
// them again.
void Result::apply_columns(const Args& args) {
    const auto columns = args.columns();
    if (!columns) return;
    std::string msg;
    std::vector<std::string> invalid;
    columns->apply(columns->columns(), data_, msg, invalid);
    if (!msg.empty()) raw_message(msg);
    if (!invalid.empty()) metadata("invalid_columns", invalid);
}

// Makes one of two passes: with wildcard false it takes filters on a named column that the first
// record has, with true only the wildcard ones. A filter whose column is missing stays unfinished,
// which leaves it to a later pass and holds back the sorts and the page.
void Result::apply_filters(const Args& args, bool wildcard) {
    const auto filters = args.filters();
    if (filters.empty()) return;
    // Counted once, before any filter here runs: if 50 records shrink to 20 and a later pass
    // filters again, the value stays 50.
    if (!wildcard && metadata("records_before_filter").is_null()) metadata("records_before_filter", record_count(data_));
    if (data_.is_null()) return;
    for (const auto& f : filters) {
        if (contains_ptr(done_filters_, f)) continue;
        const bool is_wild = Args::Filter::Utils::column_is_wildcard(f->column());
        if (wildcard ? !is_wild : (is_wild || !first_has(data_, f->column()))) continue;
        f->apply(data_);
        done_filters_.push_back(f);
    }
}

void Result::paginate_once(const Args& args) {
    const auto page = args.paginate();
    // Applying the same page twice would cut a page out of a page.
    if (!page || done_pagination_ == page) return;
    total_ = page->apply(data_);
    done_pagination_ = page;
}

// Does nothing while a filter is open, since a page taken before filtering would hold the wrong
// records.
void Result::apply_sorts_and_page(const Args& args) {
    if (!unfinished_filters(args).empty()) return;
    for (const auto& s : args.sorts()) {
        if (contains_ptr(done_sorts_, s)) continue;
        // Stops rather than skips, to keep the sorts in order: if the second of three lacks its
        // column, the second and third both stay open and the page waits. Without any record there
        // is no column to check, so the sorts are marked done and the page can follow.
        if (first_record(data_) && !first_has(data_, s->column())) break;
        s->apply(data_);
        done_sorts_.push_back(s);
    }
    if (!unfinished_sorts(args).empty()) return;
    paginate_once(args);
}

void Result::apply_any_filters_sorts_pagination(const Args& args) {
    apply_columns(args);
    apply_filters(args, false);
    apply_filters(args, true);
    apply_sorts_and_page(args);
}

// Wildcard filters are left alone here. One that is not yet marked done therefore keeps the sorts
// and the page waiting.
void Result::apply_non_wildcard_filters_sorts_pagination(const Args& args) {
    apply_filters(args, false);
    apply_sorts_and_page(args);
}

void Result::force_pagination(const Args& args) { paginate_once(args); }

// For a function that did the filtering itself. Call it after data(), which clears the marks; null
// and repeated filters are ignored.
void Result::mark_as_done(const Args::FilterPtr& filter) {
    if (filter && !contains_ptr(done_filters_, filter)) done_filters_.push_back(filter);
}
void Result::mark_as_done(const Args::SortPtr& sort) {
    if (sort && !contains_ptr(done_sorts_, sort)) done_sorts_.push_back(sort);
}
// Replaces the former mark, and null removes it. The total is not set here; total_results() does
// that.
void Result::mark_as_done(const Args::PaginatePtr& pagination) { done_pagination_ = pagination; }

// Matching works by pointer, so two filters with equal settings are still separate, and args must
// hand out the same objects at each call.
std::vector<Args::FilterPtr> Result::unfinished_filters(const Args& args) const {
    std::vector<Args::FilterPtr> out;
    for (const auto& f : args.filters()) {
        if (!contains_ptr(done_filters_, f)) out.push_back(f);
    }
    return out;
}

std::vector<Args::SortPtr> Result::unfinished_sorts(const Args& args) const {
    std::vector<Args::SortPtr> out;
    for (const auto& s : args.sorts()) {
        if (!contains_ptr(done_sorts_, s)) out.push_back(s);
    }
    return out;
}

json Result::for_public() const {
    json out = {{"data", data_},
                {"errors", list_json(errors_)},
                {"messages", list_json(messages_)},
                {"warnings", list_json(warnings_)},
                {"status", status_},
                {"metadata", metadata_}};
    return out;
}

// Extends for_public with the underscore keys. The page and the total are null when unset, while
// "_stage" is left out altogether.
json Result::TO_JSON() const {
    json out = for_public();
    json filters = json::array(), sorts = json::array();
    for (const auto& f : done_filters_) filters.push_back({{"column", f->column()}, {"type", f->type()}, {"term", f->term()}});
    for (const auto& s : done_sorts_) sorts.push_back({{"column", s->column()}, {"reverse", s->reverse()}, {"method", s->method()}});
    out["_done_filters"] = filters;
    out["_done_sorts"] = sorts;
    out["_done_pagination"] =
        done_pagination_ ? json{{"start", done_pagination_->start()}, {"size", done_pagination_->size()}} : json();
    out["_total_results"] = total_ ? json(*total_) : json();
    if (stage_) out["_stage"] = *stage_;
    return out;
}

}  // namespace Orvane

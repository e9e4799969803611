/*
 * Decides which API records pass a filter of column, type and term, and takes out those that fail.
 * The type picks a function from the table in comparisons(), which gets the value's text, the term
 * and, for "matches", a compiled pattern. Utils::parse_filters first groups raw control keys into
 * triples, from which Args builds Filter objects. Their constructor checks column and type and
 * compiles the pattern, so apply and passes can rely on them. Utils::filter_by_column_type_term
 * does the work of apply without an object.
 */
#include "Orvane/Args/Filter.hpp"

#include "Orvane/Args/ControlKeys.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "Orvane/Exception.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

using json = nlohmann::json;
using Utils = Args::Filter::Utils;

std::string folded(std::string_view s) {
    std::string out(s);
    // The cast is needed because tolower is undefined for negative values other than EOF, which
    // bytes from 0x80 up can be as plain char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool is_unlimited(std::string_view v) { return folded(v) == Utils::UNLIMITED; }

// One comparison of a value's text with the term.
using Compare = bool (*)(std::string_view v, std::string_view t, const Regex::Pattern* p);

bool f_contains(std::string_view v, std::string_view t, const Regex::Pattern*) {
    return folded(v).find(folded(t)) != std::string::npos;
}
bool f_begins(std::string_view v, std::string_view t, const Regex::Pattern*) {
    return folded(v).starts_with(folded(t));
}
bool f_ends(std::string_view v, std::string_view t, const Regex::Pattern*) { return folded(v).ends_with(folded(t)); }
// The one comparison that reads p, without a null check: whoever picks "matches" must supply the
// pattern.
bool f_matches(std::string_view v, std::string_view, const Regex::Pattern* p) { return p->matches(v); }
bool f_eq(std::string_view v, std::string_view t, const Regex::Pattern*) { return v == t; }
bool f_ne(std::string_view v, std::string_view t, const Regex::Pattern*) { return v != t; }
bool f_lt(std::string_view v, std::string_view t, const Regex::Pattern*) {
    return is_unlimited(v) || Value::to_number(v) < Value::to_number(t);
}
bool f_gt(std::string_view v, std::string_view t, const Regex::Pattern*) {
    return !is_unlimited(v) && Value::to_number(v) > Value::to_number(t);
}
// In this pair 0 and the unlimited text both count as greater than any term. With the term 5, lt
// passes 3 but not 0, while gt passes 0 and 7.
bool f_lt_handle_unlimited(std::string_view v, std::string_view t, const Regex::Pattern*) {
    return !is_unlimited(v) && Value::to_number(v) != 0 && Value::to_number(v) < Value::to_number(t);
}
bool f_gt_handle_unlimited(std::string_view v, std::string_view t, const Regex::Pattern*) {
    return is_unlimited(v) || Value::to_number(v) == 0 || Value::to_number(v) > Value::to_number(t);
}

// The table is built on first use, and std::less<> lets a string_view be looked up without making
// a string.
const std::map<std::string, Compare, std::less<>>& comparisons() {
    static const std::map<std::string, Compare, std::less<>> table = {
        {"contains", f_contains},
        {"begins", f_begins},
        {"ends", f_ends},
        {"matches", f_matches},
        {"eq", f_eq},
        {"ne", f_ne},
        {"lt", f_lt},
        {"gt", f_gt},
        {"lt_handle_unlimited", f_lt_handle_unlimited},
        {"gt_handle_unlimited", f_gt_handle_unlimited},
    };
    return table;
}

Compare comparison_or_die(std::string_view type) {
    auto it = comparisons().find(type);
    if (it == comparisons().end()) {
        throw Exception::InvalidParameter("“[_1]” is not a valid filter type.", {std::string(type)});
    }
    return it->second;
}

bool value_passes(const json& value, Compare cmp, std::string_view term, const Regex::Pattern* p) {
    // A list passes when at least one element does, at any depth, so an empty list fails and "ne"
    // passes as soon as one element differs from the term.
    if (value.is_array()) {
        return std::any_of(value.begin(), value.end(),
                           [&](const json& e) { return value_passes(e, cmp, term, p); });
    }
    return cmp(Value::to_text(value), term, p);
}

bool record_passes(const json& record, std::string_view column, Compare cmp, std::string_view term,
                   const Regex::Pattern* p) {
    // A record that is not an object is compared itself, whatever the column. Further down, a
    // column the record lacks is compared as null rather than skipped.
    if (!record.is_object()) return value_passes(record, cmp, term, p);
    if (column == Utils::WILDCARD_COLUMN) {
        return std::any_of(record.begin(), record.end(),
                           [&](const json& v) { return value_passes(v, cmp, term, p); });
    }
    auto it = record.find(std::string(column));
    return value_passes(it == record.end() ? json(nullptr) : *it, cmp, term, p);
}

// Both halves keep their order: records is left with those that pass, and the failing ones are
// returned.
json remove_failing(json& records, std::string_view column, Compare cmp, std::string_view term,
                    const Regex::Pattern* p) {
    json removed = json::array();
    if (!records.is_array()) return removed;
    json kept = json::array();
    for (auto& r : records) {
        if (record_passes(r, column, cmp, term, p)) {
            kept.push_back(std::move(r));
        } else {
            removed.push_back(std::move(r));
        }
    }
    records = std::move(kept);
    return removed;
}

bool empty_term_is_no_op(std::string_view type, std::string_view term) {
    return term.empty() && std::find(Utils::EMPTY_TERM_IS_NO_OP.begin(), Utils::EMPTY_TERM_IS_NO_OP.end(), type) !=
                               Utils::EMPTY_TERM_IS_NO_OP.end();
}

}  // namespace

Args::Filter::Filter(std::string column, std::string type, std::string term)
    : column_(std::move(column)), type_(std::move(type)), term_(std::move(term)) {
    if (column_.empty()) throw Exception::InvalidParameter("A filter needs a column.");
    comparison_or_die(type_);
    // A pattern that does not compile throws here, when the filter is made, not while records are
    // being filtered.
    if (type_ == "matches") pattern_ = std::make_shared<Regex::Pattern>(term_);
}

json Args::Filter::apply(json& data) const {
    if (empty_term_is_no_op(type_, term_)) return json::array();
    return remove_failing(data, column_, comparison_or_die(type_), term_, pattern_.get());
}

bool Args::Filter::passes(const json& value) const {
    if (empty_term_is_no_op(type_, term_)) return true;
    return value_passes(value, comparison_or_die(type_), term_, pattern_.get());
}

std::vector<Utils::Triple> Utils::parse_filters(const json& controls) {
    // The map is ordered by number, and the bare "column" has -1, so that filter comes first and
    // number 2 precedes 10. The keys column_0 and term_0 fill one Triple, whose type stays null
    // until Args puts in the default.
    std::map<long, Triple> by_number;
    if (!controls.is_object()) return {};
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        for (auto [base, slot] : {std::pair{"column", &Triple::column}, std::pair{"type", &Triple::type},
                                  std::pair{"term", &Triple::term}}) {
            if (auto n = control_number_of(it.key(), base)) {
                by_number[*n].*slot = it.value();
                break;
            }
        }
    }
    std::vector<Triple> out;
    for (auto& [n, t] : by_number) out.push_back(std::move(t));
    return out;
}

int Utils::is_valid_filter_type(std::string_view type) { return comparisons().contains(type) ? 1 : 0; }

json Utils::filter_by_column_type_term(json& records, std::string_view column, std::string_view type,
                                       std::string_view term) {
    // The type is looked up before the empty-term test, so an unknown type throws even when the
    // term is empty.
    Compare cmp = comparison_or_die(type);
    if (empty_term_is_no_op(type, term)) return json::array();
    std::optional<Regex::Pattern> pattern;
    if (type == "matches") pattern.emplace(term);
    return remove_failing(records, column, cmp, term, pattern ? &*pattern : nullptr);
}

// The result is 1 only when at least one filter names exactly this column and the value passes all
// that do; with no such filter it is 0. Null pointers in the list are skipped.
int Utils::check_value_for_column_versus_filters(const json& value, std::string_view column,
                                                 const std::vector<FilterPtr>& filters) {
    bool any = false;
    for (const auto& f : filters) {
        if (!f || f->column() != column) continue;
        any = true;
        if (!f->passes(value)) return 0;
    }
    return any ? 1 : 0;
}

int Utils::column_is_wildcard(std::string_view column) { return column == WILDCARD_COLUMN ? 1 : 0; }

}  // namespace Orvane

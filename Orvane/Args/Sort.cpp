#include "Orvane/Args/Sort.hpp"

#include <algorithm>
#include <map>

#include "Orvane/Api2.hpp"
#include "Orvane/Args/ControlKeys.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

using json = nlohmann::json;

const json& column_of(const json& record, const std::string& column) {
    static const json none;
    if (!record.is_object()) return none;
    auto it = record.find(column);
    return it == record.end() ? none : *it;
}

std::string folded_text(const json& v) {
    std::string s = Value::to_text(v);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The key of a value for numeric_zero_as_max: 0 (and "unlimited") last.
double zero_as_max(const json& v) {
    const std::string t = folded_text(v);
    const double n = Value::to_number(v);
    return (n == 0 || t == "unlimited") ? std::numeric_limits<double>::infinity() : n;
}

}  // namespace

Args::Sort::Sort(std::string column, bool reverse, std::string method)
    : column_(std::move(column)), reverse_(reverse), method_(std::move(method)) {
    if (column_.empty()) throw Exception::InvalidParameter("A sort needs a column.");
    if (!Api2::Sort::is_valid_sort_method(method_)) {
        throw Exception::InvalidParameter("“[_1]” is not a valid sort method.", {method_});
    }
}

void Args::Sort::apply(json& data) const {
    if (!data.is_array()) return;
    auto less = [&](const json& a, const json& b) {
        const json& va = column_of(a, column_);
        const json& vb = column_of(b, column_);
        if (method_ == "numeric") return Value::to_number(va) < Value::to_number(vb);
        if (method_ == "numeric_zero_as_max") return zero_as_max(va) < zero_as_max(vb);
        return folded_text(va) < folded_text(vb);
    };
    std::vector<json> records(std::make_move_iterator(data.begin()), std::make_move_iterator(data.end()));
    if (reverse_) {
        std::stable_sort(records.begin(), records.end(), [&](const json& a, const json& b) { return less(b, a); });
    } else {
        std::stable_sort(records.begin(), records.end(), less);
    }
    data = json(std::move(records));
}

std::vector<Args::Sort::Utils::Entry> Args::Sort::Utils::parse_sorts(const json& controls) {
    std::map<long, Entry> by_number;
    if (!controls.is_object()) return {};
    for (auto it = controls.begin(); it != controls.end(); ++it) {
        if (auto n = control_number_of(it.key(), "column")) {
            by_number[*n].column = it.value();
        } else if (auto r = control_number_of(it.key(), "reverse")) {
            by_number[*r].reverse = Value::is_true(it.value());
        } else if (auto m = control_number_of(it.key(), "method")) {
            if (!it.value().is_null()) by_number[*m].method = Value::to_text(it.value());
        }
    }
    std::vector<Entry> out;
    for (auto& [n, e] : by_number) out.push_back(std::move(e));
    return out;
}

}  // namespace Orvane

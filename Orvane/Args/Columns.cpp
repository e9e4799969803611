/*
 * Cuts API records down to the columns asked for. apply works from the list it is given, not from
 * columns_, judges by the first record alone which columns exist, and has keep_only rebuild each
 * record with those. Unknown columns are reported through message and invalid rather than thrown.
 */
#include "Orvane/Args/Columns.hpp"

#include <algorithm>

#include "Orvane/Exception.hpp"

namespace Orvane {

namespace {

// A record that lacks a column gets no entry for it, and one that is not an object stays as it is.
void keep_only(nlohmann::json& record, const std::vector<std::string>& columns) {
    if (!record.is_object()) return;
    nlohmann::json kept = nlohmann::json::object();
    for (const auto& c : columns) {
        auto it = record.find(c);
        if (it != record.end()) kept[c] = std::move(*it);
    }
    record = std::move(kept);
}

}  // namespace

Args::Columns::Columns(std::vector<std::string> columns) : columns_(std::move(columns)) {
    if (columns_.empty()) throw Exception::InvalidParameter("Name at least one column.");
}

bool Args::Columns::has(std::string_view name) const {
    return std::find(columns_.begin(), columns_.end(), name) != columns_.end();
}

void Args::Columns::apply(const std::vector<std::string>& columns, nlohmann::json& data, std::string& message,
                          std::vector<std::string>& invalid) const {
    // An empty list, or a first record that is not an object, leaves data, message and invalid
    // untouched.
    const nlohmann::json* first = data.is_array() ? (data.empty() ? nullptr : &data.front()) : &data;
    if (!first || !first->is_object()) return;
    std::vector<std::string> valid;
    for (const auto& c : columns) {
        if (first->contains(c)) {
            valid.push_back(c);
        } else {
            invalid.push_back(c);
        }
    }
    if (valid.empty()) {
        message = "None of the requested columns exist; all columns are returned.";
        return;
    }
    if (valid.size() != columns.size()) message = "Some of the requested columns do not exist.";
    if (data.is_array()) {
        for (auto& r : data) keep_only(r, valid);
    } else {
        keep_only(data, valid);
    }
}

}  // namespace Orvane

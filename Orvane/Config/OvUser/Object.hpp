// Orvane::Config::OvUser::Object: an account's data as an object.
//
// The data is a JSON map with the data file's names and values and the keys
// the loader computes: USER, DBOWNER, DOMAIN, DOMAINS, DEADDOMAINS,
// HOMEDIRLINKS, RS, LOCALE, __LOCALE_MISSING and MTIME
// (Orvane::Config::LoadOvUserFile).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::Config::OvUser {

class Object {
public:
    using json = nlohmann::json;

    // An empty object (no data).
    Object() = default;
    // The map itself as an object (a value that is no map gives an empty one).
    static Object adopt(json map);

    // The whole map.
    const json& data() const noexcept { return data_; }
    json& data() noexcept { return data_; }
    // The value of `key`, null when missing.
    const json& get(std::string_view key) const;
    // The text of `key` (Orvane::Value::to_text), "" when missing.
    std::string text(std::string_view key) const;
    bool empty() const noexcept { return data_.empty(); }

    // The account's name (USER).
    std::string username() const;
    // DOMAIN followed by DOMAINS (a new list).
    std::vector<std::string> domains_ar() const;
    // The non-empty values of CONTACTEMAIL and CONTACTEMAIL2, in that order.
    std::vector<std::string> contact_emails_ar() const;
    // CHILD_WORKLOADS split at commas (empty fields kept); empty for "".
    std::vector<std::string> child_workloads() const;
    // Their count: 0 for "", else one more than the number of commas.
    std::size_t child_workloads_count() const;

private:
    json data_ = json::object();
};

}  // namespace Orvane::Config::OvUser

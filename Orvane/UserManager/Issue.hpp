// Orvane::UserManager::Issue: a problem attached to a listed account (a quota
// used up or near its limit).
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::UserManager {

class Issue {
public:
    using json = nlohmann::json;

    // Severities and the area of quota issues.
    static constexpr std::string_view ERROR = "error";
    static constexpr std::string_view WARNING = "warning";
    static constexpr std::string_view AREA_QUOTA = "quota";

    // Fields: type, area, service, message, used, limit.
    explicit Issue(json fields = json::object()) : fields_(fields.is_object() ? std::move(fields) : json::object()) {}

    const json& get(std::string_view field) const;
    void set(std::string_view field, json value) { fields_[std::string(field)] = std::move(value); }
    // 100 * used / limit when both are non-zero, else 0.0.
    double percent_used() const;
    json as_hashref() const { return fields_; }

private:
    json fields_;
};

}  // namespace Orvane::UserManager

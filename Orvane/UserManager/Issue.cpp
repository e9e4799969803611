#include "Orvane/UserManager/Issue.hpp"

#include "Orvane/Value.hpp"

namespace Orvane::UserManager {

const nlohmann::json& Issue::get(std::string_view field) const {
    static const json none;
    auto it = fields_.find(std::string(field));
    return it == fields_.end() ? none : *it;
}

double Issue::percent_used() const {
    const double used = Value::to_number(get("used"));
    const double limit = Value::to_number(get("limit"));
    if (used == 0 || limit == 0) return 0.0;
    return 100.0 * used / limit;
}

}  // namespace Orvane::UserManager

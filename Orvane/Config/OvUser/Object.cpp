#include "Orvane/Config/OvUser/Object.hpp"

#include <algorithm>

#include "Orvane/Value.hpp"

namespace Orvane::Config::OvUser {

using json = nlohmann::json;

Object Object::adopt(json map) {
    Object o;
    if (map.is_object()) o.data_ = std::move(map);
    return o;
}

const json& Object::get(std::string_view key) const {
    static const json null_value;
    auto it = data_.find(key);
    return it == data_.end() ? null_value : *it;
}

std::string Object::text(std::string_view key) const { return Value::to_text(get(key)); }

std::string Object::username() const { return text("USER"); }

std::vector<std::string> Object::domains_ar() const {
    std::vector<std::string> out;
    out.push_back(text("DOMAIN"));
    const json& more = get("DOMAINS");
    if (more.is_array())
        for (const auto& d : more) out.push_back(Value::to_text(d));
    return out;
}

std::vector<std::string> Object::contact_emails_ar() const {
    std::vector<std::string> out;
    for (const char* key : {"CONTACTEMAIL", "CONTACTEMAIL2"}) {
        std::string v = text(key);
        if (!v.empty()) out.push_back(std::move(v));
    }
    return out;
}

std::vector<std::string> Object::child_workloads() const {
    const std::string list = text("CHILD_WORKLOADS");
    std::vector<std::string> out;
    if (list.empty()) return out;
    std::size_t start = 0;
    for (;;) {
        const auto comma = list.find(',', start);
        out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

std::size_t Object::child_workloads_count() const {
    const std::string list = text("CHILD_WORKLOADS");
    if (list.empty()) return 0;
    return 1 + static_cast<std::size_t>(std::count(list.begin(), list.end(), ','));
}

}  // namespace Orvane::Config::OvUser

#include "Orvane/ValidationAccessor.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

const nlohmann::json& ValidationAccessor::get(std::string_view name) const {
    static const json none;
    auto it = attrs_.find(std::string(name));
    return it == attrs_.end() ? none : *it;
}

void ValidationAccessor::set(std::string_view name, json value) { attrs_[std::string(name)] = std::move(value); }

bool ValidationAccessor::has(std::string_view name) const { return attrs_.contains(std::string(name)); }

nlohmann::json ValidationAccessor::accessor(std::string_view name, json value) {
    check(name, value);
    set(name, value);
    return value;
}

ValidationAccessor::Accessor ValidationAccessor::make_accessor(std::string name) {
    return [name = std::move(name)](ValidationAccessor& obj, std::optional<json> value) -> json {
        if (!value) return obj.get(name);
        return obj.accessor(name, std::move(*value));
    };
}

void ValidationAccessor::init(json attrs) {
    if (attrs.is_null()) attrs = json::object();
    if (!attrs.is_object()) throw Exception::InvalidParameter("A record is made from a map of attributes.");
    attrs_ = std::move(attrs);
    for (auto it = attrs_.begin(); it != attrs_.end(); ++it) check(it.key(), it.value());
}

std::optional<bool> ValidationAccessor::validate(std::string_view, const json&) const { return std::nullopt; }

void ValidationAccessor::refuse(std::string_view name, const json& value) const {
    throw Exception::InvalidParameter("The value “[_1]” is not valid for “[_2]”.",
                                      {Value::to_text(value), std::string(name)},
                                      {{"name", std::string(name)}, {"value", value}});
}

void ValidationAccessor::check(std::string_view name, const json& value) const {
    if (!VALIDATION()) return;
    if (auto ok = validate(name, value); ok && !*ok) refuse(name, value);
}

}  // namespace Orvane

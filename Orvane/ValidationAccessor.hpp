// Orvane::ValidationAccessor: the base of record classes that check their
// attributes.
//
// A record is a map of attribute names to values. A class may define a
// validator per attribute (validator()); when validation is on (VALIDATION,
// default true), every value given to the constructor (init) or to a setter
// (accessor with a value) goes through it, and a refused value throws
// Exception::InvalidParameter (fields "name": the attribute, "value") with a
// localised text that names both. At construction the whole map is stored
// before any validator runs, so validators see the record's other
// attributes whatever their order.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane {

class ValidationAccessor {
public:
    using json = nlohmann::json;

    virtual ~ValidationAccessor() = default;

    // The stored value (null when absent) and a store without validation.
    const json& get(std::string_view name) const;
    void set(std::string_view name, json value);
    bool has(std::string_view name) const;
    const json& attributes() const { return attrs_; }

    // The accessor of one attribute: without a value, get(name); with one,
    // the value validated (throws on refusal), stored, and returned.
    json accessor(std::string_view name) const { return get(name); }
    json accessor(std::string_view name, json value);

    // An accessor object for the attribute `name` (what a class makes for each
    // of its attributes).
    using Accessor = std::function<json(ValidationAccessor&, std::optional<json>)>;
    static Accessor make_accessor(std::string name);

protected:
    ValidationAccessor() = default;
    // Stores `attrs` (a map; null is an empty map), then validates each value.
    // Throws Exception::InvalidParameter for a value that is not a map.
    void init(json attrs);

    // Whether validators run.
    virtual bool VALIDATION() const { return true; }
    // The validator of `name`: nullopt when the class has none, else whether
    // the value is accepted (a validator may also throw its own exception).
    virtual std::optional<bool> validate(std::string_view name, const json& value) const;

    // Throws the refusal of `value` for `name`.
    [[noreturn]] void refuse(std::string_view name, const json& value) const;

    json attrs_ = json::object();

private:
    void check(std::string_view name, const json& value) const;
};

}  // namespace Orvane

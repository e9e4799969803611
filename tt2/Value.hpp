// tt2::Value: the data a template sees.
//
// A value is undefined, a text, a number (integer or real), a list, a hash, a
// callable or an object with methods. Lists and hashes are shared by reference,
// as in the template language: copying a Value copies the reference, so a
// change made through one copy is seen through all of them (this is what makes
// INCLUDE's shallow copy of the variables behave as it should). As with any
// reference counting, a container that holds itself is never freed.
//
// Truth, text and number follow the template language: undefined, "", "0" and
// the number 0 are false; integers print without a fraction, reals with at
// most 15 significant digits; a text's number is its leading numeric prefix.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tt2 {

class Value;
class Object;
using List = std::vector<Value>;
using Hash = std::map<std::string, Value, std::less<>>;
using ListPtr = std::shared_ptr<List>;
using HashPtr = std::shared_ptr<Hash>;
using ObjectPtr = std::shared_ptr<Object>;

// A callable value. Named arguments (name => value) arrive as a trailing hash,
// as the template language passes them. Throw tt2::Exception to raise an error
// that templates can CATCH.
using Callable = std::function<Value(const List& args)>;
using CallablePtr = std::shared_ptr<const Callable>;

// An exception raised inside a template (THROW, a failing call, a missing
// template...). `type` selects the CATCH block ("file", "undef", user types).
class Exception : public std::exception {
public:
    Exception(std::string type, std::string info);
    const std::string& type() const noexcept { return type_; }
    const std::string& info() const noexcept { return info_; }
    // "TYPE error - INFO", as the template language prints an exception.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string type_, info_, what_;
};

class Value {
public:
    enum class Type { Undef, Text, Int, Real, List, Hash, Code, Object };

    Value() = default;
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::string(s)) {}
    Value(const char* s) : v_(std::string(s)) {}
    Value(std::int64_t i) : v_(i) {}
    Value(int i) : v_(std::int64_t{i}) {}
    Value(double d) : v_(d) {}
    Value(bool) = delete;  // say Value::truth(b)
    Value(ListPtr l) : v_(std::move(l)) {}
    Value(HashPtr h) : v_(std::move(h)) {}
    Value(CallablePtr c) : v_(std::move(c)) {}
    Value(ObjectPtr o) : v_(std::move(o)) {}

    // New shared containers and callables.
    static Value list(List items = {});
    static Value hash(Hash items = {});
    static Value callable(Callable fn);
    // The template language's result of a test: 1 when true, "" when false.
    static Value truth(bool b) { return b ? Value(1) : Value(""); }

    Type type() const noexcept { return static_cast<Type>(v_.index()); }
    bool defined() const noexcept { return type() != Type::Undef; }
    bool is_text() const noexcept { return type() == Type::Text; }
    bool is_number() const noexcept { return type() == Type::Int || type() == Type::Real; }
    bool is_list() const noexcept { return type() == Type::List; }
    bool is_hash() const noexcept { return type() == Type::Hash; }
    bool is_code() const noexcept { return type() == Type::Code; }
    bool is_object() const noexcept { return type() == Type::Object; }

    // The shared container, callable or object; nullptr when the value is of
    // another type.
    const ListPtr& as_list() const noexcept;
    const HashPtr& as_hash() const noexcept;
    const CallablePtr& as_code() const noexcept;
    const ObjectPtr& as_object() const noexcept;

    // Truth as the template language sees it.
    bool truthy() const;
    // The text of the value ("" when undefined). Containers and callables print
    // as a reference tag such as "ARRAY(0x55d0c8a4e2a0)".
    std::string text() const;
    // Appends the text to `out` (no temporary for texts).
    void append_to(std::string& out) const;
    // The text when the value is one; nullptr otherwise (no copy).
    const std::string* text_ptr() const noexcept { return std::get_if<std::string>(&v_); }
    // The number of the value: the leading numeric prefix of a text (after
    // white space; "inf" and "nan" are read too), 0 for undefined and containers.
    double number() const;
    // The integer of the value, when its number is integral and fits in 64 bits.
    std::optional<std::int64_t> integer() const;
    // number() truncated towards zero and clamped to the int64 range.
    std::int64_t to_int() const;

    // Conversions from and to JSON: null is undefined, true 1, false 0; values
    // that JSON cannot hold (callables, objects, nesting past 512 levels or a
    // container inside itself) become null.
    static Value from_json(const nlohmann::json& j);
    nlohmann::json to_json() const;

private:
    static Value from_json_at(const nlohmann::json& j, int depth);
    nlohmann::json to_json_at(int depth) const;

    std::variant<std::monostate, std::string, std::int64_t, double, ListPtr, HashPtr, CallablePtr,
                 ObjectPtr>
        v_;
};

// An object whose methods templates call (obj.method(args)).
class Object {
public:
    virtual ~Object() = default;
    // Calls method `name`; gives nullopt when the object has no such method
    // (the template then sees an undefined value). May throw tt2::Exception.
    virtual std::optional<Value> call(std::string_view name, const List& args) = 0;
    // How the object prints when output directly.
    virtual std::string text() const;
};

// The text form of a real as the template language prints it (%.15g; "Inf",
// "-Inf", "NaN").
std::string number_text(double d);

}  // namespace tt2

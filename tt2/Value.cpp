/*
 * Converts a value that can hold undefined, text, an integer, a real, a list, a hash, code or an
 * object into text, numbers, truth and JSON. The held type decides each conversion, and a type
 * without a sensible result falls back to 0, null or a tag instead of throwing. Lists, hashes,
 * code and objects sit behind shared pointers, so copying a Value shares them and a change to a
 * list shows through all its holders. Text output is built on append_to, and the JSON functions
 * call themselves for nested data while counting the depth.
 */
#include "tt2/Value.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "tt2/detail/Text.hpp"

namespace tt2 {

// The message is built from the members because the parameters have already been moved from. This
// needs type_ and info_ to be declared before what_. Type "undef" with info "slice too large"
// gives "undef error - slice too large".
Exception::Exception(std::string type, std::string info)
    : type_(std::move(type)), info_(std::move(info)), what_(type_ + " error - " + info_) {}

std::string Object::text() const { return "OBJECT"; }

Value Value::list(List items) { return Value(std::make_shared<List>(std::move(items))); }
Value Value::hash(Hash items) { return Value(std::make_shared<Hash>(std::move(items))); }
// The function is stored as const, so holders that share it cannot alter it.
Value Value::callable(Callable fn) {
    return Value(std::make_shared<const Callable>(std::move(fn)));
}

namespace {
// Null pointers with static lifetime, which let the accessors below return a reference even when
// the value holds another type.
const ListPtr kNoList;
const HashPtr kNoHash;
const CallablePtr kNoCode;
const ObjectPtr kNoObject;

// Names a container by kind and address, so two separate lists give different texts even if their
// items are equal.
std::string ref_tag(const char* kind, const void* p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s(%p)", kind, p);
    return buf;
}
}  // namespace

// Returns null when the value is no list, so callers can test the type and fetch the pointer in
// one step. The reference is tied to this Value and ends with it or with its next assignment.
const ListPtr& Value::as_list() const noexcept {
    auto p = std::get_if<ListPtr>(&v_);
    return p ? *p : kNoList;
}
const HashPtr& Value::as_hash() const noexcept {
    auto p = std::get_if<HashPtr>(&v_);
    return p ? *p : kNoHash;
}
const CallablePtr& Value::as_code() const noexcept {
    auto p = std::get_if<CallablePtr>(&v_);
    return p ? *p : kNoCode;
}
const ObjectPtr& Value::as_object() const noexcept {
    auto p = std::get_if<ObjectPtr>(&v_);
    return p ? *p : kNoObject;
}

bool Value::truthy() const {
    switch (type()) {
        case Type::Undef: return false;
        case Type::Text: {
            const auto& s = std::get<std::string>(v_);
            // Just the empty text and exactly "0" are false; "0.0", "00" and a single space are
            // true.
            return !(s.empty() || (s.size() == 1 && s[0] == '0'));
        }
        case Type::Int: return std::get<std::int64_t>(v_) != 0;
        case Type::Real: return std::get<double>(v_) != 0.0;
        // Containers, code and objects are true whatever they hold, so an empty list is true as
        // well.
        default: return true;
    }
}

std::string number_text(double d) {
    // NaN and infinity are spelled out because the text printf gives for them varies between
    // platforms.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Inf" : "Inf";
    if (d == 0) return "0";  // also -0
    char buf[40];
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 prints as 0.3, where 17
    // digits would show 0.30000000000000004.
    std::snprintf(buf, sizeof buf, "%.15g", d);
    return buf;
}

void Value::append_to(std::string& out) const {
    switch (type()) {
        case Type::Undef: return;
        case Type::Text: out += std::get<std::string>(v_); return;
        case Type::Int: {
            // The longest 64-bit integer takes 20 characters with its sign, so 24 are enough.
            // to_chars writes no terminator, hence the append up to r.ptr.
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, std::get<std::int64_t>(v_));
            out.append(buf, r.ptr);
            return;
        }
        case Type::Real: out += number_text(std::get<double>(v_)); return;
        // Does not descend into the items, so a list that contains itself can still be turned into
        // text.
        case Type::List: out += ref_tag("ARRAY", std::get<ListPtr>(v_).get()); return;
        case Type::Hash: out += ref_tag("HASH", std::get<HashPtr>(v_).get()); return;
        case Type::Code: out += ref_tag("CODE", std::get<CallablePtr>(v_).get()); return;
        case Type::Object: out += std::get<ObjectPtr>(v_)->text(); return;
    }
}

std::string Value::text() const {
    if (auto s = text_ptr()) return *s;
    std::string out;
    append_to(out);
    return out;
}

double Value::number() const {
    switch (type()) {
        case Type::Text: return detail::parse_number(std::get<std::string>(v_)).real();
        case Type::Int: return static_cast<double>(std::get<std::int64_t>(v_));
        case Type::Real: return std::get<double>(v_);
        default: return 0;
    }
}

// Gives nullopt when numeric() finds no integer, where to_int() would force the real number into
// one.
std::optional<std::int64_t> Value::integer() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    detail::Num n = detail::numeric(*this);
    if (n.is_int) return n.i;
    return std::nullopt;
}

std::int64_t Value::to_int() const {
    detail::Num n = detail::numeric(*this);
    if (n.is_int) return n.i;
    // Casting a double outside the integer range directly would be undefined behaviour, so the
    // conversion is left to the helper.
    return detail::clamp_to_int(n.d);
}

namespace {
// Deeper data than this (or a container holding itself) converts to undefined.
constexpr int kMaxJsonDepth = 512;
}  // namespace

Value Value::from_json(const nlohmann::json& j) { return from_json_at(j, 0); }

Value Value::from_json_at(const nlohmann::json& j, int depth) {
    using nlohmann::json;
    // The top value has depth 0, so data at depth 512 is still converted and what lies below it
    // becomes undefined.
    if (depth > kMaxJsonDepth) return Value();
    switch (j.type()) {
        case json::value_t::null:
        case json::value_t::discarded: return Value();
        case json::value_t::boolean: return Value(j.get<bool>() ? 1 : 0);
        case json::value_t::number_integer: return Value(j.get<std::int64_t>());
        case json::value_t::number_unsigned: {
            auto u = j.get<std::uint64_t>();
            // An unsigned number above the signed maximum becomes a real, which keeps its size but
            // may lose the last digits. A plain cast would turn 9223372036854775808 negative.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return Value(static_cast<std::int64_t>(u));
            return Value(static_cast<double>(u));
        }
        case json::value_t::number_float: return Value(j.get<double>());
        case json::value_t::string: return Value(j.get<std::string>());
        case json::value_t::array: {
            List l;
            l.reserve(j.size());
            for (const auto& e : j) l.push_back(from_json_at(e, depth + 1));
            return list(std::move(l));
        }
        case json::value_t::object: {
            Hash h;
            for (auto it = j.begin(); it != j.end(); ++it) h.emplace(it.key(), from_json_at(it.value(), depth + 1));
            return hash(std::move(h));
        }
        case json::value_t::binary: return Value();
    }
    return Value();
}

nlohmann::json Value::to_json() const { return to_json_at(0); }

nlohmann::json Value::to_json_at(int depth) const {
    using nlohmann::json;
    if (depth > kMaxJsonDepth) return nullptr;
    switch (type()) {
        case Type::Text: return std::get<std::string>(v_);
        case Type::Int: return std::get<std::int64_t>(v_);
        case Type::Real: return std::get<double>(v_);
        case Type::List: {
            // Created explicitly as an array because a default json value is null, which is what
            // an empty list would otherwise become. The object below is made the same way.
            json a = json::array();
            for (const auto& e : *std::get<ListPtr>(v_)) a.push_back(e.to_json_at(depth + 1));
            return a;
        }
        case Type::Hash: {
            json o = json::object();
            for (const auto& [k, v] : *std::get<HashPtr>(v_)) o[k] = v.to_json_at(depth + 1);
            return o;
        }
        // Undefined, code and objects have no JSON form and come out as null, so reading them back
        // gives undefined.
        default: return nullptr;
    }
}

}  // namespace tt2

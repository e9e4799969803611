// Orvane::IxHash: a map of texts that keeps its keys in the order in which
// they were first stored.
//
// The form parser keeps a request's fields in one of these, so iteration
// gives them in arrival order. A read through fetch() can pass the value
// through an encoder picked by the process-wide read mode (Modify); the mode
// starts plain, and a caller that wants encoded reads says so for a scope:
//
//   Orvane::IxHash form{{"a", "1"}, {"b", "x y"}};
//   {
//       Orvane::IxHash::ModeGuard mode("uri_encode");
//       form.fetch("b");   // "x%20y"
//   }
//   form.fetch("b");       // "x y"
//
// Iteration, at() and raw() always give the stored values unchanged.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane {

class IxHash {
public:
    // The plain read mode: values are read as stored.
    static constexpr std::string_view PLAIN = "none";
    // The read mode of every fetch(), for the whole process. Starts plain.
    static inline std::string Modify{PLAIN};
    // Values longer than this (in bytes) are flagged by the debug report.
    static inline std::size_t MAX_MANGLE_LEN = 1024 * 1024;
    // When true, every encoded read writes a debug report to standard error
    // (the panel's run-time "debug" switch sets it).
    static inline bool debug_reads = false;

    // Sets the read mode for a scope and puts the previous one back.
    class ModeGuard {
    public:
        explicit ModeGuard(std::string_view mode) : saved_(std::exchange(Modify, std::string(mode))) {}
        ~ModeGuard() { Modify = std::move(saved_); }
        ModeGuard(const ModeGuard&) = delete;
        ModeGuard& operator=(const ModeGuard&) = delete;

    private:
        std::string saved_;
    };

    // The encoder of a read mode: the function that fetch() applies, or
    // nullptr for the plain mode and for names it does not know. The decode
    // modes give a function that throws Exception::Unsupported.
    using Modifier = std::string (*)(std::string_view);
    static Modifier modifier(std::string_view mode);
    // Throws Exception::Unsupported (with a stack trace): the read mode is not
    // available.
    [[noreturn]] static std::string na_modifier(std::string_view value);

    IxHash() = default;
    // A map holding `pairs`, stored in order with push().
    IxHash(std::initializer_list<std::pair<std::string, std::string>> pairs);

    // The value of `key` through the read mode; nullopt when the key is absent.
    // Throws Exception::Unsupported for the decode modes. An unknown mode is
    // warned about and the value is returned as stored.
    std::optional<std::string> fetch(std::string_view key) const;
    // The stored value of `key`, or nullptr when absent.
    const std::string* raw(std::string_view key) const;
    // The stored value of `key`, or `fallback` when absent.
    std::string get(std::string_view key, std::string_view fallback = {}) const;

    // Stores `value` under `key`; a present key keeps its place, a new one is
    // appended. No value (nullopt) stores the empty text.
    void store(std::string key, std::optional<std::string> value);
    // Removes `key`; gives its value, or nullopt when it was absent. Linear in
    // the number of keys after it.
    std::optional<std::string> erase(std::string_view key);
    bool exists(std::string_view key) const;
    // Empties the map and restarts iteration.
    void clear();
    // Stores the pairs in order; gives the number of keys afterwards.
    std::size_t push(std::initializer_list<std::pair<std::string, std::string>> pairs);

    // Key iteration with a position kept in the map: firstkey() restarts it.
    // Each gives the next key, or nullopt past the last.
    std::optional<std::string> firstkey() const;
    std::optional<std::string> nextkey() const;

    std::size_t size() const { return keys_.size(); }
    bool empty() const { return keys_.empty(); }
    const std::vector<std::string>& keys() const { return keys_; }
    const std::vector<std::string>& values() const { return values_; }

    // Iteration over (key, stored value) in order.
    class const_iterator {
    public:
        using value_type = std::pair<const std::string&, const std::string&>;
        const_iterator(const IxHash* map, std::size_t pos) : map_(map), pos_(pos) {}
        value_type operator*() const { return {map_->keys_[pos_], map_->values_[pos_]}; }
        const_iterator& operator++() {
            ++pos_;
            return *this;
        }
        bool operator==(const const_iterator& o) const { return pos_ == o.pos_; }

    private:
        const IxHash* map_;
        std::size_t pos_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, keys_.size()}; }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::optional<std::size_t> position(std::string_view key) const;

    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index_;
    std::vector<std::string> keys_;
    std::vector<std::string> values_;
    mutable std::size_t iter_ = 0;
};

}  // namespace Orvane

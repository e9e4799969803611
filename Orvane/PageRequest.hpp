// Orvane::PageRequest: the state of a multi-step page between the requests of
// a visitor who is not logged in.
//
// A session is one small file: its first line holds the cookie token, a tab
// and the time of the last save (seconds since the epoch); the rest is the
// data map as JSON. A new object draws a fresh token at once; the file is
// read on first need (data(), cookie()). Missing, unreadable, expired or
// unparsable files are not errors: the session behaves as new, and an
// expired or unparsable file is deleted. A symbolic link is never read or
// written. A save writes a new file of mode 0600 beside the session and
// renames it over the path, so a concurrent reader sees the old session or
// the new one, never a partial one; the last save wins.
//
//   Orvane::PageRequest s({.path = dir + "/" + name, .max_age = 172800});
//   if (s.is_token_mismatched(cookie)) ...
//   s.data()["stage"] = "code";
//   s.new_cookie();
//   s.save_session();
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane {

class PageRequest {
public:
    using json = nlohmann::json;

    // Characters of a token (Orvane::Rand::Get's default set), and its length.
    static constexpr std::size_t TOKEN_LENGTH = 16;

    struct Options {
        std::string path{};                    // the session file; required
        std::optional<double> max_age{};       // seconds; unset or 0: no limit
        std::optional<bool> unlink_invalid{};  // delete unparsable files (default true)
        std::optional<std::time_t> timestamp{};  // stored instead of the current time
        json fields = json::object();          // further named values
    };

    // Draws a fresh token. Throws Exception::MissingParameter (no path),
    // Exception::InvalidParameter (the path is a symbolic link or holds
    // ".."), and as Orvane::Rand::Get::getranddata.
    explicit PageRequest(Options options);

    // Reads the file. True when data was loaded; false when the file is
    // missing, no plain file, a link, expired (deleted), unreadable or
    // unparsable (deleted when unlink_invalid). Never throws (but bad_alloc).
    bool load_session();

    // Writes the file. 1 on success; 0 when the path is refused (missing, a
    // symbolic link, "..") or the file cannot be written (logged; the old
    // file stays as it was). Never throws (but bad_alloc).
    int save_session();

    // Reads the file again; 1 when the token read from it or `cookie` is
    // empty or the two differ (compared in constant time), else 0.
    int is_token_mismatched(std::string_view cookie);

    // The current token, reading the file first if it was not read yet.
    const std::string& cookie();
    // Draws a new token, makes it current and gives it back. Throws as
    // Orvane::Rand::Get::getranddata.
    std::string new_cookie();

    // The data map, reading the file first if it was not read yet.
    json& data();
    // Replaces the data map; gives it.
    json& data(json replacement);

    // Deletes the file if it exists.
    void unlink();

    // load_session unless the file was already read.
    void _load_if_needed();

    const std::string& path() const noexcept { return path_; }
    std::optional<double> max_age() const noexcept { return max_age_; }
    bool unlink_invalid() const noexcept { return unlink_invalid_; }
    std::optional<std::time_t> timestamp() const noexcept { return timestamp_; }
    void set_timestamp(std::optional<std::time_t> t) noexcept { timestamp_ = t; }
    const json& fields() const noexcept { return fields_; }
    bool _loaded_from_disk() const noexcept { return loaded_from_disk_; }
    bool _failed_to_load() const noexcept { return failed_to_load_; }
    // The parse error of an unparsable file ("" when none).
    const std::string& _exception() const noexcept { return exception_; }

    // The clock (seconds since the epoch); unset: the system clock.
    static void set_clock(std::function<std::time_t()> clock);

private:
    static bool path_is_refused(const std::string& path);

    std::string path_;
    std::optional<double> max_age_;
    bool unlink_invalid_ = true;
    std::optional<std::time_t> timestamp_;
    json fields_;
    json data_ = json::object();
    std::string cookie_;
    std::string disk_token_;
    bool loaded_from_disk_ = false;
    bool failed_to_load_ = false;
    std::string exception_;
};

}  // namespace Orvane

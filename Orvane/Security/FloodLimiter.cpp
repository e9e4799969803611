/*
 * Keeps a counter of attempts per path as "time=count" text. is_flooding reads, updates and saves
 * it within one file transaction, while get_count and set_count read or overwrite it under a
 * SafeFile lock. parse and format are the two directions of the file format, and is_flooding takes
 * its time from _time, whose clock set_time can replace.
 */
#include "Orvane/Security/FloodLimiter.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Security::FloodLimiter {

namespace {

std::function<std::time_t()>& clock_fn() {
    static std::function<std::time_t()> fn;
    return fn;
}

// A positive whole number from `value`, `fallback` for null, 0 or "0".
long long positive_or_default(const nlohmann::json& value, long long fallback, const char* name) {
    if (value.is_null()) return fallback;
    const std::string text = Value::to_text(value);
    // Signs, spaces and decimal points are refused. The limit of 18 digits keeps std::stoll from
    // overflowing, since long long holds every 18-digit number.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw Exception::InvalidParameter("The “[_1]” value “[_2]” is not a positive whole number.", {name, text});
    const long long n = std::stoll(text);
    return n == 0 ? fallback : n;
}

std::pair<long long, long long> parse(std::string_view content) {
    while (!content.empty() && (content.back() == '\n' || content.back() == '\r')) content.remove_suffix(1);
    // A new or blank counter reads as no attempts at time 0.
    if (content.empty()) return {0, 0};
    const std::size_t eq = content.find('=');
    // Without "=", eq is npos, so the whole text is the time and the count is converted from empty
    // text.
    const std::string_view time = content.substr(0, eq);
    const std::string_view count = eq == std::string_view::npos ? std::string_view() : content.substr(eq + 1);
    return {Value::to_integer(nlohmann::json(std::string(time))), Value::to_integer(nlohmann::json(std::string(count)))};
}

std::string format(long long time, long long count) { return std::to_string(time) + "=" + std::to_string(count); }

}  // namespace

int is_flooding(const Options& options) {
    if (options.path.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "path"}});
    const long long window = positive_or_default(options.window, DEFAULT_WINDOW, "window");
    const long long retries = positive_or_default(options.retries, DEFAULT_RETRIES, "retries");
    const long long now = _time();

    auto t = Transaction::File::Raw::open({.path = options.path, .permissions = COUNTER_PERMISSIONS});
    auto [time, count] = parse(t->get_data());
    // With window 3600, retries 3 and a stored "1000=3", an attempt at 2000 stays in the chain
    // (4600 >= 2000), makes the count 4 and returns 1. An attempt at 4601 starts again at 1 and
    // returns 0.
    if (time + window < now) count = 0;
    if (time > now) time = now;
    ++count;
    // Stores the time of this attempt, so the window slides: a subject that keeps trying while
    // flooding prolongs its own chain.
    t->set_data(format(now, count));
    t->save_and_close_or_die();
    return time + window > now && count > retries ? 1 : 0;
}

std::pair<long long, long long> get_count(const std::string& path) {
    if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return {0, 0};
    FileUtils::Fd fd;
    auto lock = SafeFile::safeopen(fd, "<", path);
    if (!lock) {
        // The file can vanish between the access test and the open; that too means no attempts.
        if (errno == ENOENT) return {0, 0};
        throw Exception::IO::FileOpenError({{"path", path}, {"error", errno}, {"mode", "<"}});
    }
    std::string content;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fd.get(), buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) content.append(buf, static_cast<std::size_t>(n));
    // Kept because closing and unlocking may change errno before it is reported.
    const int error = errno;
    SafeFile::safeclose(fd, &*lock);
    if (n < 0) throw Exception::IO::FileReadError({{"path", path}, {"error", error}});
    return parse(content);
}

void set_count(const std::string& path, long long time, long long count) {
    FileUtils::Fd fd;
    // Cut only once the lock is held: a reader never sees an empty counter.
    auto lock = SafeFile::safesysopen(fd, path, O_WRONLY | O_CREAT, COUNTER_PERMISSIONS);
    if (!lock) throw Exception::IO::FileOpenError({{"path", path}, {"error", errno}, {"mode", ">"}});
    // A write error is held back until the file is closed and unlocked, then thrown on.
    std::exception_ptr failure;
    try {
        FileUtils::Write::write_fh(fd.get(), format(time, count));
    } catch (...) {
        failure = std::current_exception();
    }
    SafeFile::safeclose(fd, &*lock);
    if (failure) std::rethrow_exception(failure);
}

std::time_t _time() { return clock_fn() ? clock_fn()() : std::time(nullptr); }

void set_time(std::function<std::time_t()> clock) { clock_fn() = std::move(clock); }

}  // namespace Orvane::Security::FloodLimiter

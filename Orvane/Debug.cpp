/*
 * Gives the process one shared Logger, made on first use, and free functions that forward messages
 * to it. In the logging functions an ErrnoGuard is set up first, so it spans the logger's creation
 * as well as the write. The debug level is a plain global, while the hooks value is read from disk
 * once.
 */
#include "Orvane/Debug.hpp"

#include <sys/stat.h>

#include <optional>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Debug {

int level = 0;

namespace {

// A function-local static is built at the first call, so logging also works from static
// initializers in other source files.
std::shared_ptr<Logger>& shared() {
    static std::shared_ptr<Logger> log;
    return log;
}

// Sets Logger::ENABLE_BACKTRACE for a scope and puts the old value back.
class BacktraceOverride {
public:
    // The old value is saved before the new one is written, and the destructor restores it even
    // when logging throws.
    explicit BacktraceOverride(bool value) : saved_(Logger::ENABLE_BACKTRACE) { Logger::ENABLE_BACKTRACE = value; }
    ~BacktraceOverride() { Logger::ENABLE_BACKTRACE = saved_; }
    BacktraceOverride(const BacktraceOverride&) = delete;
    BacktraceOverride& operator=(const BacktraceOverride&) = delete;

private:
    std::optional<bool> saved_;
};

}  // namespace

std::shared_ptr<Logger> logger() {
    ErrnoGuard keep;
    auto& log = shared();
    if (!log) log = Logger::create();
    return log;
}

std::shared_ptr<Logger> logger(std::shared_ptr<Logger> replacement) {
    // A null replacement drops the current logger and returns null; the next logger() call creates
    // a new one.
    shared() = std::move(replacement);
    return shared();
}

void log_warn(std::string_view message) {
    ErrnoGuard keep;
    logger()->warn(message);
}

void log_warn_no_backtrace(std::string_view message) {
    ErrnoGuard keep;
    // The object needs a name to live until the function returns; a temporary would restore the
    // setting before warn runs.
    BacktraceOverride off(false);
    logger()->warn(message);
}

void log_error(std::string_view message) {
    ErrnoGuard keep;
    logger()->error(message);
}

void log_info(std::string_view message) {
    ErrnoGuard keep;
    logger()->info(message);
}

void log_invalid(std::string_view message) {
    ErrnoGuard keep;
    logger()->invalid(message);
}

void log_deprecated(std::string_view message) {
    ErrnoGuard keep;
    logger()->deprecated(message);
}

void log_debug(std::string_view message) {
    ErrnoGuard keep;
    logger()->debug(std::string(message));
}

void log_panic(std::string_view message) {
    ErrnoGuard keep;
    logger()->panic(message);
}

void log_die(std::string_view message) {
    ErrnoGuard keep;
    logger()->die(message);
}

// Invalid UTF-8 is replaced instead of making dump throw, and the indent of -1 keeps the output on
// one line.
void log_dump(const nlohmann::json& value) {
    // nlohmann::json keeps object keys sorted.
    log_info(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

int debug_level() { return level; }

int debug_level(int new_level) { return level = new_level; }

std::size_t debug_hooks_value() {
    // The lambda runs once per process, so later changes to the file go unnoticed.
    static const std::size_t value = [] {
        ErrnoGuard keep;
        struct stat st {};
        // A failed stat gives 0, the same as an empty file; a 3-byte file gives 3.
        if (::stat(Paths::resolve(HOOKS_DEBUG_FILE).c_str(), &st) != 0) return std::size_t{0};
        return static_cast<std::size_t>(st.st_size);
    }();
    return value;
}

}  // namespace Orvane::Debug

/*
 * Runs code in a forked child and turns its outcome into an exit status. The parent flushes its
 * buffers, forks and returns with the pid, while the child runs the code, reports a failure unless
 * quiet and leaves through _exit. Nothing here waits for the child, so collecting it is up to the
 * caller.
 */
#include "Orvane/ForkAsync.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"

namespace Orvane::ForkAsync {

bool quiet = false;
bool no_warn = false;

void flush_standard_streams() noexcept {
    try {
        std::cout.flush();
        std::cerr.flush();
        std::clog.flush();
    } catch (...) {
    }
    std::fflush(nullptr);
}

std::string failure_text(std::exception_ptr failure) {
    try {
        // A null pointer throws nothing and falls through to the empty text.
        if (failure) std::rethrow_exception(failure);
    } catch (const Exception::Error& e) {
        return e.longmess();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const nlohmann::json& j) {
        return JSON::Dump(j);
    } catch (...) {
        return "unknown exception";
    }
    return "";
}

namespace {

[[noreturn]] void run_child(const Code& code, bool be_quiet) {
    quiet = be_quiet;
    int status = 0;
    try {
        code();
    } catch (...) {
        // Read first, since logging and writing may change errno.
        const int error = errno;
        if (!be_quiet) {
            try {
                const std::string text = failure_text(std::current_exception());
                if (!no_warn) Debug::log_warn(text);
                std::string line = text;
                if (line.empty() || line.back() != '\n') line += '\n';
                [[maybe_unused]] auto n = ::write(STDERR_FILENO, line.data(), line.size());
            } catch (...) {
            }
        }
        // Only eight bits of a status reach the parent: errno 2 gives 2, while 256 would give 0
        // and look like success, so it becomes 255.
        status = error != 0 ? (error & 0xff) : DEFAULT_EXIT_CODE;
        if (status == 0) status = DEFAULT_EXIT_CODE;
    }
    // _exit() does not flush stdio buffers, so output the code left there would be lost without
    // this.
    flush_standard_streams();
    ::_exit(status);
}

pid_t fork_child(const Code& code, bool be_quiet) {
    flush_standard_streams();
    ErrnoGuard keep;
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        throw Exception::IO::ForkError(Exception::Fields{{"error", error}});
    }
    if (pid == 0) run_child(code, be_quiet);
    return pid;
}

}  // namespace

pid_t do_in_child(const Code& code) { return fork_child(code, quiet); }

pid_t do_in_child_quiet(const Code& code) { return fork_child(code, true); }

}  // namespace Orvane::ForkAsync

// Test helpers: capture what is written to a standard descriptor, and lay
// out an installation root with a log directory.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Orvane/Debug.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Paths.hpp"
#include "platform/Orvane/Server/Utils.hpp"
#include "tests/support/TempDir.hpp"

namespace orvane_test {

// While alive, descriptor `fd` (1 or 2) writes into a file; text() reads it.
class CaptureFd {
public:
    explicit CaptureFd(int fd) : fd_(fd) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-capture-XXXXXX").string();
        file_ = ::mkstemp(tmpl.data());
        ::unlink(tmpl.c_str());
        saved_ = ::dup(fd_);
        ::dup2(file_, fd_);
    }
    ~CaptureFd() { restore(); ::close(file_); }
    CaptureFd(const CaptureFd&) = delete;
    CaptureFd& operator=(const CaptureFd&) = delete;

    void restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
    }
    std::string text() const {
        std::string out;
        char buf[4096];
        off_t pos = 0;
        ssize_t n;
        while ((n = ::pread(file_, buf, sizeof buf, pos)) > 0) {
            out.append(buf, static_cast<std::size_t>(n));
            pos += n;
        }
        return out;
    }

private:
    int fd_;
    int file_ = -1;
    int saved_ = -1;
};

// An installation root with /var/orvane/logs; the cached and shared loggers,
// the logger settings and the web-service answer are reset around each test.
class LogRoot {
public:
    LogRoot() {
        std::filesystem::create_directories(dir_.path() + "/var/orvane/logs");
        Orvane::Paths::set_root(dir_.path());
        reset();
        Orvane::Server::Utils::SUBPROCESS_OF_OVSRVD = false;
    }
    ~LogRoot() {
        reset();
        Orvane::Server::Utils::SUBPROCESS_OF_OVSRVD.reset();
        Orvane::Paths::set_root("");
    }
    LogRoot(const LogRoot&) = delete;
    LogRoot& operator=(const LogRoot&) = delete;

    static void reset() {
        Orvane::Logger::clear_singleton_stash();
        Orvane::Debug::logger(nullptr);
        Orvane::Logger::ENABLE_BACKTRACE.reset();
        Orvane::Logger::DISABLE_OUTPUT = false;
        Orvane::Logger::ALWAYS_OUTPUT_TO_STDERR = false;
    }
    const std::string& path() const { return dir_.path(); }
    std::string file(std::string_view absolute) const { return dir_.path() + std::string(absolute); }
    std::string log() const { return slurp(file(Orvane::Logger::STD_LOG_FILE)); }
    std::string panic_log() const { return slurp(file(Orvane::Logger::PANIC_LOG_FILE)); }

private:
    TempDir dir_;
};

// Runs `body` in a forked child and returns the child's wait status. The
// child leaves with _exit(body()).
template <class F>
int in_child(F body) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
            rc = 99;
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace orvane_test

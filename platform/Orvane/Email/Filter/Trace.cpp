/*
 * Runs the filter test in a child process and turns its result into a status and a text. The
 * filter is read first and goes to the child as input, while the message travels in a temporary
 * file named in the arguments. A failure to read the filter, keep the message or start the run
 * becomes a false status with its reason.
 */
#include "platform/Orvane/Email/Filter/Trace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Orvane/Exception.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/SafeRun/Object.hpp"

namespace Orvane::Email::Filter::Trace {

std::string TRACE_PROGRAM = "/usr/local/orvane/bin/eximfiltertest";
double TRACE_TIMEOUT = 20;

namespace {

constexpr std::string_view FILTER_ERROR = "Filter error:";

// Matches only at the start of a line: the first test covers the first line, the newline prefix
// the later ones.
bool has_filter_error(const std::string& out) {
    return out.starts_with(FILTER_ERROR) || out.find("\n" + std::string(FILTER_ERROR)) != std::string::npos;
}

// The message in a private temporary file; its path, or "" on failure.
std::string message_file(const std::string& message) {
    const char* tmp = std::getenv("TMPDIR");
    // mkostemp writes the final name over the X's in this string, so `path` names the real file
    // afterwards. A relative TMPDIR is ignored.
    std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/tracefilter.XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return {};
    // mkostemp creates the file with mode 0600; 0644 lets the runner read it under another user's
    // id.
    bool ok = ::fchmod(fd, 0644) == 0;
    const char* p = message.data();
    std::size_t n = message.size();
    while (ok && n > 0) {
        // A write may take only part of the data, so the loop moves on by what was written and
        // repeats an interrupted call.
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) ok = false;
        else { p += w; n -= static_cast<std::size_t>(w); }
    }
    if (::close(fd) != 0) ok = false;
    // A partly written file is removed here, since the caller gets no path to clean up.
    if (!ok) { ::unlink(path.c_str()); return {}; }
    return path;
}

}  // namespace

std::pair<bool, std::string> tracefilter(const std::string& filter_file, const std::string& message) {
    std::string filter;
    try {
        filter = LoadFile::load(Paths::resolve(filter_file));
    } catch (const std::exception& e) {
        return {false, "The filter file could not be read: " + Exception::get_string(e)};
    }
    SafeRun::Options o;
    o.program = TRACE_PROGRAM;
    o.timeout = TRACE_TIMEOUT;
    // Settled before the message file exists, so the early return leaves no file behind. An
    // account with uid 0 is refused like a missing one.
    if (::geteuid() == 0) {
        const auto pw = PwCache::getpwnam_noshadow(Orvane::user);
        if (!pw || pw->uid == 0) return {false, "The filter trace cannot run without the account's user."};
        o.args = {"--uid", std::to_string(pw->uid), "--gid", std::to_string(pw->gid)};
    }
    const std::string msg = message_file(message);
    if (msg.empty()) return {false, "The test message could not be kept."};
    // The runner gets the same limit as SafeRun, as decimal text: 20 becomes "20.000000".
    o.args.insert(o.args.end(), {"--message", msg, "--timeout", std::to_string(TRACE_TIMEOUT)});
    o.input = std::string_view(filter);
    std::pair<bool, std::string> out{false, {}};
    try {
        SafeRun::Object run(o);
        out.second = run.stdout();
        // Cut before the timeout note or the error output is added, so a long output cannot push
        // those out.
        if (out.second.size() > TRACE_OUTPUT_CAP) out.second.resize(TRACE_OUTPUT_CAP);
        if (run.timed_out()) out.second += "The filter trace did not finish in time.\n";
        else if (run.exec_failed() || run.CHILD_ERROR() != 0) out.second += run.stderr();
        out.first = !run.timed_out() && !run.exec_failed() && run.CHILD_ERROR() == 0 && !has_filter_error(out.second);
    } catch (const std::exception& e) {
        out.second = "The filter trace could not run: " + Exception::get_string(e);
    }
    ::unlink(msg.c_str());
    return out;
}

}  // namespace Orvane::Email::Filter::Trace

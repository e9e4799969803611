// eximfiltertest: the mail server's filter test, as the panel runs it.
//
//   eximfiltertest [--uid UID --gid GID] [--timeout SECONDS] [--message FILE]
//                  [--exim PATH]
//
// Reads an Exim filter from standard input into a private temporary file and
// runs the mail server's filter test on it ("exim4 -bF FILE") with a fixed
// message (or the message in FILE), passing the test's standard output,
// standard error and exit status through. Filters that may use the "fail"
// command are tested as system filters: the user-filter test of a stock
// configuration refuses "fail" although the panel's routers allow it.
//
// Never runs the test as the superuser: started as root it first drops to
// UID and GID for good (required, neither 0). Exit status 124: the test did
// not end within the time-out (default 20 seconds) and was killed; 125: the
// test could not be set up or started.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "Orvane/SafeRun/Object.hpp"
#include "Orvane/Exception.hpp"

namespace {

constexpr const char* DEFAULT_EXIM = "/usr/sbin/exim4";
constexpr double DEFAULT_TIMEOUT = 20;
constexpr int EXIT_TIMEOUT = 124;
constexpr int EXIT_SETUP = 125;

constexpr std::string_view FIXED_MESSAGE =
    "From: Filter Test <filter-test@localhost.invalid>\n"
    "To: Filter Test <filter-test@localhost.invalid>\n"
    "Subject: filter test\n"
    "Message-ID: <filter-test@localhost.invalid>\n"
    "\n"
    "This message tests a mail filter.\n";

int fail(const std::string& what) {
    std::cerr << "eximfiltertest: " << what << "\n";
    return EXIT_SETUP;
}

bool parse_id(const char* text, unsigned long& out) {
    char* end = nullptr;
    errno = 0;
    out = std::strtoul(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && text[0] != '-';
}

// Drops to uid/gid for good: groups, then gids, then uids, each checked.
bool drop_to(uid_t uid, gid_t gid) {
    if (setgroups(1, &gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(uid, uid, uid) != 0) return false;
    uid_t r, e, s;
    gid_t gr, ge, gs;
    return getresuid(&r, &e, &s) == 0 && r == uid && e == uid && s == uid && getresgid(&gr, &ge, &gs) == 0 &&
           gr == gid && ge == gid && gs == gid;
}

// A private temporary file holding `fd_in`'s bytes (or `text`); its path.
std::optional<std::string> private_copy(int fd_in, std::string_view text) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/eximfiltertest.XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    bool ok = fchmod(fd, 0600) == 0;
    auto put = [&](const char* p, size_t n) {
        while (ok && n > 0) {
            ssize_t w = write(fd, p, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) { ok = false; break; }
            p += w;
            n -= static_cast<size_t>(w);
        }
    };
    if (fd_in >= 0) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(fd_in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) { ok = false; break; }
            if (n == 0) break;
            put(buf, static_cast<size_t>(n));
        }
    } else {
        put(text.data(), text.size());
    }
    if (close(fd) != 0) ok = false;
    if (!ok) {
        unlink(path.c_str());
        return std::nullopt;
    }
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<unsigned long> uid, gid;
    double timeout = DEFAULT_TIMEOUT;
    std::string exim = DEFAULT_EXIM;
    std::optional<std::string> message_file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        unsigned long v = 0;
        if ((arg == "--uid" || arg == "--gid") && i + 1 < argc && parse_id(argv[i + 1], v)) {
            (arg == "--uid" ? uid : gid) = v;
            ++i;
        } else if (arg == "--timeout" && i + 1 < argc) {
            timeout = std::strtod(argv[++i], nullptr);
        } else if (arg == "--message" && i + 1 < argc) {
            message_file = argv[++i];
        } else if (arg == "--exim" && i + 1 < argc) {
            exim = argv[++i];
        } else {
            std::cerr << "usage: eximfiltertest [--uid UID --gid GID] [--timeout SECONDS] [--message FILE] "
                         "[--exim PATH]\n";
            return 2;
        }
    }
    if (geteuid() == 0 || getuid() == 0) {
        if (!uid || !gid) return fail("run as root: --uid and --gid are required");
        if (*uid == 0 || *gid == 0) return fail("refusing to run the filter test as the superuser");
        if (!drop_to(static_cast<uid_t>(*uid), static_cast<gid_t>(*gid))) return fail("cannot drop privileges");
    }
    if (!(timeout > 0)) timeout = DEFAULT_TIMEOUT;

    auto filter = private_copy(STDIN_FILENO, {});
    if (!filter) return fail(std::string("cannot keep the filter: ") + std::strerror(errno));
    int message_fd = -1;
    if (message_file) {
        message_fd = open(message_file->c_str(), O_RDONLY | O_CLOEXEC);
        if (message_fd < 0) {
            unlink(filter->c_str());
            return fail("cannot read the message " + *message_file + ": " + std::strerror(errno));
        }
    }
    int rc = EXIT_SETUP;
    try {
        Orvane::SafeRun::Options o;
        o.program = exim;
        o.args = {"-bF", *filter};
        if (message_fd >= 0)
            o.input = Orvane::SafeRun::Descriptor{message_fd};
        else
            o.input = FIXED_MESSAGE;
        o.output = &std::cout;
        o.error_output = &std::cerr;
        o.timeout = timeout;
        o.user = "filtertest";
        o.homedir = "/";
        Orvane::SafeRun::Object run(o);
        std::cout.flush();
        if (run.timed_out()) {
            std::cerr << "eximfiltertest: the filter test did not end within " << timeout << " seconds\n";
            rc = EXIT_TIMEOUT;
        } else if (run.exec_failed()) {
            rc = EXIT_SETUP;
        } else if (int sig = run.signal_code().value_or(0)) {
            rc = 128 + sig;
        } else {
            rc = run.error_code().value_or(0);
        }
    } catch (const std::exception& e) {
        std::cerr << "eximfiltertest: " << Orvane::Exception::get_string(e) << "\n";
        rc = EXIT_SETUP;
    }
    if (message_fd >= 0) close(message_fd);
    unlink(filter->c_str());
    return rc;
}

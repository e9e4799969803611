/*
 * Tests the wrappers around the operating system: system calls, the environment, the nscd check,
 * host and kernel names, program paths and the self test. Changes that would spoil the test
 * process, such as a new uid or a cleaned environment, are made in a child that sends its values
 * back. Several of the tested functions keep their answer for the whole process, so the tests
 * clear those caches before a new question and again afterwards. Files such as /etc/hosts are
 * written through the accounts fixture.
 */
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "Orvane/BinCheck.hpp"
#include "Orvane/Binaries.hpp"
#include "Orvane/Binary.hpp"
#include "Orvane/Env.hpp"
#include "Orvane/ForkSync.hpp"
#include "Orvane/NSCD/Check.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Sys/Hostname.hpp"
#include "Orvane/Sys/Uname.hpp"
#include "Orvane/Syscall.hpp"
#include "tests/support/AccountsFixture.hpp"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

using json = nlohmann::json;
using Orvane::ForkSync;

TEST(Syscall, NamesMapToNumbersAndFailuresKeepErrno) {
    // These are the x86-64 numbers; other architectures number their system calls differently.
    EXPECT_EQ(Orvane::Syscall::name_to_number("setresuid"), 117);
    EXPECT_EQ(Orvane::Syscall::name_to_number("setgroups"), 116);
    // A real system call that the name table doesn't hold is refused before anything is called.
    EXPECT_THROW(Orvane::Syscall::name_to_number("reboot"), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(Orvane::Syscall::syscall("reboot"), Orvane::Exception::InvalidParameter);

    // A marker that differs from the EBADF which close(-1) produces. The exception must carry
    // EBADF while errno still holds ENOSPC, both in the handler and after it.
    errno = ENOSPC;
    try {
        Orvane::Syscall::syscall("close", {-1});
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::Syscall::Failed& e) {
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_EQ(e.get("name"), "close");
        EXPECT_EQ(e.get("error"), EBADF);
        EXPECT_EQ(e.get("arguments"), json::array({-1}));
        EXPECT_NE(e.to_string_no_id().find(std::strerror(EBADF)), std::string::npos);
    }
    EXPECT_EQ(errno, ENOSPC);

    // The kernel refuses setresuid to a process without the rights.
    auto r = ForkSync::do_in_child([] {
        // The gid goes first, since it can't be changed once the uid has been given up. -1 reports
        // that the drop itself failed, so it can't be mistaken for an answer from the wrapper.
        if (::setresgid(4242, 4242, 4242) != 0 || ::setresuid(4242, 4242, 4242) != 0) return ForkSync::Values{-1};
        try {
            Orvane::Syscall::syscall("setresuid", {0, 0, 0});
        } catch (const Orvane::Exception::Syscall::Failed& e) {
            return ForkSync::Values{e.get("error")};
        }
        return ForkSync::Values{0};
    });
    // Only root can make the drop, so the result is checked just in that case.
    if (::geteuid() == 0) {
        EXPECT_EQ(r, json(EPERM));
    }
}

TEST(Env, CleanEnvKeepsTheSafeListAsAmended) {
    // Sets the variables and cleans them in a child, then returns the names left there, so the
    // test process keeps its own environment.
    auto names_after = [](Orvane::Env::CleanOptions options) {
        auto r = ForkSync::do_in_child_list([options] {
            ::setenv("LD_PRELOAD", "/tmp/evil.so", 1);
            ::setenv("IFS", "x", 1);
            ::setenv("HTTP_COOKIE", "c", 1);
            ::setenv("ENV_EXTRA", "e", 1);
            ::setenv("TZ", "UTC", 1);
            ::setenv("LANG", "C", 1);
            Orvane::Env::clean_env(options);
            ForkSync::Values names;
            // Tests environ itself as well, since it can be null once the environment has been
            // cleared. Each name ends at the first "=".
            for (char** e = environ; e && *e; ++e) names.push_back(std::string(*e).substr(0, std::strcspn(*e, "=")));
            return names;
        });
        std::set<std::string> out;
        for (const auto& n : *r) out.insert(n.get<std::string>());
        return out;
    };
    auto plain = names_after({});
    EXPECT_TRUE(plain.contains("TZ"));
    EXPECT_TRUE(plain.contains("LANG"));
    for (const char* gone : {"LD_PRELOAD", "IFS", "HTTP_COOKIE", "ENV_EXTRA", "HOME"})
        EXPECT_FALSE(plain.contains(gone)) << gone;
    // Also covers whatever variables the test run itself was started with.
    for (const auto& n : plain)
        EXPECT_TRUE(std::find(Orvane::Env::safe_env_var_names().begin(), Orvane::Env::safe_env_var_names().end(), n) !=
                    Orvane::Env::safe_env_var_names().end())
            << n;

    // keep can bring back even an HTTP_ variable, and remove takes out one that the safe list
    // allows.
    auto kept = names_after({.keep = {"ENV_EXTRA", "HTTP_COOKIE"}, .remove = {"TZ"}});
    EXPECT_TRUE(kept.contains("ENV_EXTRA"));
    EXPECT_TRUE(kept.contains("HTTP_COOKIE"));
    EXPECT_FALSE(kept.contains("TZ"));
    // http_purge is stronger than keep.
    auto purged = names_after({.keep = {"HTTP_COOKIE"}, .http_purge = true});
    EXPECT_FALSE(purged.contains("HTTP_COOKIE"));
}

TEST(Env, TheSafeListNeverNamesDangerousVariables) {
    for (const auto& n : Orvane::Env::safe_env_var_names()) {
        // rfind with position 0 matches only at the start, so 0 would mean that the name has this
        // prefix.
        EXPECT_NE(n.rfind("LD_", 0), 0u) << n;
        EXPECT_NE(n.rfind("HTTP_", 0), 0u) << n;
        EXPECT_TRUE(n != "IFS" && n != "BASH_ENV" && n != "ENV" && n != "HOME" && n != "REMOTE_PASSWORD") << n;
    }
    auto sh = Orvane::Env::find_program("sh");
    ASSERT_TRUE(sh);
    EXPECT_EQ(sh->front(), '/');
    // A name with a slash is returned as it stands, without a search.
    EXPECT_EQ(Orvane::Env::find_program("./local"), "./local");
    EXPECT_FALSE(Orvane::Env::find_program("no-such-program-anywhere"));
}

// Stands in for a daemon: it listens on a path and counts the connections made to it. It owns the
// descriptor and closes it at the end.
class Listener {
public:
    // Non-blocking, so that accepted can stop when no connection is waiting instead of hanging.
    explicit Listener(const std::string& path) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0)) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // The structure starts out zeroed and its last byte is never written, so the path stays
        // terminated even if it is cut.
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
    }
    ~Listener() { ::close(fd_); }
    // The connections made so far.
    int accepted() {
        int n = 0;
        // Takes each waiting connection and closes it; accept returns -1 when none is left, so a
        // second call counts only newer ones.
        for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0; ++n) ::close(c);
        return n;
    }

private:
    int fd_;
};

TEST(NSCD, TheAnswerIsKeptForTenMinutes) {
    orvane_test::AccountsFixture fx;
    Orvane::NSCD::Check::_clear_cache();
    EXPECT_FALSE(Orvane::NSCD::Check::nscd_is_running());
    // Cleared so that the false just given can't be repeated once the socket exists.
    Orvane::NSCD::Check::_clear_cache();
    fx.mkdir("/var/run/nscd");
    Listener daemon(fx.path(Orvane::NSCD::Check::NSCD_SOCKET));
    EXPECT_TRUE(Orvane::NSCD::Check::nscd_is_running());
    EXPECT_TRUE(Orvane::NSCD::Check::nscd_is_running());
    // Two questions but one connection: the second answer came from the cache.
    EXPECT_EQ(daemon.accepted(), 1);
    // Keeps this answer from reaching tests that run after the fixture is gone.
    Orvane::NSCD::Check::_clear_cache();
}

TEST(Uname, TheKernelFieldsAreKept) {
    const auto& f = Orvane::Sys::Uname::syscall_uname();
    EXPECT_EQ(f[Orvane::Sys::Uname::SYSNAME], "Linux");
    EXPECT_FALSE(f[Orvane::Sys::Uname::RELEASE].empty());
    // Equal addresses show that both calls return the same kept object, not copies.
    EXPECT_EQ(&Orvane::Sys::Uname::get_uname_cached(), &Orvane::Sys::Uname::get_uname_cached());
    EXPECT_EQ(Orvane::Sys::Uname::get_uname_cached(), f);
}

// Clears the kept host name on both sides of each test and removes the planted kernel fields
// afterwards, so no test sees another's name.
class Hostname : public ::testing::Test {
protected:
    void SetUp() override { Orvane::Sys::Hostname::clearcache(); }
    void TearDown() override {
        Orvane::Sys::Uname::_set_for_tests(std::nullopt);
        Orvane::Sys::Hostname::clearcache();
    }
    // Only the node name varies; the other fields are fixed filler.
    static void node(const std::string& name) {
        Orvane::Sys::Uname::_set_for_tests(Orvane::Sys::Uname::Fields{"Linux", name, "6", "#1", "x86_64", "(none)"});
    }
    orvane_test::AccountsFixture fx;
};

TEST_F(Hostname, AQualifiedNodeNameIsUsedCleaned) {
    node("Web_1.Example.COM");
    // Cleaning lowers the case and turns the underscore into a hyphen.
    EXPECT_EQ(Orvane::Sys::Hostname::gethostname(), "web-1.example.com");
    EXPECT_EQ(Orvane::Sys::Hostname::shorthostname(), "web-1");
    EXPECT_EQ(Orvane::Hostname::gethostname(), "web-1.example.com");
}

TEST_F(Hostname, AShortNodeNameFallsThroughToTheLookupAndTheFile) {
    // Without a dot the name isn't qualified, so the lookup in the hosts file has to supply the
    // full one.
    node("box");
    fx.write("/etc/hosts", "127.0.0.1 localhost\n203.0.113.5 box.example.net box\n");
    EXPECT_EQ(Orvane::Sys::Hostname::gethostname(), "box.example.net");

    Orvane::Sys::Hostname::clearcache();
    // With box gone from the hosts file, the name comes from /etc/hostname, lowered and without
    // its line end.
    fx.write("/etc/hosts", "127.0.0.1 localhost\n");
    fx.write("/etc/hostname", "Server.Example.ORG\n");
    EXPECT_EQ(Orvane::Sys::Hostname::gethostname(), "server.example.org");

    // The kept name, until the no-cache flag asks afresh.
    fx.write("/etc/hostname", "other.example.org\n");
    EXPECT_EQ(Orvane::Sys::Hostname::gethostname(), "server.example.org");
    EXPECT_EQ(Orvane::Sys::Hostname::gethostname(true), "other.example.org");

    Orvane::Sys::Hostname::clearcache();
    ::unlink(fx.path("/etc/hostname").c_str());
    // No source gives a qualified name any more, and the short "box" is not returned in its place.
    EXPECT_FALSE(Orvane::Sys::Hostname::gethostname());
}

TEST(Binaries, ProgramsAreFoundInTheTables) {
    EXPECT_EQ(Orvane::Binaries::path("sha256sum"), "/usr/bin/sha256sum");
    // php belongs to the table under the third-party prefix, while system programs have an empty
    // prefix.
    EXPECT_EQ(Orvane::Binaries::path("php"), std::string(Orvane::Binaries::THIRDPARTY_PREFIX) + "/bin/php");
    EXPECT_EQ(Orvane::Binaries::get_prefix("php"), Orvane::Binaries::THIRDPARTY_PREFIX);
    EXPECT_EQ(Orvane::Binaries::get_prefix("sha256sum"), "");
    EXPECT_THROW(Orvane::Binaries::path("no-such-program"), Orvane::Exception::Generic);
    EXPECT_EQ(Orvane::Binary::is_binary(), 1);
}

TEST(BinCheck, TheSelfTestReactsOnlyOutsideCGI) {
    // Calls the check with its own output streams, so nothing reaches the real ones; the text is
    // copied only when out is given.
    auto run = [](std::vector<const char*> argv, std::string* out = nullptr) {
        std::ostringstream o, e;
        auto rc = Orvane::BinCheck::check(static_cast<int>(argv.size()), argv.data(), o, e);
        if (out) *out = o.str();
        return rc;
    };
    std::string out;
    EXPECT_EQ(run({"prog", "--bincheck"}, &out), 0);
    EXPECT_EQ(out, std::string(Orvane::BinCheck::SUCCESS_TEXT) + "\n");
    EXPECT_EQ(run({"prog", "--memory"}, &out), 0);
    // stol throws on text that doesn't start with a number, so this also checks the form of the
    // output.
    EXPECT_GT(std::stol(out), 0);
    EXPECT_FALSE(run({"prog"}));
    EXPECT_FALSE(run({"prog", "other"}));
    ::setenv("GATEWAY_INTERFACE", "CGI/1.1", 1);
    // The same arguments succeeded above; the CGI variable alone makes the difference. It is unset
    // again because it belongs to the whole process.
    EXPECT_FALSE(run({"prog", "--bincheck"}));
    ::unsetenv("GATEWAY_INTERFACE");
}

}  // namespace

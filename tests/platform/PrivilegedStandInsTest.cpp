/*
 * Runs the parts that deal with real processes, descriptors and user ids: stopping a child,
 * passing a descriptor over a socket, lowering privileges and serving the daemon's socket.
 * Children come from one spawn helper and must be reaped, either by the code under test or by the
 * test itself. Tests that need the superuser or a built daemon skip themselves when these are not
 * there. Waiting is done by polling with an upper limit, so a child that does not become ready
 * cannot hang the run.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "Orvane/AccessIds/ReducedPrivileges.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeRun/Object.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/AccessIds/ReducedPrivileges.hpp"
#include "platform/Orvane/FDPass.hpp"
#include "platform/Orvane/Kill/Single.hpp"
#include "tests/support/AccountsFixture.hpp"

extern char** environ;

namespace {

// Takes the arguments by value because argv points into these strings, which have to live until
// posix_spawn returns. The first argument must be a path, as PATH is not searched. The caller has
// to see that the child is reaped.
pid_t spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

TEST(KillSingle, TermFirstThenKill) {
    const pid_t polite = spawn({"/bin/sleep", "30"});
    // The returned value is a wait status, so the call has reaped the child as well. A plain sleep
    // dies of SIGTERM well within the grace period.
    const int status = Orvane::Kill::Single::safekill_single_pid(polite, 1);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // mkstemp is used just to obtain an unused name. The file is removed at once, so its later
    // return is the signal from the child.
    char ready[] = "/tmp/kill-ready-XXXXXX";
    ::close(::mkstemp(ready));
    ::unlink(ready);
    // The shell sets its trap before it creates the file; once the file exists, SIGTERM no longer
    // ends the process.
    const pid_t stubborn =
        spawn({"/bin/sh", "-c", std::string("trap '' TERM; : > ") + ready + "; while :; do sleep 0.1; done"});
    // Waits at most 1000 times 10 ms, about ten seconds.
    for (int i = 0; i < 1000 && ::access(ready, F_OK) != 0; ++i) ::usleep(10000);  // TERM is ignored now
    ::unlink(ready);
    const auto start = std::chrono::steady_clock::now();
    const int s2 = Orvane::Kill::Single::safekill_single_pid(stubborn, 0.3);
    EXPECT_TRUE(WIFSIGNALED(s2));
    EXPECT_EQ(WTERMSIG(s2), SIGKILL);
    // The bound is far above the 0.3 grace period, so a slow machine passes but waiting for the
    // loop to end by itself does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(FDPass, ADescriptorCrossesAUnixSocket) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ASSERT_TRUE(Orvane::FDPass::send(pair[0], pipe_fds[1]));
    const int got = Orvane::FDPass::recv(pair[1]);
    ASSERT_GE(got, 0);
    // The sender's descriptor is still open in this process, so the received one must have a
    // number of its own.
    EXPECT_NE(got, pipe_fds[1]);
    // Writing through the received descriptor and reading at the other end of the pipe proves that
    // both refer to the same pipe.
    ASSERT_EQ(::write(got, "via", 3), 3);
    char buf[4] = {};
    ASSERT_EQ(::read(pipe_fds[0], buf, 3), 3);
    EXPECT_STREQ(buf, "via");
    ASSERT_EQ(::write(pair[0], "x", 1), 1);
    EXPECT_EQ(Orvane::FDPass::recv(pair[1]), -1);  // a message without a descriptor
    for (int fd : {pair[0], pair[1], pipe_fds[0], pipe_fds[1], got}) ::close(fd);
}

TEST(ReducedPrivileges, TheGuardLowersAndRestoresTheEffectiveIds) {
    // Only the superuser can switch to the ids of another account and back.
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
    orvane_test::AccountsFixture fx;
    fx.add_user(orvane_test::AccountsFixture::User::named("carol", 4250));
    {
        Orvane::AccessIds::ReducedPrivileges::Guard guard("carol");
        EXPECT_EQ(::geteuid(), 4250u);
        EXPECT_EQ(::getegid(), 4250u);
        // The real user id stays 0 under the guard, which is what allows the effective ids to be
        // raised again when it goes out of scope.
        EXPECT_EQ(::getuid(), 0u);
        EXPECT_TRUE(Orvane::AccessIds::ReducedPrivileges::privileges_reduced());

        // A program run now starts from full rights and drops to carol for good.
        Orvane::SafeRun::Options o;
        o.program = "sh";
        o.args = {"-c", "id -ru; id -u; id -rg"};
        Orvane::SafeRun::Object run(o);
        // The lines are the real user, the effective user and the real group. All three are
        // carol's, unlike in this process, where the real user is still 0.
        EXPECT_EQ(run.stdout(), "4250\n4250\n4250\n") << run.stderr();
    }
    EXPECT_EQ(::geteuid(), 0u);
    EXPECT_EQ(::getegid(), 0u);
    EXPECT_FALSE(Orvane::AccessIds::ReducedPrivileges::privileges_reduced());
}

TEST(Ovwrapd, TheProgramServesItsSocket) {
    const char* bin = std::getenv("ORVANE_TEST_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "ORVANE_TEST_BINARY_DIR is not set";
    const std::string program = std::string(bin) + "/ovwrapd";
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "ovwrapd is not built";
    orvane_test::AccountsFixture fx;
    // The path is resolved after the fixture is built, and its directory is created because the
    // server is started directly, without WrapdFixture.
    const std::string socket = Orvane::Paths::resolve(Orvane::Wrap::OVWRAPD_SOCKET_PATH);
    std::filesystem::create_directories(std::filesystem::path(socket).parent_path());
    const pid_t pid = spawn({program, "--socket", socket});
    // Stopped on every path, so a failed assertion leaves no server behind.
    struct Stop {
        // A pid of 0 switches the destructor off.
        pid_t pid;
        ~Stop() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } stop{pid};
    struct stat st {};
    for (int i = 0; i < 500 && ::stat(socket.c_str(), &st) != 0; ++i) ::usleep(10000);
    // st starts zeroed, so if the socket did not appear within about five seconds its mode is not
    // that of a socket and the test stops here.
    ASSERT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(Orvane::AdminBin::Call::call("Orvane", "wrapd", "PING"), "pong");
    EXPECT_THROW(Orvane::AdminBin::Call::call("Orvane", "wrapd", "NO_SUCH"), Orvane::Exception::AdminBin::CallFailed);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has been reaped and its number may be given to another process, so the destructor
    // must not signal it.
    stop.pid = 0;
    // SIGTERM must lead to an orderly exit with status 0, not to death by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(::stat(socket.c_str(), &st), 0) << "the socket is removed at the end";
}

}  // namespace

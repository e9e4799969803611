/*
 * Runs real programs through SafeRun::Object and checks what comes back: output, exit status,
 * timeouts, environment, program lookup and exceptions. Constructing an Object runs the program to
 * its end, so every later line looks at a finished run. Failures of the program are normally kept
 * in the object and thrown only on request. Setting before_exec selects a second, forked way of
 * starting the program, and some tests run both ways to hold them to the same results.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <openssl/sha.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "Orvane/Env.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/SafeRun/Object.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

using Orvane::SafeRun::Descriptor;
using Orvane::SafeRun::Object;
using Orvane::SafeRun::Options;

Options command(std::string program, std::vector<std::string> args = {}) {
    Options o;
    o.program = std::move(program);
    o.args = std::move(args);
    return o;
}

std::string hex_sha256(std::string_view data) {
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), md);
    std::string out;
    // Two hex digits and the closing NUL; the 32-byte digest becomes 64 characters.
    char buf[3];
    for (unsigned char c : md) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

std::string big_input() {
    // 8,388,608 bytes, far more than a pipe buffers, so neither side can finish without the other
    // reading along.
    std::string data(8u << 20, '\0');
    // 7919 leaves 15 modulo 26, so the text runs a, p, e and so on through all 26 letters.
    // Neighbouring bytes differ, which a constant fill would not offer.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + (i * 7919) % 26);
    return data;
}

TEST(SafeRun, EightMebibytesGoInAndComeBackWhole) {
    const std::string data = big_input();
    Options o = command("sha256sum");
    // A view does not own its bytes, so data has to outlive the run.
    o.input = std::string_view(data);
    Object sum(o);
    EXPECT_EQ(sum.CHILD_ERROR(), 0);
    // sha256sum prints the digest first and a file name after it; only the 64 digits are compared.
    EXPECT_EQ(sum.stdout().substr(0, 64), hex_sha256(data));

    // A program that echoes its input as it reads it would stall forever if
    // the input were written whole before the output is read.
    Options echo = command("cat");
    echo.input = std::string_view(data);
    // Turns a stall into a failed check instead of a test that never ends.
    echo.timeout = 60;
    Object cat(echo);
    EXPECT_FALSE(cat.timed_out());
    EXPECT_EQ(cat.CHILD_ERROR(), 0);
    EXPECT_EQ(cat.stdout().size(), data.size());
    EXPECT_TRUE(cat.stdout() == data);
}

TEST(SafeRun, InputFromAStreamAWriterOrNothing) {
    std::istringstream stream(std::string(300000, 'z'));
    Options o = command("wc", {"-c"});
    o.input = &stream;
    EXPECT_EQ(Object(o).stdout(), "300000\n");

    Options w = command("cat");
    // The writer does not close the descriptor, yet cat must see the end of its input for the run
    // to finish, so closing it is left to the Object.
    w.input = Orvane::SafeRun::InputWriter([](int fd) { ASSERT_EQ(::write(fd, "from the writer", 15), 15); });
    EXPECT_EQ(Object(w).stdout(), "from the writer");

    // No input at all is the null device: cat ends at once.
    Options none = command("cat");
    none.timeout = 10;
    Object empty(none);
    EXPECT_EQ(empty.stdout(), "");
    EXPECT_FALSE(empty.timed_out());
    Options blank = command("cat");
    // An empty string is input of length zero rather than no input, but the program must see an
    // immediate end here too.
    blank.input = std::string();
    EXPECT_EQ(Object(blank).stdout(), "");
}

TEST(SafeRun, OutputsSeparateMergedOrGivenToTheCaller) {
    const std::vector<std::string> args = {"-c", "echo out; echo err >&2; echo out2"};
    Object separate(command("sh", args));
    EXPECT_EQ(separate.stdout(), "out\nout2\n");
    EXPECT_EQ(separate.stderr(), "err\n");

    std::ostringstream both;
    Options merged = command("sh", args);
    merged.output = &both;
    // Naming the same stream twice merges the outputs in the order they were written, so "err"
    // lands between the two lines of standard output.
    merged.error_output = &both;
    Object m(merged);
    EXPECT_EQ(both.str(), "out\nerr\nout2\n");
    // Output that went to the caller's stream is not kept in the object, so asking for it throws
    // instead of returning an empty string.
    EXPECT_THROW(m.stdout_r(), Orvane::Exception::Generic);

    FILE* tmp = std::tmpfile();
    Options to_fd = command("sh", args);
    to_fd.output = Descriptor{::fileno(tmp)};
    Object f(to_fd);
    EXPECT_THROW(f.stdout_r(), Orvane::Exception::Generic);
    EXPECT_EQ(f.stderr_r(), "err\n");
    // The child wrote through the same open file, which moved the shared offset to the end. The 9
    // bytes read next are "out\n" (4) and "out2\n" (5).
    std::rewind(tmp);
    char buf[64] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, tmp), 9u);
    EXPECT_STREQ(buf, "out\nout2\n");
    std::fclose(tmp);

    Options closed = command("true");
    closed.output = Descriptor{987};
    EXPECT_THROW(Object{closed}, Orvane::Exception::InvalidParameter);
}

TEST(SafeRun, ATimeOutKillsTheChildAndKeepsItsOutput) {
    // exec puts sleep in the place of the shell, so the kill hits the process that holds the pipes
    // and no grandchild keeps them open.
    Options o = command("sh", {"-c", "echo started; echo warn >&2; exec sleep 30"});
    o.timeout = 1;
    Object run(o);
    ASSERT_TRUE(run.timed_out());
    // The optional holds the limit that ran out, in seconds, and is empty for a run that ended by
    // itself.
    EXPECT_EQ(*run.timed_out(), 1);
    EXPECT_EQ(run.stdout(), "started\n");
    EXPECT_EQ(run.stderr(), "warn\n");
    EXPECT_TRUE(WIFSIGNALED(run.CHILD_ERROR()));
    auto e = run.to_exception();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isa("ProcessFailed::Timeout"));
    EXPECT_EQ(e->get("stdout"), "started\n");
    EXPECT_EQ(e->get("pid"), run.child_pid());
    EXPECT_THROW(run.die_if_error(), Orvane::Exception::ProcessFailedTimeout);

    // A pause in the output.
    Options pause = command("sh", {"-c", "echo a; exec sleep 30"});
    // Limits the silence between two pieces of output, not the whole run; the first line still
    // arrives before it expires.
    pause.read_timeout = 1;
    Object p(pause);
    ASSERT_TRUE(p.timed_out());
    EXPECT_EQ(p.stdout(), "a\n");

    // A program that closes its output but keeps running.
    Options quiet = command("sh", {"-c", "exec >/dev/null 2>&1; exec sleep 30"});
    // Both pipes reach their end at once, so waiting for output cannot notice the delay. The limit
    // has to cover the wait for the program's exit as well.
    quiet.timeout = 1;
    EXPECT_TRUE(Object(quiet).timed_out());
}

TEST(SafeRun, OnlyTheSafeVariablesReachTheProgram) {
    orvane_test::AccountsFixture fx;
    ::setenv("SAFERUN_SECRET", "x", 1);
    ::setenv("LD_LIBRARY_PATH", "/tmp/evil", 1);
    ::setenv("BASH_ENV", "/tmp/evil", 1);
    Object run(command("env"));
    ::unsetenv("SAFERUN_SECRET");
    ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv("BASH_ENV");
    std::set<std::string> allowed(Orvane::Env::safe_env_var_names().begin(), Orvane::Env::safe_env_var_names().end());
    // These are set by the run itself from the user's identity, so they may appear in addition to
    // the listed names.
    allowed.insert({"HOME", "USER", "TMP", "TEMP"});
    std::istringstream lines(run.stdout());
    std::map<std::string, std::string> env;
    for (std::string line; std::getline(lines, line);) {
        const std::string name = line.substr(0, line.find('='));
        EXPECT_TRUE(allowed.contains(name)) << name;
        env[name] = line.substr(line.find('=') + 1);
    }
    // The identity comes from the password file under the root.
    EXPECT_EQ(env["USER"], "root");
    EXPECT_EQ(env["HOME"], "/root");
    EXPECT_EQ(env["TMP"], "/root/tmp");

    Options given = command("env");
    given.user = "alice";
    given.homedir = "/home/alice";
    // With keep_env the caller's other variables pass through, which the default run above would
    // have dropped.
    given.keep_env = true;
    ::setenv("SAFERUN_KEPT", "yes", 1);
    const std::string kept = Object(given).stdout();
    ::unsetenv("SAFERUN_KEPT");
    EXPECT_NE(kept.find("SAFERUN_KEPT=yes"), std::string::npos);
}

TEST(SafeRun, AProgramThatCannotStartIsKeptNotThrown) {
    Object fast(command("no-such-program-anywhere"));
    // 512 is a raw wait status: exit code 2 shifted left by 8 bits. exec_failed() and the text on
    // standard error tell it apart from a program that itself exits with 2.
    EXPECT_EQ(fast.CHILD_ERROR(), 512);
    EXPECT_TRUE(fast.exec_failed());
    EXPECT_NE(fast.stderr().find(Orvane::SafeRun::EXEC_FAILED_TEXT), std::string::npos);

    // The forked road gives the same.
    Options o = command("no-such-program-anywhere");
    bool ran = false;
    // Setting the hook is what selects the forked start. The child changes its own copy of ran, so
    // the parent's stays false.
    o.before_exec = [&] { ran = true; };
    Object forked(o);
    EXPECT_EQ(forked.CHILD_ERROR(), 512);
    EXPECT_TRUE(forked.exec_failed());
    EXPECT_NE(forked.stderr().find(Orvane::SafeRun::EXEC_FAILED_TEXT), std::string::npos);
    EXPECT_FALSE(ran) << "before_exec runs in the child only";

    // A missing full path and an empty name are refused with an exception, unlike the bare name
    // above, whose failure is kept in the object.
    EXPECT_THROW(Object(command("/no/such/program")), Orvane::Exception::SafeRun::ProgramNotFound);
    EXPECT_THROW(Object(command("")), Orvane::Exception::MissingParameter);
}

TEST(SafeRun, FailuresBecomeExceptionsOnlyOnRequest) {
    Object failed(command("sh", {"-c", "echo broken >&2; exit 3"}));
    // error_code() is the plain exit code, whereas CHILD_ERROR() would hold the shifted status
    // 768.
    EXPECT_EQ(failed.error_code(), 3);
    auto e = failed.to_exception();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isa("ProcessFailed::Error"));
    EXPECT_EQ(e->get("stderr"), "broken\n");
    EXPECT_THROW(Object::new_or_die(command("sh", {"-c", "exit 3"})), Orvane::Exception::ProcessFailedError);
    // $$ is the shell's own pid, so it ends by a signal and not by an exit code, and that has an
    // exception class of its own.
    EXPECT_THROW(Object::new_or_die(command("sh", {"-c", "kill -TERM $$"})), Orvane::Exception::ProcessFailedSignal);
    EXPECT_NO_THROW(Object::new_or_die(command("true")));

    pid_t seen = 0;
    Options o = command("true");
    // Runs in the parent, unlike before_exec, so the assignment to seen is visible here.
    o.after_fork = [&](pid_t pid) { seen = pid; };
    Object t(o);
    EXPECT_EQ(seen, t.child_pid());
}

TEST(SafeRun, TheProgramInheritsNoDescriptorAndOnlyTheSafePath) {
    // Without close-on-exec this descriptor would pass through an ordinary exec, so the run itself
    // has to keep it from the program.
    const int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/tmp/planted:" + path).c_str(), 1);
    const Options spawned = command("sh", {"-c", "echo \"$PATH\"; ls /proc/self/fd"});
    Options forked = spawned;
    // An empty hook changes nothing in the program but sends the second run down the forked way,
    // so both starts face the same checks.
    forked.before_exec = [] {};
    for (const Options& o : {spawned, forked}) {
        Object run(o);
        std::istringstream lines(run.stdout());
        std::string first;
        // The first line is the PATH; the rest are descriptor numbers from ls, read as integers
        // below.
        std::getline(lines, first);
        EXPECT_EQ(first, Orvane::Env::SAFE_PATH);
        std::set<int> open;
        for (int fd; lines >> fd;) open.insert(fd);
        // 0 to 2, and the directory that ls itself opened.
        EXPECT_LE(open.size(), 4u) << "an inherited descriptor reached the program";
    }
    ::setenv("PATH", path.c_str(), 1);
    ::close(leaked);
}

TEST(SafeRun, BareNamesResolveOnlyInTheSafePath) {
    char dir[] = "/tmp/saferun-path-XXXXXX";
    ASSERT_TRUE(::mkdtemp(dir));
    // The planted program has the name of a real one but prints a line, so its use would show in
    // the output.
    const std::string fake = std::string(dir) + "/true";
    {
        FILE* f = std::fopen(fake.c_str(), "w");
        std::fputs("#!/bin/sh\necho hijacked\n", f);
        std::fclose(f);
        ::chmod(fake.c_str(), 0755);
    }
    const char* old = std::getenv("PATH");
    const std::string keep = old ? old : "";
    ::setenv("PATH", dir, 1);
    Object run(command("true"));
    ::setenv("PATH", keep.c_str(), 1);
    ::unlink(fake.c_str());
    ::rmdir(dir);
    // The real true prints nothing. Empty output with status 0 proves that the name was not looked
    // up in the caller's PATH, which held only the planted directory.
    EXPECT_EQ(run.stdout(), "");
    EXPECT_EQ(run.CHILD_ERROR(), 0);
}

}  // namespace

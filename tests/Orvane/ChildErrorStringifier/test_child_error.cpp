#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "Orvane/ChildErrorStringifier.hpp"
#include "Orvane/Errno.hpp"
#include "Orvane/Exception.hpp"

using Orvane::ChildErrorStringifier;

TEST(Errno, Names) {
    errno = 99;
    EXPECT_EQ(Orvane::Errno::get_name_for_errno_number(ENOENT), "ENOENT");
    EXPECT_EQ(Orvane::Errno::get_name_for_errno_number(1), "EPERM");
    EXPECT_EQ(Orvane::Errno::get_name_for_errno_number(0), std::nullopt);
    EXPECT_EQ(Orvane::Errno::get_name_for_errno_number(250), std::nullopt);
    EXPECT_EQ(Orvane::Errno::get_name_for_errno_number(-3), std::nullopt);
    EXPECT_EQ(errno, 99);
}

TEST(ChildErrorStringifier, StatusTable) {
    struct Row {
        int status;
        std::optional<int> code, sig;
        bool core;
        const char* error_name;
        const char* signal_name;
        const char* terse;
    };
    const Row rows[] = {
        {0, std::nullopt, std::nullopt, false, "", "", "OK"},
        {256, 1, 0, false, "EPERM", "", "exit 1"},
        {200 << 8, 200, 0, false, "", "", "exit 200"},
        {9, 0, 9, false, "", "KILL", "signal KILL (9)"},
        {139, 0, 11, true, "", "SEGV", "signal SEGV (11) (core dumped)"},
    };
    for (const auto& r : rows) {
        ChildErrorStringifier c(r.status, "prog");
        EXPECT_EQ(c.CHILD_ERROR(), r.status);
        EXPECT_EQ(c.error_code(), r.code) << r.status;
        EXPECT_EQ(c.signal_code(), r.sig) << r.status;
        EXPECT_EQ(c.dumped_core(), r.core) << r.status;
        EXPECT_EQ(c.error_name(), r.error_name) << r.status;
        EXPECT_EQ(c.signal_name(), r.signal_name) << r.status;
        EXPECT_EQ(c.terse_autopsy(), r.terse) << r.status;
        EXPECT_FALSE(c.exec_failed());
    }
}

TEST(ChildErrorStringifier, AutopsyAndExceptions) {
    ChildErrorStringifier ok(0, "prog");
    EXPECT_EQ(ok.autopsy(), std::nullopt);
    EXPECT_EQ(ok.to_exception(), nullptr);
    EXPECT_NO_THROW(ok.die_if_error());

    ChildErrorStringifier exit3(3 << 8, "backup");
    EXPECT_EQ(exit3.autopsy(), "“backup” reported error code “3” when it ended.");
    auto e = exit3.to_exception();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isa("ProcessFailed::Error"));
    EXPECT_EQ(e->get("error_code"), 3);
    EXPECT_EQ(e->get("process_name"), "backup");
    EXPECT_THROW(exit3.die_if_error(), Orvane::Exception::ProcessFailedError);

    ChildErrorStringifier segv(139);
    EXPECT_EQ(segv.autopsy(),
              "The subprocess ended prematurely because it received the “SEGV” (11) signal. "
              "The subprocess dumped a core file.");
    segv.set_program("worker");
    EXPECT_EQ(segv.program(), "worker");
    EXPECT_EQ(segv.autopsy().value().rfind("“worker” ended prematurely because it received the “SEGV” (11) signal.", 0),
              0u);
    try {
        segv.die_if_error();
        ADD_FAILURE();
    } catch (const Orvane::Exception::ProcessFailedSignal& ex) {
        EXPECT_EQ(ex.get("signal_code"), 11);
    }
}

namespace {
class Runner : public ChildErrorStringifier {
public:
    using ChildErrorStringifier::ChildErrorStringifier;
    void mark_exec_failed() { _exec_failed = true; }

protected:
    Orvane::Exception::Fields _extra_error_args_for_die_if_error() const override { return {{"stderr", "boom"}}; }
    std::vector<Phrase> _additional_phrases_for_autopsy() const override { return {{"Output: [_1]", {"boom"}}}; }
};
}  // namespace

TEST(ChildErrorStringifier, DerivedClassAddsPhrasesAndFieldsAndRealStatusesMatch) {
    Runner r(1 << 8, "tool");
    r.mark_exec_failed();
    EXPECT_TRUE(r.exec_failed());
    EXPECT_EQ(r.autopsy(), "“tool” reported error code “1” when it ended. Output: boom");
    auto e = r.to_exception();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->get("stderr"), "boom");
    EXPECT_EQ(e->to_string_no_id(), "“tool” reported error code “1” when it ended: boom");

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::raise(SIGTERM);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ChildErrorStringifier real(status, "child");
    EXPECT_EQ(real.signal_name(), "TERM");
    EXPECT_EQ(real.error_code(), 0);
}

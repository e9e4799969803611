/*
 * Drives the wrap client and the Call layer above it against a service that the fixture runs. A
 * test registers its handlers, starts the service, sends a request, and then looks at the returned
 * map and at the process-wide OVERROR and context. The raw client reports failures in the map,
 * while the Call layer throws them. Handlers run outside the test process, so what they did is
 * seen through answers, files, descriptors and exit statuses.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/AdminBin/Utils/Exit.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Wrap/Config.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"
#include "tests/support/AccountsFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

namespace {

using json = nlohmann::json;
namespace Wrapd = Orvane::Wrapd;
namespace Call = Orvane::AdminBin::Call;
using Wrapd::Reply;
using Wrapd::Request;

class WrapTest : public ::testing::Test {
protected:
    // The error texts and the context are globals that outlive a test, so they are emptied on both
    // sides of each one. A leftover context would change the key under which the next error is
    // stored.
    void SetUp() override {
        Orvane::OVERROR.clear();
        Orvane::context = "";
    }
    void TearDown() override {
        Orvane::OVERROR.clear();
        Orvane::context = "";
        // One test changes the expected peer uid; without this reset, later tests would be refused
        // by their own service.
        Orvane::Wrap::trusted_peer_uid = 0;
    }
    // Call this before wrapd.start(), as the tests here do. A handler registered with an empty
    // action still answers the "run" that req() sends.
    void on(const std::string& function, Wrapd::Handler h, const std::string& action = "") {
        Wrapd::register_handler({"Orvane", "test", function, action}, std::move(h));
    }
    // Fills in only the address and the data. Tests that need an environment, a stream or a
    // descriptor to pass set those fields on the returned request.
    static Orvane::Wrap::Request req(const std::string& function, json data = nullptr) {
        Orvane::Wrap::Request r;
        r.namespace_ = "Orvane";
        r.module = "test";
        r.function = function;
        r.action = "run";
        r.data = std::move(data);
        return r;
    }
    // Members are built in this order and destroyed in reverse, so the accounts fixture outlives
    // the service fixture.
    orvane_test::AccountsFixture fx;
    orvane_test::WrapdFixture wrapd{3};
};

TEST_F(WrapTest, NoServiceGivesTheClientsFailureAndRecordsIt) {
    // The service was not started, so there is no socket at the path, and the failure carries both
    // that path and the text for ENOENT.
    auto resp = Orvane::Wrap::send_ovwrapd_request(req("X"));
    EXPECT_EQ(resp.map["status"], 0);
    EXPECT_EQ(resp.map["error"], 1);
    const std::string msg = resp.map["statusmsg"];
    EXPECT_NE(msg.find(wrapd.socket_path()), std::string::npos) << msg;
    EXPECT_NE(msg.find(std::strerror(ENOENT)), std::string::npos) << msg;
    // SetUp left the context empty. The client puts its default there and files the message under
    // that same key.
    EXPECT_EQ(Orvane::context, Orvane::Wrap::DEFAULT_CONTEXT);
    EXPECT_EQ(Orvane::OVERROR[std::string(Orvane::Wrap::DEFAULT_CONTEXT)], msg);
    EXPECT_FALSE(resp.response_ref);

    Orvane::OVERROR.clear();
    Orvane::context = "mail";
    // The same failure through this variant leaves OVERROR untouched even with a context set, and
    // Call::call turns it into an exception.
    Orvane::Wrap::send_ovwrapd_request_no_overror(req("X"));
    EXPECT_TRUE(Orvane::OVERROR.empty());
    EXPECT_THROW(Call::call("Orvane", "test", "X"), Orvane::Exception::AdminBin::CallFailed);
}

TEST_F(WrapTest, AnswersErrorsExitCodesAndGarbage) {
    on("OK", [](const Request& r) { return Reply::ok(json{{"got", r.data}}); });
    on("ERR", [](const Request&) { return Reply::failure("it failed", json{{"message", "the details"}}); });
    // Ends the process that runs the handler without sending any answer, so the client has only
    // the exit status to report.
    on("DIE", [](const Request&) -> Reply { ::_exit(7); });
    on("GARBAGE", [](const Request&) { return Reply::bytes("<html>not json"); });
    on("EMPTY", [](const Request&) { return Reply::bytes(""); });
    wrapd.start();

    auto ok = Orvane::Wrap::send_ovwrapd_request(req("OK", json{{"a", 1}}));
    EXPECT_EQ(ok.map["status"], 1);
    EXPECT_EQ(ok.map["data"]["got"], (json{{"a", 1}}));
    ASSERT_TRUE(ok.response_ref);
    // The reference keeps the text of the answer, which must parse to the same value as the map.
    EXPECT_EQ(json::parse(*ok.response_ref), ok.map);
    EXPECT_TRUE(Orvane::OVERROR.empty());

    Orvane::context = "email";
    auto err = Orvane::Wrap::send_ovwrapd_request(req("ERR"));
    EXPECT_EQ(err.map["error"], 1);
    // The message inside the data wins over the general "it failed", and it is stored under the
    // context set just before the request.
    EXPECT_EQ(Orvane::OVERROR["email"], "the details");

    auto died = Orvane::Wrap::send_ovwrapd_request(req("DIE"));
    ASSERT_TRUE(died.map.contains("exit_code"));
    const int status = died.map["exit_code"];
    // The value is a wait status, not a plain exit code: the code sits in the second byte, so exit
    // 7 arrives as 1792. The message below turns it back into "exit 7".
    EXPECT_EQ(status, 7 << 8);
    EXPECT_EQ(Orvane::OVERROR["email"],
              Orvane::AdminBin::Utils::Exit::exit_msg(status, {{"namespace", "Orvane"}, {"module", "test"},
                                                               {"function", "DIE"}}));
    EXPECT_NE(Orvane::OVERROR["email"].find("Orvane/test/DIE"), std::string::npos);
    EXPECT_NE(Orvane::OVERROR["email"].find("exit 7"), std::string::npos);

    // An answer that is not JSON becomes a failure that quotes the text received. An empty answer
    // has nothing to quote, so its message names the call instead.
    auto garbage = Orvane::Wrap::send_ovwrapd_request(req("GARBAGE"));
    EXPECT_EQ(garbage.map["status"], 0);
    EXPECT_NE(garbage.map["statusmsg"].get<std::string>().find("<html>not json"), std::string::npos);

    auto empty = Orvane::Wrap::send_ovwrapd_request(req("EMPTY"));
    EXPECT_EQ(empty.map["status"], 0);
    EXPECT_NE(empty.map["statusmsg"].get<std::string>().find("Orvane/test/EMPTY"), std::string::npos);

    auto unknown = Orvane::Wrap::send_ovwrapd_request(req("NOPE"));
    EXPECT_EQ(unknown.map["error"], 1);
}

TEST_F(WrapTest, OnlyTheAllowedEnvironmentTravelsCutAtACharacter) {
    // Echoes the environment that reached the service, so the checks below see what really
    // travelled.
    on("ENV", [](const Request& r) { return Reply::ok(r.env); });
    wrapd.start();
    // 1023 ASCII bytes and a two-byte character across the 1024 limit.
    std::string long_value(1023, 'p');
    long_value += "\xc3\xa9";
    long_value += std::string(5000, 'q');
    ::setenv("REMOTE_PASSWORD", long_value.c_str(), 1);
    ::setenv("TEAM_USER", "0", 1);
    ::setenv("NOT_ALLOWED_VAR", "secret", 1);
    auto r = req("ENV");
    // The values are read from the process environment here, so the setenv calls must come first.
    // The variables are removed again before any check.
    r.env = Orvane::Wrap::Config::safe_hashref_of_allowed_env();
    auto resp = Orvane::Wrap::send_ovwrapd_request(r);
    ::unsetenv("REMOTE_PASSWORD");
    ::unsetenv("TEAM_USER");
    ::unsetenv("NOT_ALLOWED_VAR");
    const json env = resp.map["data"];
    // The two-byte character would fill bytes 1024 and 1025. Cutting at 1024 would leave half of
    // it, so the whole character goes and 1023 bytes stay.
    EXPECT_EQ(env["REMOTE_PASSWORD"], std::string(1023, 'p'));
    // The value "0" arrives as an empty string.
    EXPECT_EQ(env["TEAM_USER"], "");
    EXPECT_FALSE(env.contains("NOT_ALLOWED_VAR"));
    // The text is four bytes long. A limit of 3 falls inside the last character and gives two
    // bytes back, while a limit of 4 keeps everything.
    EXPECT_EQ(Orvane::Wrap::Config::cut_at_utf8_boundary("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(Orvane::Wrap::Config::cut_at_utf8_boundary("ab\xc3\xa9", 4), "ab\xc3\xa9");
}

TEST_F(WrapTest, AStreamLargerThanOneBlockArrivesWhole) {
    std::string big(700000, '\0');
    // The pattern repeats every 23 bytes, which fits no power-of-two block size, so a lost,
    // doubled or swapped block changes the content.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('A' + i % 23);
    on("BIG", [big](const Request&) { return Reply::bytes(big); });
    wrapd.start();
    FILE* out = std::tmpfile();
    auto r = req("BIG");
    r.stream = ::fileno(out);
    auto resp = Orvane::Wrap::send_ovwrapd_request(r);
    // With a stream set, the bytes go to the descriptor and the map only says that they were
    // streamed; they need not be JSON.
    EXPECT_EQ(resp.map["streamed"], 1);
    // Ten bytes more than were sent, so surplus output would show up in the size check.
    std::string got(big.size() + 10, '\0');
    std::rewind(out);
    got.resize(std::fread(got.data(), 1, got.size(), out));
    std::fclose(out);
    EXPECT_EQ(got.size(), big.size());
    EXPECT_TRUE(got == big);
}

TEST_F(WrapTest, APassedDescriptorIsUsableByTheService) {
    on("FD", [](const Request& r) {
        // A negative number means that no descriptor came with the request.
        if (r.passed_fd < 0) return Reply::failure("no descriptor");
        const std::string text = "written by the service";
        return ::write(r.passed_fd, text.data(), text.size()) == static_cast<ssize_t>(text.size())
                   ? Reply::ok(1)
                   : Reply::failure("write failed");
    });
    wrapd.start();
    FILE* f = std::tmpfile();
    auto r = req("FD");
    r.fdpass = ::fileno(f);
    auto resp = Orvane::Wrap::send_ovwrapd_request(r);
    EXPECT_EQ(resp.map["status"], 1) << resp.map.dump();
    std::rewind(f);
    // The buffer is zeroed and the read leaves its last byte alone, so the text always ends in a
    // null byte.
    char buf[64] = {};
    std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    EXPECT_STREQ(buf, "written by the service");
}

TEST_F(WrapTest, AServiceOfAnotherUserIsNotTalkedTo) {
    on("OK", [](const Request&) { return Reply::ok(1); });
    wrapd.start();
    // The service is running and has the handler, so the refusal comes from comparing the uid of
    // the peer with this one.
    Orvane::Wrap::trusted_peer_uid = 54321;
    auto resp = Orvane::Wrap::send_ovwrapd_request(req("OK"));
    EXPECT_EQ(resp.map["status"], 0);
    EXPECT_NE(resp.map["statusmsg"].get<std::string>().find("trusted"), std::string::npos);
}

TEST_F(WrapTest, DebugOutputNamesButNeverShowsValues) {
    on("OK", [](const Request&) { return Reply::ok("secret-answer-value"); });
    wrapd.start();
    char path[] = "/tmp/wrap-debug-XXXXXX";
    const int capture = ::mkstemp(path);
    // Keeps the real stderr so that it can be put back. From the dup2 below until then, debug
    // output lands in the temporary file.
    const int saved = ::dup(2);
    ::dup2(capture, 2);
    const int level = Orvane::Debug::level;
    Orvane::Debug::level = 3;
    auto r = req("OK", json{{"password", "hunter2-value"}});
    r.env = {{"REMOTE_PASSWORD", "pw-value"}, {"HTTP_COOKIE", "cookie-value"}};
    auto resp = Orvane::Wrap::send_ovwrapd_request(r);
    // The level and stderr are restored before any check, so that a failing check prints to the
    // real stderr and not into the captured file.
    Orvane::Debug::level = level;
    ::dup2(saved, 2);
    ::close(saved);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ::close(capture);
    ::unlink(path);
    EXPECT_EQ(resp.map["status"], 1);
    EXPECT_NE(text.find("Orvane/test/OK"), std::string::npos) << text;
    EXPECT_NE(text.find("REMOTE_PASSWORD"), std::string::npos) << text;
    // These cover the request data, two environment values and the answer, which are the places
    // where a value could slip into the debug text.
    for (const char* secret : {"hunter2-value", "pw-value", "cookie-value", "secret-answer-value"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(WrapTest, CallGivesAllValuesToAListCallerAndTheFirstToOthers) {
    on("THREE", [](const Request& r) {
        // Reports how it was called: the kind of caller, the number of arguments and the arguments
        // themselves.
        return Reply::values({r.wants_list() ? "list" : "one", r.call_args().size(), r.call_args()});
    }, "call");
    wrapd.start();
    auto list = Call::call_list("Orvane", "test", "THREE", {"a", 2});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], "list");
    EXPECT_EQ(list[1], 2);
    EXPECT_EQ(list[2], json::array({"a", 2}));
    // The handler again returns three values, but a scalar caller gets the first one, and
    // wants_list() was false on the service side.
    EXPECT_EQ(Call::call("Orvane", "test", "THREE", {"a"}), "one");
}

TEST_F(WrapTest, AHelperExceptionIsRebuiltWithItsClassAndId) {
    on("FAIL", [](const Request&) {
        return Reply::exception("Orvane::Exception::IO::FileOpenError", "The file is gone.",
                                {{"path", "/x"}, {"error", 2}}, "helperid42");
    });
    on("BARE", [](const Request&) { return Reply::exception("", "Something failed."); });
    on("SLOW", [](const Request&) {
        ::sleep(30);
        return Reply::values({1});
    });
    wrapd.start();
    try {
        // The class name in the answer selects the C++ type to throw, and the id, text and fields
        // of the service's exception are kept.
        Call::call("Orvane", "test", "FAIL");
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::IO::FileOpenError& e) {
        EXPECT_EQ(e.id(), "helperid42");
        EXPECT_EQ(e.to_string_no_id(), "The file is gone.");
        EXPECT_EQ(e.get("path"), "/x");
    }
    try {
        Call::call("Orvane", "test", "BARE");
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::Error& e) {
        // With no class name the caller gets a general Error that still answers to "AdminError".
        EXPECT_TRUE(e.isa("AdminError"));
        EXPECT_EQ(e.to_string_no_id(), "Something failed.");
    }
    try {
        Call::call("Orvane", "test", "SLOW");
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::AdminBin::CallFailed& e) {
        // The low seven bits of a wait status hold the signal that ended the process. The handler
        // was killed during its sleep, long before it could answer.
        EXPECT_EQ(e.get("exit_status").get<int>() & 0x7f, SIGKILL);
        EXPECT_NE(e.get("message_from_subprocess").get<std::string>().find("in time"), std::string::npos);
    }
}

TEST_F(WrapTest, NowaitAndStreamedCalls) {
    on("MARK", [](const Request& r) {
        // The file named by the first argument is the sign that the handler ran.
        std::ofstream(r.call_args().at(0).get<std::string>()) << "marked";
        return Reply::values({});
    }, "call");
    wrapd.start();
    const std::string mark = fx.path("/mark");
    Call::call_nowait("Orvane", "test", "MARK", {mark});
    // The call returns without waiting for the handler, so the test polls for the file: at most
    // 1000 rounds of 20 ms, about 20 seconds.
    for (int i = 0; i < 1000 && ::access(mark.c_str(), F_OK) != 0; ++i) ::usleep(20000);
    EXPECT_EQ(::access(mark.c_str(), F_OK), 0);

    FILE* out = std::tmpfile();
    Call::stream(::fileno(out), "Orvane", "test", "MARK", {mark + "2"});
    std::rewind(out);
    char buf[256] = {};
    std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    // The streamed call writes the whole JSON answer to the descriptor, status included, instead
    // of handing back a value.
    EXPECT_EQ(json::parse(buf)["data"]["status"], 1);

    // A stream whose reader has gone fails the copy, not the process.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    // By default SIGPIPE ends the process. Setting that default here means an ignored signal
    // inherited from outside cannot hide a missing guard in the client.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    struct sigaction old {};
    ::sigaction(SIGPIPE, &dfl, &old);
    auto r = req("MARK");
    r.action = "call";
    // Built by hand in the form a Call request has: an object first, then the argument list that
    // call_args() returns.
    r.data = json::array({json::object(), json::array({mark + "3"})});
    r.stream = ends[1];
    EXPECT_EQ(Orvane::Wrap::send_ovwrapd_request(r).map["streamed"], 1);
    ::sigaction(SIGPIPE, &old, nullptr);
    ::close(ends[1]);
}

}  // namespace

/*
 * Covers the request helpers that read CGI variables: cookies, accepted languages, locales, query
 * strings and the remote address. The tests set environment variables, call a helper and compare
 * exact text or order. Since the environment belongs to the whole process, the Env fixture unsets
 * its list of variables after each test. The last test forks, because it has to give up its
 * terminal session.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Orvane/Cookies.hpp"
#include "Orvane/HTTP.hpp"
#include "Orvane/HTTP/QueryString.hpp"
#include "Orvane/IP/Remote.hpp"
#include "Orvane/Registry.hpp"
#include "platform/Orvane/IP/TTY.hpp"

namespace HTTP = Orvane::HTTP;
using Strings = std::vector<std::string>;
using nlohmann::json;

namespace {

// Sets CGI variables for one test and removes them afterwards.
class Env : public ::testing::Test {
protected:
    void TearDown() override {
        for (const char* v : VARS) ::unsetenv(v);
    }
    static void set(const char* name, const char* value) { ::setenv(name, value, 1); }
    // A variable that a test sets has to be listed here, or its value carries over into later
    // tests.
    static constexpr const char* VARS[] = {"HTTP_COOKIE", "HTTP_USER_AGENT", "HTTPS", "SERVER_PORT",
                                           "HTTP_ACCEPT_LANGUAGE", "QUERY_STRING", "REMOTE_ADDR",
                                           "SSH_CLIENT", "SSH_CONNECTION"};
};

}  // namespace

TEST_F(Env, CookieReaders) {
    // Both parsers must agree on this input, where "+" in c is left unchecked because they treat
    // it differently, as the two lines after the loop show.
    for (auto map : {HTTP::parse_cookie_string("a=1; b=x%20y; c=a+b; a=2; flag; d=1;e=2; =v"),
                     Orvane::Cookies::get_cookie_hashref_from_string("a=1; b=x%20y; c=a+b; a=2; flag; d=1;e=2; =v")}) {
        EXPECT_EQ(map["a"], "2");  // the later cookie wins
        EXPECT_EQ(map["b"], "x y");
        EXPECT_EQ(map["d"], "1;e=2");  // only "; " separates cookies
        EXPECT_EQ(map.count("flag"), 1u);
        EXPECT_EQ(map[""], "v");
    }
    EXPECT_EQ(HTTP::parse_cookie_string("c=a+b")["c"], "a b");
    EXPECT_EQ(Orvane::Cookies::get_cookie_hashref_from_string("c=a+b")["c"], "a+b");
    EXPECT_TRUE(Orvane::Cookies::get_cookie_hashref_from_string("").empty());

    set("HTTP_COOKIE", "s=1");
    EXPECT_EQ(HTTP::get_cookies().at("s"), "1");
    // An explicit string is parsed in place of HTTP_COOKIE, not merged with it.
    EXPECT_EQ(HTTP::get_cookies("t=2").count("s"), 0u);
    // The recaching call comes first because an earlier call in this process may already have
    // filled the kept map.
    EXPECT_EQ(Orvane::Cookies::get_cookie_hashref_recache().at("s"), "1");
    set("HTTP_COOKIE", "s=changed");
    EXPECT_EQ(Orvane::Cookies::get_cookie_hashref().at("s"), "1");  // kept for the process
    EXPECT_EQ(Orvane::Cookies::get_cookie_hashref_recache().at("s"), "changed");
}

TEST_F(Env, CookieBuilder) {
    // An attribute with nullopt is written as a bare name. The result lists attributes in byte
    // order, capitals first, whatever the order given here, and turns the epoch number into a
    // date.
    const HTTP::Cookie plain{"s id", "v;1", {{"path", "/"}, {"HttpOnly", std::nullopt}, {"expires", "784111777"}}};
    EXPECT_THROW(HTTP::cookie_builder({plain}), Orvane::Exception::InvalidParameter);  // no user agent
    set("HTTP_USER_AGENT", "Mozilla/5.0");
    EXPECT_EQ(HTTP::cookie_builder({plain}),
              "Set-Cookie: s%20id=v%3B1; HttpOnly; SameSite=Lax; expires=Sun, 06-Nov-1994 08:49:37 GMT; path=/\r\n");

    set("HTTPS", "on");
    // HTTPS adds "secure" by itself; the "insecure" attribute turns that off and is not written
    // out.
    EXPECT_EQ(HTTP::cookie_builder({{"a", "1", {}}, {"b", "2", {{"insecure", "1"}, {"SameSite", "strict"}}}}),
              "Set-Cookie: a=1; SameSite=Lax; secure\r\nSet-Cookie: b=2; SameSite=Strict\r\n");
    // "expired" becomes a fixed date just after the epoch, and None is accepted here because HTTPS
    // supplies "secure".
    EXPECT_EQ(HTTP::cookie_builder({{"a", "", {{"expired", "1"}, {"samesite", "None"}}}}),
              "Set-Cookie: a=; SameSite=None; expires=Thu, 01-Jan-1970 00:00:01 GMT; secure\r\n");
    ::unsetenv("HTTPS");
    EXPECT_EQ(HTTP::cookie_builder({{"a", "1", {{"Secure", std::nullopt}, {"samesite", "None"}}}}),
              "Set-Cookie: a=1; SameSite=None; secure\r\n");

    set("HTTP_USER_AGENT", "Lynx/2.9");
    set("SERVER_PORT", "2083");
    EXPECT_EQ(HTTP::cookie_builder({{"a", "1", {}}}), "Set-Cookie: a=1; SameSite=Lax; port=2083\r\n");

    // HTTPS is unset by now, so the first entry really lacks "secure". A line break or ";" in an
    // attribute would start a new header or attribute, so the builder throws instead of escaping
    // it.
    const std::vector<HTTP::Cookie> refused[] = {
        {{"a", "1", {{"samesite", "None"}}}},             // None without secure
        {{"a", "1", {{"samesite", "loose"}}}},            // unknown policy
        {{"a", "1", {{"samesite", ""}}}},
        {{"a", "1", {{"path", "/\r\nSet-Cookie: x=1"}}}},  // header injection
        {{"a", "1", {{"domain", "a.test; secure"}}}},
        {{"a", "1", {{"x\ny", "1"}}}},
    };
    for (const auto& c : refused) EXPECT_THROW(HTTP::cookie_builder(c), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(HTTP::_validate_samesite_policy("STRICT"), "Strict");
    EXPECT_EQ(HTTP::get_default_samesite_policy(), "Lax");
    EXPECT_EQ(HTTP::_get_expired_date().size(), 29u);
}

TEST_F(Env, AcceptLanguageIsStableByWeight) {
    struct Case {
        const char* header;
        Strings tags;
    };
    // A tag without q ranks first, and equal weights keep header order: in the second case "it"
    // leads, then fr and de at 0.5, while x with q=0 is still listed, last. Weights that are not
    // numbers, abc and nan, sort below 0.1, and inf sorts first. Empty items are dropped.
    const Case cases[] = {
        {"da, en-gb;q=0.8, en;q=0.7", {"da", "en-gb", "en"}},
        {"fr;q=0.5,de;q=0.5 , x;q=0,it", {"it", "fr", "de", "x"}},
        {"en;q=abc, de;q=0.1, fr;q=nan, it;q=inf", {"it", "de", "en", "fr"}},
        {" , ;; ,\ten\t", {"en"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(HTTP::parse_accept_language(c.header), c.tags) << c.header;
    set("HTTP_ACCEPT_LANGUAGE", "pt;q=0.1, es");
    EXPECT_EQ(HTTP::parse_accept_language(), (Strings{"es", "pt"}));
}

TEST_F(Env, RequestedLocales) {
    set("QUERY_STRING", "x=1&locale=de&locale=fr");
    set("HTTP_COOKIE", "session_locale=ja");
    set("HTTP_ACCEPT_LANGUAGE", "en;q=0.5, it");
    // The query comes before the cookie, and the first locale in the query wins, so "fr" is
    // ignored.
    EXPECT_EQ(HTTP::get_requested_session_locales(), (Strings{"de", "ja"}));
    // The browser's languages follow the session ones, by weight: "it" at the default, then "en"
    // at 0.5.
    EXPECT_EQ(HTTP::get_requested_locales(), (Strings{"de", "ja", "it", "en"}));
    set("QUERY_STRING", "xlocale=de&locale=");
    set("HTTP_COOKIE", "session_locale=0");
    // "xlocale" must not match as "locale", and both an empty value and "0" count as no choice.
    EXPECT_TRUE(HTTP::get_requested_session_locales().empty());
    set("QUERY_STRING", "locale=pt_br");
    EXPECT_EQ(HTTP::get_requested_session_locales(), (Strings{"pt_br"}));
}

TEST(QueryString, MakeAndParse) {
    namespace QS = HTTP::QueryString;
    // A repeated name becomes an array in order of appearance, a single one stays a string, a bare
    // name gets an empty string, and a pair with an empty name is dropped.
    EXPECT_EQ(QS::parse_query_string_sr("a=0&a=1&b=x+y%26&=skip&c&a=2"),
              (json{{"a", {"0", "1", "2"}}, {"b", "x y&"}, {"c", ""}}));
    // Null leaves the name out, an array repeats it, and names come out sorted.
    EXPECT_EQ(QS::make_query_string(json{{"b", nullptr}, {"a", {1, 2}}}), "a=1&a=2");
    EXPECT_EQ(QS::make_query_string(json{{"k y", "v&w"}, {"z", 3.5}, {"e", ""}}), "e=&k%20y=v%26w&z=3.5");
    // A flat list is read as alternating names and values.
    EXPECT_EQ(QS::make_query_string_sr(Strings{"b", "2", "a", "1"}), "a=1&b=2");
    EXPECT_THROW(QS::make_query_string(json::array()), Orvane::Exception::InvalidParameter);
    // Strings are used throughout because parsing yields strings: a number would not come back as
    // a number.
    const json round{{"name", "ü ö/?&="}, {"list", {"1", "2"}}};
    EXPECT_EQ(QS::parse_query_string_sr(QS::make_query_string(round)), round);
}

TEST_F(Env, RemoteAddressOrder) {
    struct Case {
        const char* remote_addr;
        const char* ssh_client;
        const char* ssh_connection;
        const char* expected;
    };
    // The order is REMOTE_ADDR, SSH_CLIENT, SSH_CONNECTION. An empty variable is passed over like
    // an unset one, and just the first field of the SSH values is the address.
    const Case cases[] = {
        {"198.51.100.1", "192.0.2.1 5 22", "192.0.2.2 5 10.0.0.1 22", "198.51.100.1"},
        {nullptr, "192.0.2.1 5 22", "192.0.2.2 5 10.0.0.1 22", "192.0.2.1"},
        {"", nullptr, "2001:db8::5 5 10.0.0.1 22", "2001:db8::5"},
        {nullptr, nullptr, nullptr, ""},
    };
    // Replaces the terminal lookup with an empty answer, so the result does not depend on the
    // terminal the tests run from.
    Orvane::Registry::Override no_tty(
        {"Orvane::IP::TTY", {}, {}, Orvane::IP::TTYInterface{[] { return std::string(); }}});
    for (const auto& c : cases) {
        // Clears the previous case's variables, since a null column means unset.
        TearDown();
        if (c.remote_addr) set("REMOTE_ADDR", c.remote_addr);
        if (c.ssh_client) set("SSH_CLIENT", c.ssh_client);
        if (c.ssh_connection) set("SSH_CONNECTION", c.ssh_connection);
        EXPECT_EQ(Orvane::IP::Remote::get_current_remote_ip(), c.expected);
    }
    // Placed over no_tty, which is still in scope; an address from the terminal goes ahead of
    // REMOTE_ADDR.
    Orvane::Registry::Override tty(
        {"Orvane::IP::TTY", {}, {}, Orvane::IP::TTYInterface{[] { return std::string("203.0.113.7"); }}});
    set("REMOTE_ADDR", "198.51.100.1");
    EXPECT_EQ(Orvane::IP::Remote::get_current_remote_ip(), "203.0.113.7");
}

TEST(TTYStandIn, NoControllingTerminalGivesEmptyText) {
    // setsid fails for a process group leader, which a fresh child never is, and the test runner
    // keeps its own session.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setsid();  // a new session has no controlling terminal
        // _exit skips the exit handlers and buffered output inherited from the test runner; the
        // result travels back as the exit status.
        _exit(Orvane::IP::TTY::get_current_tty_ip_address().empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child killed by a signal also fails the test, since it has no exit status to read.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

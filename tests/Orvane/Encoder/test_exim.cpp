/*
 * Checks that encode_string_literal makes a quoted string which Exim reads back as the exact
 * original text. Exim handles such a string twice, first undoing the quoting and then expanding
 * it, so the escapes must survive both passes. A table fixes the expected literals, and a last
 * test gives them to the installed mail server.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Orvane/Encoder/Exim.hpp"
#include "Orvane/Exception.hpp"

using Orvane::Encoder::Exim::encode_string_literal;

TEST(EncoderExim, EscapesForBothPasses) {
    // One backslash becomes four: unquoting leaves two and expansion leaves one. A dollar sign
    // gets two backslashes, so that expansion still sees "\$" and yields a plain "$". Quotes and
    // line ends concern only the first pass and get a single backslash.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", "\"\""},
        {"plain ünï", "\"plain ünï\""},
        {"a\\b", "\"a\\\\\\\\b\""},
        {"$home", "\"\\\\$home\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"l1\nl2\r\tx", "\"l1\\nl2\\r\\tx\""},
        {"${run{/bin/true}}", "\"\\\\${run{/bin/true}}\""},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_string_literal(c.in), c.out) << c.in;
}

TEST(EncoderExim, OtherControlCharactersThrow) {
    // The character is appended to a std::string, so the NUL case really carries a NUL byte rather
    // than ending the text.
    for (char c : {'\0', '\x01', '\x1b', '\x7f'})
        EXPECT_THROW(encode_string_literal(std::string("a") + c), Orvane::Exception::InvalidParameter) << int(c);
}

// The mail server itself reads each literal back as the text it was made from.
TEST(EncoderExim, MailServerReadsTheTextLiterally) {
    if (access("/usr/sbin/exim4", X_OK) != 0) GTEST_SKIP() << "exim4 is not installed";
    // The process id keeps test runs going on at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("exim-enc-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string marker = (dir / "MARKER").string();
    // The text with ${run} would create the marker file if expansion ever ran it, so the marker's
    // absence shows that it stayed text.
    const std::string tricky[] = {
        "back\\slash \\n", "dollar $home ${tod_log} $h_subject:", "quote \" then", "${run{/bin/touch " + marker + "}}",
        "tab\there\nnew line",
    };
    for (const auto& text : tricky) {
        // The test mode shows what a logwrite would write: the text after
        // both passes (line ends shown as "\n").
        std::ofstream(dir / "filter") << "# Exim filter\nlogwrite " << encode_string_literal(text) << "\n";
        // With -bf the server only tests the filter, reading its message from standard input;
        // /dev/null supplies an empty one.
        const std::string cmd = "/usr/sbin/exim4 -bf " + (dir / "filter").string() + " </dev/null 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
        std::string shown;
        // Line ends are rewritten to the form the test mode prints, while a tab is expected as it
        // is.
        for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
        EXPECT_NE(out.find("Logwrite \"" + shown + "\\n\""), std::string::npos) << text << "\n" << out;
        EXPECT_FALSE(std::filesystem::exists(marker)) << text;
    }
    std::filesystem::remove_all(dir);
}

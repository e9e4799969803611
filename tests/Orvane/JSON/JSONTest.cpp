#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "tests/support/TempDir.hpp"

using nlohmann::json;
using orvane_test::TempDir;
namespace J = Orvane::JSON;
namespace X = Orvane::Exception;

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

// The error message of a parse, or "" when it parses.
std::string parse_error(std::string_view text, bool relaxed) {
    try {
        relaxed ? J::LoadRelaxed(text) : J::Load(text);
    } catch (const X::JSONParseError& e) {
        return X::get_string(e);
    }
    return "";
}

}  // namespace

// Our writers against JSON::XS itself: the same documents, decoded and
// written again by Perl, compact and pretty (indent, space_before,
// space_after, canonical), must give the same bytes.
TEST(JSONWriters, MatchTheReferenceEncoderByteForByte) {
    const std::vector<std::string> docs = {
        R"({"b":{},"a":[1,2,{}],"c":[],"d":"x\u0001\t\n/é\"\\","e":3.0,"f":0.1})",
        R"({"g":0.333333333333333,"h":1e20,"i":-0.5,"j":1e-7,"k":12345678901234567890})",
        R"([[[]],{"z":{"y":{"x":[null,true,false]}}},-9223372036854775807,"\u001f\u007f"])",
        R"("top")", R"(42)", R"(null)", R"({"":"","B":1,"a":2,"é":3,"Z":4})",
        R"([1.5,3.0,1e15,1e16,123456789012345678,0.000001,-0.0])",
    };
    TempDir dir;
    std::string lines;
    for (const auto& d : docs) lines += d + "\n";
    orvane_test::spit(dir / "in", lines);
    const std::string perl =
        "perl -MJSON::XS -ne 'chomp; my $d = JSON::XS->new->allow_nonref->decode($_); "
        "print JSON::XS->new->allow_nonref->canonical->encode($d), \"\\0\", "
        "JSON::XS->new->allow_nonref->canonical->pretty->encode($d), \"\\0\"' " +
        dir / "in";
    const std::string ref = run(perl);
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        if (ref[i] == '\0') {
            parts.push_back(ref.substr(start, i - start));
            start = i + 1;
        }
    }
    ASSERT_EQ(parts.size(), docs.size() * 2) << "perl JSON::XS output: " << ref;
    for (size_t i = 0; i < docs.size(); ++i) {
        const json v = J::Load(docs[i]);
        EXPECT_EQ(J::Dump(v), parts[2 * i]) << docs[i];
        EXPECT_EQ(J::canonical_dump(v), parts[2 * i]) << docs[i];
        EXPECT_EQ(J::pretty_dump(v), parts[2 * i + 1]) << docs[i];
        EXPECT_EQ(J::pretty_canonical_dump(v), parts[2 * i + 1]) << docs[i];
    }
}

TEST(JSONWriters, SafeDumpAndBytesThatAreNotUTF8) {
    EXPECT_EQ(J::SafeDump(json{{"x", "</script>"}}), R"({"x":"<\/script>"})");
    // Invalid UTF-8 goes through unchanged and comes back the same.
    const std::string bytes = "a\xff\xc3(\xed\xa0\x80z";
    std::string text;
    ASSERT_NO_THROW(text = J::Dump(json(bytes)));
    EXPECT_EQ(text, "\"" + bytes + "\"");
    EXPECT_EQ(J::Load(text).get<std::string>(), bytes);
    EXPECT_THROW(J::parse(text, {.validate_utf8 = true}), X::JSONParseError);
    EXPECT_EQ(J::pretty_dump(json(nullptr)), "null\n");
    EXPECT_EQ(J::Dump(json(std::nan(""))), "null");
}

TEST(JSONReaders, StrictAndRelaxedForms) {
    struct Row {
        const char* text;
        bool relaxed;
        const char* want;  // compact dump, or nullptr for a parse error
    };
    const Row rows[] = {
        {"[1,]", true, "[1]"},
        {"[1,]", false, nullptr},
        {"[,]", true, nullptr},
        {"[1,,]", true, nullptr},
        {"{\"a\":1,}", true, "{\"a\":1}"},
        {"{,}", true, nullptr},
        {"[1 # comment\n,2]", true, "[1,2]"},
        {"#x\n[1] # after", true, "[1]"},
        {"[1 ,\t]", true, "[1]"},
        {"[\"a#b\"]", true, "[\"a#b\"]"},
        {"[1] # x", false, nullptr},
        {"[\"a\tb\"]", true, "[\"a\\tb\"]"},
        {"[\"a\tb\"]", false, nullptr},
        {"[\"a\nb\"]", true, nullptr},
        {" 1 ", false, "1"},
        {"01", false, nullptr},
        {"1.", false, nullptr},
        {"-", false, nullptr},
        {"1E+2", false, "100"},
        {"-0", false, "0"},
        {"[1] x", false, nullptr},
        {"", false, nullptr},
        {"   ", false, nullptr},
        {"nul", false, nullptr},
        {"\"\\ud83d\\ude00\"", false, "\"\xf0\x9f\x98\x80\""},
        {"\"\\ud83d\"", false, nullptr},
        {"\"\\ud83d\\u0041\"", false, nullptr},
        {"\"\\ude00\"", false, nullptr},
        {"\"\\u0000\\u00e9\\/\"", false, "\"\\u0000\xc3\xa9/\""},
        {"\"\\x\"", false, nullptr},
        {"{\"a\":1,\"a\":2}", false, "{\"a\":2}"},
        {"18446744073709551616", false, "\"18446744073709551616\""},
        {"18446744073709551615", false, "18446744073709551615"},
        {"-9223372036854775809", false, "\"-9223372036854775809\""},
        {"\f1", false, nullptr},
        {"{\"a\" 1}", false, nullptr},
        {"[1", false, nullptr},
        {"\"abc", false, nullptr},
    };
    for (const auto& r : rows) {
        if (r.want) {
            json v;
            ASSERT_NO_THROW(v = r.relaxed ? J::LoadRelaxed(r.text) : J::Load(r.text)) << r.text;
            EXPECT_EQ(J::Dump(v), r.want) << r.text;
        } else {
            EXPECT_NE(parse_error(r.text, r.relaxed), "") << r.text;
        }
    }
    EXPECT_TRUE(J::Load("null").is_null());
}

TEST(JSONReaders, NestingLimitIsExactly512) {
    const std::string ok = std::string(512, '[') + std::string(512, ']');
    const std::string deep = std::string(513, '[') + std::string(513, ']');
    EXPECT_NO_THROW(J::Load(ok));
    EXPECT_NE(parse_error(deep, false), "");
    // Far deeper hostile input fails cleanly instead of exhausting the stack.
    std::string hostile(1000000, '[');
    EXPECT_NE(parse_error(hostile, true), "");
    std::string objects;
    for (int i = 0; i < 600; ++i) objects += "{\"a\":";
    EXPECT_NE(parse_error(objects, false), "");
}

TEST(JSONReaders, ErrorsCarryTheOffsetNeverTheText) {
    const std::string secret = "{\"token\":\"s3cr3t-v4lue\" junk}";
    try {
        J::Load(secret, "/var/sessions/abc");
        FAIL() << "no exception";
    } catch (const X::JSONParseError& e) {
        const std::string msg = X::get_string(e);
        EXPECT_EQ(msg.find("s3cr3t"), std::string::npos) << msg;
        EXPECT_EQ(msg.find("junk"), std::string::npos) << msg;
        EXPECT_NE(msg.find("offset 24"), std::string::npos) << msg;
        EXPECT_EQ(e.get("path"), "/var/sessions/abc");
        for (const auto& [k, v] : e.fields()) EXPECT_EQ(v.dump().find("s3cr3t"), std::string::npos) << k;
    }
}

TEST(JSONFiles, PathsDescriptorsAndLimits) {
    TempDir dir;
    // A 100000-byte document: the safe descriptor read stops at 65535 bytes.
    std::string big = "[\"" + std::string(100000 - 4, 'x') + "\"]";
    orvane_test::spit(dir / "big", big);
    EXPECT_EQ(J::SafeLoadFile(dir / "big")[0].get_ref<const std::string&>().size(), big.size() - 4);
    int fd = ::open((dir / "big").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_THROW(J::SafeLoadFile(fd), X::JSONParseError);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 65535);
    ::lseek(fd, 0, SEEK_SET);
    EXPECT_EQ(J::LoadFile(fd).size(), 1u);
    ::close(fd);

    orvane_test::spit(dir / "empty", "");
    EXPECT_THROW(J::LoadFile(dir / "empty"), X::Empty);
    EXPECT_THROW(J::LoadFile(dir / "missing"), X::IO::FileOpenError);
    orvane_test::spit(dir / "latin1", "[\"caf\xe9\"]");
    EXPECT_EQ(J::LoadFile(dir / "latin1")[0], "caf\xe9");
    EXPECT_THROW(J::LoadFile(dir / "latin1", J::DECODE_UTF8), X::JSONParseError);
    EXPECT_THROW(J::LoadFileNoSetUTF8(dir / "latin1"), X::JSONParseError);
    orvane_test::spit(dir / "relaxed", "{\"a\":[1,2,],} # done\n");
    EXPECT_EQ(J::LoadFileRelaxed(dir / "relaxed")["a"].size(), 2u);
}

TEST(JSONFiles, DumpFileReplacesAndKeepsTheMode) {
    TempDir dir;
    const std::string f = dir / "data.json";
    orvane_test::spit(f, "old");
    ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
    const ino_t before = orvane_test::inode_of(f);
    EXPECT_TRUE(J::DumpFilePretty(f, json{{"a", 1}}));
    EXPECT_EQ(orvane_test::slurp(f), "{\n   \"a\" : 1\n}\n");
    EXPECT_EQ(orvane_test::mode_of(f), 0640u);
    EXPECT_NE(orvane_test::inode_of(f), before) << "written to a new file and renamed";

    const mode_t old = ::umask(027);
    EXPECT_TRUE(J::DumpFile(dir / "new.json", json::array()));
    ::umask(old);
    EXPECT_EQ(orvane_test::mode_of(dir / "new.json"), 0640u);
    EXPECT_EQ(orvane_test::slurp(dir / "new.json"), "[]");

    EXPECT_FALSE(J::DumpFile(dir / "no/such/dir.json", json::array()));
    EXPECT_EQ(errno, ENOENT);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().rfind(".tmp", 0), std::string::npos) << e.path();

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    EXPECT_FALSE(J::DumpFile(fds[1], json::array()));  // EPIPE (SIGPIPE ignored below)
    ::close(fds[1]);
}

TEST(JSONOther, LooksLikeJsonAndToBool) {
    for (auto [t, want] : std::vector<std::pair<const char*, bool>>{
             {"  [1]", true}, {"\n{", true}, {"\"x", true}, {"7", true}, {"-1", false}, {"null", false},
             {"", false}, {"  x", false}}) {
        EXPECT_EQ(J::looks_like_json(std::string_view(t)), want) << t;
    }
    TempDir dir;
    orvane_test::spit(dir / "f", "xy  [1]");
    int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::lseek(fd, 2, SEEK_SET), 2);
    errno = E2BIG;
    EXPECT_TRUE(J::looks_like_json(fd));
    EXPECT_EQ(errno, E2BIG);
    EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 2) << "descriptor left where it was";
    ::close(fd);

    EXPECT_EQ(J::to_bool("false"), json(false));
    EXPECT_EQ(J::to_bool("0"), json(false));
    EXPECT_EQ(J::to_bool(""), json(false));
    EXPECT_EQ(J::to_bool(nullptr), json(false));
    EXPECT_EQ(J::to_bool("true"), json(true));
    EXPECT_EQ(J::to_bool(2), json(true));
}

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

/*
 * Checks the loose value conversions, the path root, the exception classes and the confinement of
 * a directory to a home. The tests call the library directly and compare results; they share no
 * fixture object. The path root and the localizer outlast the call that sets them, so a test that
 * changes one puts it back before it ends: the root to "/", the localizer through its reset
 * function.
 */
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeDir.hpp"
#include "Orvane/Value.hpp"

using nlohmann::json;
namespace X = Orvane::Exception;

TEST(Value, TruthTextNumber) {
    struct Row {
        json v;
        bool truth;
        std::string text;
        double number;
    };
    // Among the strings, just "" and "0" are false: "0.0", "00" and " 0" are true though their
    // number is 0. The number is read from the longest valid start, so "12abc" gives 12, "1e"
    // gives 1 and "0x10" gives 0.
    const Row rows[] = {
        {nullptr, false, "", 0},
        {"", false, "", 0},
        {"0", false, "0", 0},
        {0, false, "0", 0},
        {0.0, false, "0", 0},
        {false, false, "", 0},
        {true, true, "1", 1},
        {"0.0", true, "0.0", 0},
        {"00", true, "00", 0},
        {" 0", true, " 0", 0},
        {"12abc", true, "12abc", 12},
        {"  -3.5e2x", true, "  -3.5e2x", -350},
        {"abc", true, "abc", 0},
        {"0x10", true, "0x10", 0},
        {".5", true, ".5", 0.5},
        {"1e", true, "1e", 1},
        {42, true, "42", 42},
        {3.0, true, "3", 3},
        {2.5, true, "2.5", 2.5},
        {0.1, true, "0.1", 0.1},
        {json::array(), true, "[]", 0},
        {json::object(), true, "{}", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v.dump());
        EXPECT_EQ(Orvane::Value::is_true(r.v), r.truth);
        EXPECT_EQ(Orvane::Value::to_text(r.v), r.text);
        EXPECT_DOUBLE_EQ(Orvane::Value::to_number(r.v), r.number);
    }
    // Too large a number stops at the upper bound instead of wrapping, and a fraction is cut
    // towards zero: -7.9 gives -7, where rounding down would give -8.
    EXPECT_EQ(Orvane::Value::to_integer(json("99999999999999999999999")), INT64_MAX);
    EXPECT_EQ(Orvane::Value::to_integer(json("-7.9")), -7);
}

TEST(Paths, ResolveUnderRoot) {
    Orvane::Paths::set_root("/tmp/x/");
    EXPECT_EQ(Orvane::Paths::resolve("/etc/passwd"), "/tmp/x/etc/passwd");
    EXPECT_EQ(Orvane::Paths::resolve("rel/path"), "rel/path");
    EXPECT_EQ(Orvane::Paths::unresolve("/tmp/x/etc/passwd"), "/etc/passwd");
    // /tmp/xy begins with the characters of the root /tmp/x but is another directory, so the root
    // may match only up to a slash.
    EXPECT_EQ(Orvane::Paths::unresolve("/tmp/xy/etc"), "/tmp/xy/etc");
    EXPECT_FALSE(Orvane::Paths::is_real_root());
    Orvane::Paths::set_root("/");
    EXPECT_TRUE(Orvane::Paths::is_real_root());
    EXPECT_EQ(Orvane::Paths::resolve("/etc/passwd"), "/etc/passwd");
}

TEST(Exception, ClassesByTypeAndName) {
    try {
        throw X::IO::FileOpenError({{"path", "/nope"}, {"error", ENOENT}, {"mode", "<"}});
    } catch (const X::IO::Error& e) {
        // isa takes a name with or without the Orvane::Exception prefix and accepts ancestors of
        // the class too; a sibling such as FileReadError does not match.
        EXPECT_TRUE(e.isa("IO::FileOpenError"));
        EXPECT_TRUE(e.isa("Orvane::Exception::IO"));
        EXPECT_TRUE(e.isa("Orvane::Exception"));
        EXPECT_FALSE(e.isa("IO::FileReadError"));
        EXPECT_EQ(e.get("error"), ENOENT);
        EXPECT_EQ(e.class_name(), "Orvane::Exception::IO::FileOpenError");
        EXPECT_EQ(e.to_string_no_id(),
                  "The system failed to open the file “/nope” because of an error: No such file or directory");
        EXPECT_NE(e.to_string().find("(EID " + e.id() + ") "), std::string::npos);
    }
    // A registered class named in text comes back as its C++ type.
    X::Ptr p = X::create("IO::FileReadError", {{"path", "/a"}, {"error", EIO}});
    EXPECT_THROW(p->rethrow(), X::IO::FileReadError);
    // An unknown class keeps its name.
    X::Ptr q = X::create_raw("Remote::Thing", "boom", {{"k", 1}});
    EXPECT_TRUE(q->isa("Remote::Thing"));
    EXPECT_TRUE(q->isa("Orvane::Exception"));
    EXPECT_EQ(q->to_string_no_id(), "boom");
    EXPECT_EQ(q->get("k"), 1);
}

TEST(Exception, PlainFormattingAndErrno) {
    errno = EXDEV;
    // A tilde escapes the character after it and [_3], which has no argument, yields nothing, so
    // the phrase ends in ", [x]". errno is set beforehand because building an exception must not
    // disturb it.
    auto e = X::create("InvalidParameter", "Bad “[_1]” and [_2]~, [_3]~[x~]", {"a", 2});
    EXPECT_EQ(errno, EXDEV);
    EXPECT_EQ(e->to_string_no_id(), "Bad “a” and 2, [x]");
    EXPECT_EQ(X::format_plain("[quant,_1,file,files] [_*]", {3, "b"}), "3 file files 3, b");
    EXPECT_EQ(X::get_string("plain"), "plain");
    std::runtime_error re("std error");
    EXPECT_EQ(X::get_string(re), "std error");
}

TEST(Exception, LocalizerHookAndSuppressor) {
    X::set_localizer([](std::string_view p, const X::Args& a, bool english) {
        return std::string(english ? "EN:" : "L:") + X::format_plain(p, a);
    });
    auto e = X::create("Generic", "x[_1]", {1});
    EXPECT_EQ(e->to_locale_string_no_id(), "L:x1");
    EXPECT_EQ(e->to_en_string_no_id(), "EN:x1");
    // The same object loses its prefix once the hook is gone: the text is formed when asked for,
    // not when the exception is created.
    X::_reset_locale();
    EXPECT_EQ(e->to_string_no_id(), "x1");
    EXPECT_NE(e->longmess().find('\n'), std::string::npos);
    {
        auto guard = X::get_stack_trace_suppressor();
        auto f = X::create("Generic", "y");
        EXPECT_EQ(f->longmess().find('\n'), std::string::npos);
    }
}

TEST(Exception, OneBracedFieldIsAField) {
    X::IO::FileWriteError e({{"error", ENOSPC}});
    EXPECT_EQ(e.get("error"), ENOSPC);
    std::string phrase = "Text [_1]";
    X::Generic g(phrase, {7});
    EXPECT_EQ(g.to_string_no_id(), "Text 7");
}

// A directory below the home, given relative: "..", an absolute path and a
// link on the way out are refused.
TEST(SafeDir, StaysBelowTheHome) {
    namespace fs = std::filesystem;
    char tmpl[] = "/tmp/safedir-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    fs::create_directories(root + "/home/bob/bin");
    fs::create_directory_symlink("/etc", root + "/home/bob/etc-link");
    Orvane::Paths::set_root(root);
    EXPECT_EQ(Orvane::SafeDir::safedir("", "/home/bob"), "/home/bob");
    EXPECT_EQ(Orvane::SafeDir::safedir("./bin/", "/home/bob"), "/home/bob/bin");
    EXPECT_EQ(Orvane::SafeDir::safedir("bin/new", "/home/bob"), "/home/bob/bin/new");
    // "bin/../../eve" starts inside the home and leaves it at the second "..": /home/bob/bin,
    // /home/bob, /home, then /home/eve.
    for (const char* bad : {"../eve", "bin/../../eve", "/etc", "etc-link", "etc-link/x"})
        EXPECT_THROW(Orvane::SafeDir::safedir(bad, "/home/bob"), Orvane::Exception::InvalidParameter) << bad;
    // The explicit length of 5 keeps the NUL byte and the x in the view; without it the text would
    // end at "bin", which is accepted.
    EXPECT_THROW(Orvane::SafeDir::safedir(std::string_view("bin\0x", 5), "/home/bob"),
                 Orvane::Exception::InvalidParameter);
    Orvane::Paths::set_root("/");
    fs::remove_all(root);
}

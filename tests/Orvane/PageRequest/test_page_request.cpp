/*
 * Tests how PageRequest keeps a token and a JSON object in a file: saving, loading, expiry by age,
 * token checks and the refusal of symbolic links. The fixture gives each test a fresh temporary
 * directory and replaces the class's clock, so a test ages a session by assigning the clock field.
 * The files written and expected here have a header line of token, tab and time, followed by the
 * JSON data.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/PageRequest.hpp"

using Orvane::PageRequest;
using json = nlohmann::json;

namespace {

class Session : public ::testing::Test {
protected:
    std::string dir;
    std::string path;
    std::time_t clock = 1'800'000'000;

    void SetUp() override {
        char tmpl[] = "/tmp/session-test-XXXXXX";
        // mkdtemp replaces the X's in place, so the template must be a writable array, and it
        // holds the real name afterwards.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        path = dir + "/visitor";
        // The lambda reads the field when it is called, so a later assignment is seen without
        // installing the clock again.
        PageRequest::set_clock([this] { return clock; });
    }
    void TearDown() override {
        // The installed lambda captures this fixture and must not outlive it.
        PageRequest::set_clock(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    static void write(const std::string& p, const std::string& content) { std::ofstream(p) << content; }
    static std::string read(const std::string& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& p) const { return ::access(p.c_str(), F_OK) == 0; }
    // Counts the names that do not begin with a dot, which leaves out "." and "..".
    std::size_t entries() const {
        std::size_t n = 0;
        DIR* d = ::opendir(dir.c_str());
        while (dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
        ::closedir(d);
        return n;
    }
};

TEST_F(Session, SaveAndLoadRoundTrip) {
    PageRequest s({.path = path, .max_age = 100});
    const std::string token = s.cookie();
    EXPECT_EQ(token.size(), PageRequest::TOKEN_LENGTH);
    EXPECT_TRUE(s.data().empty());
    s.data()["stage"] = "code";
    s.data()["tries"] = 2;
    ASSERT_EQ(s.save_session(), 1);

    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(read(path).substr(0, read(path).find('\n')), token + "\t" + std::to_string(clock));
    EXPECT_EQ(entries(), 1u);  // no temporary file left

    PageRequest next({.path = path, .max_age = 100});
    EXPECT_NE(next.cookie(), "");
    EXPECT_EQ(next.cookie(), token);
    EXPECT_EQ(next.data(), (json{{"stage", "code"}, {"tries", 2}}));
    EXPECT_TRUE(next._loaded_from_disk());
}

TEST_F(Session, AgeLimit) {
    // The limit is inclusive: with a stored time of 1000 and a max_age of 100, an age of 100 is
    // kept and 101 is not. A third field after the time is ignored, so that header still expires.
    struct Case {
        std::string first_line;
        std::optional<double> max_age;
        std::time_t now;
        bool kept;
    } cases[] = {
        {"tok\t1000", 100, 1100, true},
        {"tok\t1000", 100, 1101, false},  // one second past the limit
        {"tok\t1000", 0, 999999, true},   // 0: no limit
        {"tok\t1000", std::nullopt, 999999, true},
        {"tok", 100, 999999, true},       // no tab: no time, never expires
        {"tok\t", 100, 999999, true},
        {"tok\t1000\textra", 100, 1101, false},
    };
    for (const auto& c : cases) {
        write(path, c.first_line + "\n{\"k\":1}");
        clock = c.now;
        PageRequest s({.path = path, .max_age = c.max_age});
        EXPECT_EQ(s.data().empty(), !c.kept) << c.first_line << " at " << c.now;
        EXPECT_EQ(s.cookie() == "tok", c.kept) << c.first_line;
        // An expired file is removed from disk, not merely skipped, and a new token has taken the
        // place of "tok".
        EXPECT_EQ(exists(path), c.kept) << c.first_line;
    }
}

TEST_F(Session, UnparsableDataIsDeletedUnlessAskedToKeepIt) {
    // The last body is valid JSON but an array; session data has to be an object.
    for (const char* body : {"{broken", "", "[1,2]"}) {
        write(path, std::string("tok\t") + std::to_string(clock) + "\n" + body);
        PageRequest s({.path = path});
        EXPECT_FALSE(s.load_session()) << body;
        EXPECT_TRUE(s._failed_to_load());
        EXPECT_NE(s._exception(), "");
        EXPECT_TRUE(s.data().empty());
        EXPECT_FALSE(exists(path)) << body;
    }
    write(path, "tok\t1\n{broken");
    PageRequest keep({.path = path, .unlink_invalid = false});
    EXPECT_FALSE(keep.load_session());
    EXPECT_TRUE(exists(path));
}

TEST_F(Session, TokenMismatch) {
    // An empty stored token matches nothing, not even an empty cookie, and a shared prefix such as
    // "abc" and "abcd" is not enough.
    struct Case {
        const char* stored;
        const char* cookie;
        int mismatched;
    } cases[] = {{"", "", 1}, {"", "x", 1}, {"abc", "", 1}, {"abc", "abd", 1}, {"abc", "abcd", 1}, {"abc", "abc", 0}};
    for (const auto& c : cases) {
        write(path, std::string(c.stored) + "\t" + std::to_string(clock) + "\n{}");
        PageRequest s({.path = path});
        EXPECT_EQ(s.is_token_mismatched(c.cookie), c.mismatched) << c.stored << " / " << c.cookie;
    }
    ::unlink(path.c_str());
    PageRequest fresh({.path = path});
    EXPECT_EQ(fresh.is_token_mismatched(fresh.cookie()), 1);  // nothing stored yet
}

TEST_F(Session, NewTokenAfterSaveIsTheOneToPresent) {
    PageRequest first({.path = path});
    ASSERT_EQ(first.save_session(), 1);
    const std::string old_token = first.cookie();
    const std::string new_token = first.new_cookie();
    EXPECT_NE(new_token, old_token);
    // The check compares with the token on disk, so the new token counts only once this second
    // save has written it.
    ASSERT_EQ(first.save_session(), 1);

    PageRequest next({.path = path});
    EXPECT_EQ(next.is_token_mismatched(old_token), 1);
    EXPECT_EQ(next.is_token_mismatched(new_token), 0);
}

TEST_F(Session, SymbolicLinksAreRefused) {
    const std::string target = dir + "/target";
    // The target is a well-formed session, so following the link would show up as the token "tok"
    // and the planted key.
    write(target, "tok\t1\n{\"planted\":1}");
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_THROW(PageRequest({.path = path}), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(PageRequest({.path = dir + "/../x"}), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(PageRequest({.path = ""}), Orvane::Exception::MissingParameter);

    // A link planted after the object was made is neither read nor written.
    ::unlink(path.c_str());
    // Nothing stands at the path yet, so the constructor has no link to refuse; load_session and
    // save_session must each refuse it themselves.
    PageRequest s({.path = path});
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    EXPECT_FALSE(s.load_session());
    EXPECT_TRUE(s.data().empty());
    EXPECT_NE(s.cookie(), "tok");
    EXPECT_EQ(s.save_session(), 0);
    EXPECT_EQ(read(target), "tok\t1\n{\"planted\":1}");
    struct stat st;
    // lstat looks at the link itself, where stat would follow it to the target.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(Session, SaveReplacesTheFileWholeOrNotAtAll) {
    PageRequest s({.path = path});
    s.data()["v"] = 1;
    ASSERT_EQ(s.save_session(), 1);
    const std::string before = read(path);

    // A reader that opened the old file still reads all of it after a save.
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    s.data()["v"] = 2;
    ASSERT_EQ(s.save_session(), 1);
    char buf[512];
    // The descriptor still refers to the old file, so the old text appears here only if the save
    // put a new file under the name; rewriting in place would show the new value.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // A failed read returns -1, which must not be turned into a string length.
    EXPECT_EQ(std::string(buf, n > 0 ? n : 0), before);

    // A save that cannot write gives 0 and leaves nothing behind.
    PageRequest missing_dir({.path = dir + "/gone/visitor"});
    EXPECT_EQ(missing_dir.save_session(), 0);
    const std::string dir_path = dir + "/adir";
    ASSERT_EQ(::mkdir(dir_path.c_str(), 0700), 0);
    // A directory already holds this name, so the session file cannot take its place.
    PageRequest onto_dir({.path = dir_path});
    EXPECT_EQ(onto_dir.save_session(), 0);
    EXPECT_EQ(entries(), 2u);  // the session and the directory
}

}  // namespace

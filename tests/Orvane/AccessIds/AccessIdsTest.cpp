/*
 * Checks that code and programs started for another user really give up the superuser's rights,
 * and that the superuser is never accepted as the target. The ids are changed in forked children,
 * because a full change cannot be undone; each child reports through returned values, an exit code
 * or a file, and the parent compares. The fixture adds the user alice and the group staff, and it
 * skips its tests without root rights. The last tests cover the helpers that compare and set ids
 * given as text.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Orvane/AccessIds.hpp"
#include "Orvane/AccessIds/Normalize.hpp"
#include "Orvane/AccessIds/SetUids.hpp"
#include "Orvane/AccessIds/Utils.hpp"
#include "Orvane/Env.hpp"
#include "Orvane/ForkAsync.hpp"
#include "Orvane/ForkSync.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/PwCache/Cache.hpp"
#include "Orvane/Sys/Id.hpp"
#include "Orvane/Syscall.hpp"
#include "Orvane/Validate/Errors.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace {

namespace AccessIds = Orvane::AccessIds;
using Orvane::ForkSync;
using json = nlohmann::json;
using Values = ForkSync::Values;

// Some tests below spell these ids out as the texts "4242" and "4300", so a change here must be
// made there too.
constexpr uid_t ALICE = 4242;
constexpr gid_t STAFF = 4300;

class AccessIdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the identity changes need the superuser";
        fx.add_user(orvane_test::AccountsFixture::User::named("alice", ALICE));
        fx.append("/etc/group", "staff:x:" + std::to_string(STAFF) + ":alice");
        // A process-wide switch, which is why TearDown puts it back; otherwise it would stay on
        // for later tests in the same program.
        Orvane::ForkAsync::no_warn = true;
    }
    void TearDown() override { Orvane::ForkAsync::no_warn = false; }
    orvane_test::AccountsFixture fx;
};

// The child's ids as the kernel reports them.
Values kernel_ids() {
    uid_t ru, eu, su;
    gid_t rg, eg, sg;
    ::getresuid(&ru, &eu, &su);
    ::getresgid(&rg, &eg, &sg);
    // A first call with size 0 returns just the number of groups, which sizes the buffer for the
    // second.
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    ::getgroups(n, groups.data());
    // Real, effective and saved ids are all reported. A saved id of 0 would let the process take
    // the superuser's rights back even if the other two had changed.
    return {json::array({ru, eu, su}), json::array({rg, eg, sg}), json(groups)};
}

TEST_F(AccessIdsTest, SetuidsSetsEveryIdAndTheRightsCannotComeBack) {
    auto r = ForkSync::do_in_child_list([] {
        AccessIds::setuids("alice", {std::to_string(STAFF), std::string("alice")});
        // The ids are recorded before the attempts to regain rights, so a successful attempt could
        // not distort them.
        Values ids = kernel_ids();
        // Stays 0 if the call below succeeds, so the EPERM expected in the parent proves that the
        // kernel refused it.
        int error = 0;
        try {
            Orvane::Sys::Id::setresuid(0, 0, 0);
        } catch (const Orvane::Exception::Syscall::Failed& e) {
            error = static_cast<int>(e.get("error").get<long>());
        }
        ids.push_back(error);
        // Emptying the group list needs a privilege of its own, so this is tested apart from the
        // user ids.
        ids.push_back(::setgroups(0, nullptr) == 0);
        return ids;
    });
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[0], json::array({ALICE, ALICE, ALICE}));
    // The first group given becomes the group id in all three places; alice's own group is left as
    // an additional one.
    EXPECT_EQ((*r)[1], json::array({STAFF, STAFF, STAFF}));
    std::vector<gid_t> groups = (*r)[2].get<std::vector<gid_t>>();
    // The order of the kernel's list is not part of the check. Sorted, alice's 4242 comes before
    // staff's 4300.
    std::sort(groups.begin(), groups.end());
    EXPECT_EQ(groups, (std::vector<gid_t>{ALICE, STAFF}));
    EXPECT_EQ((*r)[3], EPERM);
    EXPECT_EQ((*r)[4], false);
}

TEST_F(AccessIdsTest, SetuidsWipesThePasswordHashesFirst) {
    // The lookup in the parent puts root's entry in the cache, and the child inherits it at the
    // fork. Without the wipe, the hash would sit in a process that runs as alice.
    ASSERT_TRUE(Orvane::PwCache::getpwnam("root"));
    auto r = ForkSync::do_in_child([] {
        AccessIds::setuids(std::to_string(ALICE), {std::to_string(ALICE)});
        // at() throws if the entry is gone, so this also checks that the entry stays and just its
        // hash is replaced.
        return Values{Orvane::PwCache::Cache::get_cache().at("0:root").contents.passwd};
    });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Orvane::PwCache::SAFE_PLACEHOLDER);
}

TEST_F(AccessIdsTest, SetuidsWipesHashesPlacedWithoutALookup) {
    Orvane::PwCache::Cache::clear();
    Orvane::PwCache::CacheEntry e;
    e.contents.name = "carol";
    e.contents.passwd = "$6$salt$hash";
    // The entry goes in without a lookup, so the cache still reports itself as not initialised. A
    // wipe that relied on that flag would miss the hash.
    Orvane::PwCache::Cache::replace({{"0:carol", e}});
    ASSERT_EQ(Orvane::PwCache::Cache::pwcache_inited(), 0);
    auto r = ForkSync::do_in_child([] {
        AccessIds::setuids(std::to_string(ALICE), {std::to_string(ALICE)});
        return Values{Orvane::PwCache::Cache::get_cache().at("0:carol").contents.passwd};
    });
    // Cleared before the assertions, so that the invented entry is gone from the shared cache even
    // if one of them fails.
    Orvane::PwCache::Cache::clear();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Orvane::PwCache::SAFE_PLACEHOLDER);
}

TEST_F(AccessIdsTest, SetuidsRefusesTheSuperusersIds) {
    // A second name for uid 0, so that a check on the name "root" alone would not be enough.
    fx.add_user(orvane_test::AccountsFixture::User::named("toor", 0));
    using Groups = std::vector<AccessIds::Normalize::Group>;
    const std::vector<std::pair<std::string, Groups>> cases = {
        {"0", {}},
        {"root", {}},
        {"toor", {}},
        {"alice", {"0"}},
        {"alice", {"alice", "0"}},
        {"alice", {"staff", "root"}},
    };
    for (const auto& [user, groups] : cases) {
        // In a child, so that a wrong answer cannot change the test's ids.
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The exit code is the verdict: 0 when both calls were refused, 1 when one went
            // through, 2 for any other exception. The child must leave by _exit, or it would
            // return into the test program and run the remaining tests a second time.
            int code = 1;
            try {
                AccessIds::setuids(user, groups);
            } catch (const Orvane::Exception::AccessIds::RootRefused&) {
                try {
                    // The lower function is called with ids that are already resolved, so it has
                    // to refuse group 0 itself, even in second place.
                    AccessIds::SetUids::setuids(AccessIds::Normalize::Ids{ALICE, {ALICE, 0}});
                } catch (const Orvane::Exception::AccessIds::RootRefused&) {
                    code = 0;
                }
            } catch (...) {
                code = 2;
            }
            ::_exit(code);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << user << " " << status;
    }
}

TEST_F(AccessIdsTest, CodeRunsAsTheUserInEitherArgumentOrder) {
    // The third value is true when the child leads a session of its own and so is detached from
    // the parent's.
    auto code = [] { return Values{::geteuid(), ::getegid(), ::getsid(0) == ::getpid()}; };
    auto list = AccessIds::do_as_user_list("alice", code);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0], ALICE);
    EXPECT_EQ((*list)[1], ALICE);
    EXPECT_EQ((*list)[2], true);
    // The plain form gives the last value of the list, here the session check.
    EXPECT_EQ(AccessIds::do_as_user(code, "alice"), json(true));
    EXPECT_EQ(AccessIds::do_as_user_group("alice", "staff", [] { return Values{::getgid()}; }), json(STAFF));
    EXPECT_EQ(::geteuid(), 0u) << "the parent never changes its ids";
}

TEST_F(AccessIdsTest, TheSuperuserIsRefusedOnEveryRoad) {
    // This code would run without complaint, so an exception can only come from the check of the
    // ids. It reaches the caller even from do_as_user(), which answers other bad arguments with an
    // empty result.
    auto code = [] { return Values{1}; };
    using Refused = Orvane::Exception::AccessIds::RootRefused;
    EXPECT_THROW(AccessIds::do_as_user("root", code), Refused);
    EXPECT_THROW(AccessIds::do_as_user("0", code), Refused);
    EXPECT_THROW(AccessIds::do_as_user_group("alice", "0", code), Refused);
    EXPECT_THROW(AccessIds::do_as_user_group("alice", "root", code), Refused);
    EXPECT_THROW(AccessIds::do_as_user_with_exception({code, std::string("root")}), Refused);
    EXPECT_THROW(AccessIds::do_as_user_with_exception({code, std::string("alice"), std::string("0")}), Refused);
    EXPECT_THROW(AccessIds::runasuser("root", "/bin/true"), Refused);
    EXPECT_THROW(AccessIds::runasusergroup("alice", "0", "/bin/true"), Refused);
}

TEST_F(AccessIdsTest, UnresolvableArgumentsGiveNothing) {
    auto code = [] { return Values{1}; };
    // The plain forms return nothing for an unknown user or group. The form with exceptions throws
    // instead, so a caller can tell this from code that failed.
    EXPECT_FALSE(AccessIds::do_as_user("nosuchuser", code));
    EXPECT_FALSE(AccessIds::do_as_user_group("alice", "nosuchgroup", code));
    EXPECT_FALSE(AccessIds::do_as_user_group({std::string("alice")}));  // no code
    EXPECT_FALSE(AccessIds::do_as_user("alice", AccessIds::Code()));     // not callable
    EXPECT_THROW(AccessIds::do_as_user_with_exception({code, std::string("nosuchuser")}),
                 Orvane::Validate::UserNotFound);
}

TEST_F(AccessIdsTest, AThrowingChildGivesNothingOrItsExceptionInTheParent) {
    auto code = []() -> Values {
        throw Orvane::Exception::IO::FileOpenError({{"path", "/home/alice/x"}, {"error", EACCES}});
    };
    EXPECT_FALSE(AccessIds::do_as_user("alice", code));
    // The empty result alone does not say why; the child's status shows that it ended in failure.
    EXPECT_NE(ForkSync::last_child_status, 0);

    // The exception crosses the process boundary with its type and its data, so the parent can
    // catch it as FileOpenError and read the path and the error number.
    try {
        AccessIds::do_as_user_with_exception({code, std::string("alice")});
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::IO::FileOpenError& e) {
        EXPECT_EQ(e.get("error"), EACCES);
        EXPECT_NE(e.to_string_no_id().find("/home/alice/x"), std::string::npos);
        EXPECT_NE(e.to_string_no_id().find(std::strerror(EACCES)), std::string::npos);
    }
    // An exception of a foreign type cannot be rebuilt in the parent; it arrives as Generic with
    // the same text.
    try {
        AccessIds::do_as_user_with_exception(
            {[]() -> Values { throw std::runtime_error("plain failure"); }, std::string("alice")});
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::Generic& e) {
        EXPECT_EQ(e.to_string_no_id(), "plain failure");
    }
    try {  // thrown data whose bytes are not UTF-8 becomes the message as it is
        AccessIds::do_as_user_with_exception(
            {[]() -> Values { throw json::array({"bad \xff byte"}); }, std::string("alice")});
        FAIL() << "nothing thrown";
    } catch (const Orvane::Exception::Generic& e) {
        EXPECT_NE(e.to_string_no_id().find("bad \xff byte"), std::string::npos);
    }
    auto values = AccessIds::do_as_user_with_exception_list({[] { return Values{1, 2, 3}; }, std::string("alice")});
    ASSERT_TRUE(values);
    EXPECT_EQ(values->size(), 3u);
    // The same three values give all of them in the list form and the last one, 3, in the plain
    // form.
    EXPECT_EQ(AccessIds::do_as_user_with_exception({[] { return Values{1, 2, 3}; }, std::string("alice")}), json(3));
}

TEST_F(AccessIdsTest, ProgramsRunWithACleanEnvironmentAndNoInheritedDescriptors) {
    const std::string dir = fx.path("/home/alice");
    const std::string out = dir + "/out";
    ::setenv("ACCESSIDS_SECRET", "leak", 1);
    // Without close-on-exec the descriptor survives an exec, so the program would see it unless
    // runasuser() closes it.
    const int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    // Saved because the next step puts a foreign directory in front of PATH. The program must see
    // the fixed safe path instead.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", ("/tmp/planted:" + path).c_str(), 1);
    // A do-nothing handler gives the test something to recognise. The later sigaction call
    // restores the old one and reads the current one into `after` in a single step.
    struct sigaction handler {}, before {}, after {};
    handler.sa_handler = [](int) {};
    sigemptyset(&handler.sa_mask);
    ::sigaction(SIGCHLD, &handler, &before);
    const int status = AccessIds::runasuser(
        "alice", "sh",
        {"-c", "{ id -u; id -g; echo \"$HOME\"; echo \"${ACCESSIDS_SECRET-unset}\"; echo \"$PATH\"; } > '" + out +
                   "'; ls /proc/self/fd > '" + out + ".fd'"});
    ::sigaction(SIGCHLD, &before, &after);
    ::setenv("PATH", path.c_str(), 1);
    ::close(leaked);
    ::unsetenv("ACCESSIDS_SECRET");
    EXPECT_EQ(after.sa_handler, handler.sa_handler) << "the caller's SIGCHLD handling comes back";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    // The file belongs to alice, which shows that the program itself created it under her id.
    EXPECT_EQ(st.st_uid, ALICE);
    std::ifstream in(out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // In the order of the script: user id, group id, home directory, the test's own variable and
    // the path.
    EXPECT_EQ(lines, (std::vector<std::string>{"4242", "4242", "/home/alice", "unset",
                                               std::string(Orvane::Env::SAFE_PATH)}));
    std::ifstream fds(out + ".fd");
    std::set<int> open;
    // ls prints one number per line, so reading integers is enough to list the open descriptors.
    for (int fd; fds >> fd;) open.insert(fd);
    // 0 to 2, and the directory that ls itself opened.
    EXPECT_LE(open.size(), 4u) << "an inherited descriptor reached the program";
}

TEST_F(AccessIdsTest, AProgramThatCannotRunEndsTheChildWithItsError) {
    const int status = AccessIds::runasuser("alice", "no-such-program-here");
    EXPECT_TRUE(WIFEXITED(status));
    // The child passes on the error number of the failed start as its exit code; ENOENT fits into
    // the eight bits available for it.
    EXPECT_EQ(WEXITSTATUS(status), ENOENT);
}

TEST_F(AccessIdsTest, NormalizeResolvesNamesAndRemovesRepeats) {
    using AccessIds::Normalize::Ids;
    using AccessIds::Normalize::normalize_user_and_groups;
    // Without groups, the user's own group is taken from the user database; the bare number 4242
    // below gives the same result.
    EXPECT_EQ(normalize_user_and_groups("alice"), (Ids{ALICE, {ALICE}}));
    // Groups that are given replace the user's own one, so alice's 4242 is not added to the list.
    EXPECT_EQ(normalize_user_and_groups("4242", {std::string("100")}), (Ids{ALICE, {100}}));
    EXPECT_EQ(normalize_user_and_groups("alice", {std::string("100"), std::string("100")}), (Ids{ALICE, {100}}));
    // Repeats are dropped but the first position counts: staff, 100, staff becomes 4300, 100. The
    // order matters because setuids() makes the first group the group id.
    EXPECT_EQ(normalize_user_and_groups("alice", {std::string("staff"), std::string("100"), std::string("staff")}),
              (Ids{ALICE, {STAFF, 100}}));
    EXPECT_EQ(normalize_user_and_groups("4242"), (Ids{ALICE, {ALICE}}));
    EXPECT_THROW(normalize_user_and_groups("alice", {std::nullopt}), Orvane::Exception::Generic);
    EXPECT_THROW(normalize_user_and_groups("nobody-here"), Orvane::Validate::UserNotFound);
    EXPECT_THROW(normalize_user_and_groups("alice", {std::string("nogroup-here")}),
                 Orvane::Exception::AccessIds::GroupNotFound);

    // The code is found wherever it stands and the empty entry is skipped. Of the remaining texts,
    // the first is the user and the others are groups.
    auto [code, ids] = AccessIds::Normalize::normalize_code_user_groups(
        {std::monostate{}, std::string("alice"), AccessIds::Code([] { return Values{}; }), std::string("staff")});
    EXPECT_TRUE(code);
    EXPECT_EQ(ids, (Ids{ALICE, {STAFF}}));
    EXPECT_THROW(AccessIds::Normalize::normalize_code_user_groups({std::string("alice")}), Orvane::Exception::Generic);
}

TEST(AccessIdsUtils, ValidateVarSetComparesIdsAndGroupLists) {
    using AccessIds::Utils::validate_var_set;
    // Each text starts with the id itself, followed by the group list if there is one. `desired`
    // is what was asked for, and `now` is what the process reports.
    struct Case {
        const char* desired;
        const char* now;
        bool ok;
    } cases[] = {
        {"500", "500", true},
        {"500", "501", false},
        {"500 500", "500 500", true},
        {"500 10 20 500", "500 20 500 10", true},   // order and repeats do not matter
        {"500 10 20 500", "500 10 500", false},     // a desired group is missing
        {"500 10 500", "500 10 500 90", true},      // extra groups after the desired ones are not looked at
        {"500 10", "501 10", false},                // the first id differs
        {"500 10", "500 20", false},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_EQ(validate_var_set("test id", c.desired, c.now), 1) << c.desired << " / " << c.now;
        } else {
            EXPECT_THROW(validate_var_set("test id", c.desired, c.now), Orvane::Logger::Died)
                << c.desired << " / " << c.now;
        }
    }
}

TEST(AccessIdsUtils, SettersRefuseIdsThatAreNotDigits) {
    try {
        AccessIds::Utils::set_euid("12a");
        FAIL() << "nothing thrown";
    } catch (const Orvane::Logger::Died& e) {
        EXPECT_NE(std::string(e.what()).find("12a"), std::string::npos);
    }
    // The group setter needs at least one id, and the real group setter takes exactly one.
    EXPECT_THROW(AccessIds::Utils::set_egid({}), Orvane::Logger::Died);
    EXPECT_THROW(AccessIds::Utils::set_rgid({"1", "2"}), Orvane::Logger::Died);
}

TEST(AccessIdsUtils, SettersChangeAndVerifyInAChild) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
    auto r = ForkSync::do_in_child_list([] {
        // The groups are set while the effective user id is still 0. After set_euid() the kernel
        // would refuse a new group list.
        AccessIds::Utils::set_egid({"4300", "4301", "4300"});
        AccessIds::Utils::set_rgid({"4300"});
        AccessIds::Utils::set_ruid("4242");
        AccessIds::Utils::set_euid("4242");
        return Values{AccessIds::Utils::egid_text(), ::getgid(), ::getuid(), ::geteuid()};
    });
    ASSERT_TRUE(r);
    // The first number is the effective group, and the group list follows with its repeat removed:
    // 4300, 4301, 4300 leaves 4300 and 4301.
    EXPECT_EQ((*r)[0], "4300 4300 4301");
    EXPECT_EQ((*r)[1], 4300);
    EXPECT_EQ((*r)[2], 4242);
    EXPECT_EQ((*r)[3], 4242);
}

}  // namespace

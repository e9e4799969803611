/*
 * Checks the lookup of fcntl and lock constants by name, alone and combined with bitwise or.
 * Combined lists are remembered, so the same list is asked for twice, both for a good and for a
 * failing one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Fcntl.hpp"
#include "Orvane/Fcntl/Constants.hpp"

TEST(Fcntl, OrFlagsByName) {
    EXPECT_EQ(Orvane::Fcntl::or_flags({"O_WRONLY", "O_CREAT"}), O_WRONLY | O_CREAT);
    EXPECT_EQ(Orvane::Fcntl::or_flags({"O_WRONLY", "O_CREAT"}), O_WRONLY | O_CREAT);  // from the cache
    EXPECT_EQ(Orvane::Fcntl::or_flags({"O_RDWR", "O_CREAT", "O_EXCL", "O_NOFOLLOW", "O_CLOEXEC"}),
              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
    EXPECT_EQ(Orvane::Fcntl::or_flags({}), 0);
    EXPECT_EQ(Orvane::Fcntl::or_flags({"LOCK_EX", "LOCK_NB"}), LOCK_EX | LOCK_NB);
    // The error must name the unknown entry, not the valid one before it.
    try {
        Orvane::Fcntl::or_flags({"O_RDONLY", "O_BOGUS"});
        ADD_FAILURE();
    } catch (const Orvane::Exception::InvalidParameter& e) {
        EXPECT_EQ(e.get("name"), "O_BOGUS");
        EXPECT_NE(e.to_string_no_id().find("O_BOGUS"), std::string::npos);
    }
    // A failed list is not cached as a success.
    EXPECT_THROW(Orvane::Fcntl::or_flags({"O_RDONLY", "O_BOGUS"}), Orvane::Exception::InvalidParameter);
}

TEST(FcntlConstants, LinuxValues) {
    using Orvane::Fcntl::Constants::value_of;
    // The numbers are written out instead of using the macros, so the table is checked against
    // Linux and not against itself.
    EXPECT_EQ(value_of("F_GETFL"), 3);
    EXPECT_EQ(value_of("F_SETFL"), 4);
    EXPECT_EQ(value_of("O_NONBLOCK"), 2048);
    // O_RDONLY is 0, which must remain distinct from the empty result for an unknown name. Names
    // are case-sensitive.
    EXPECT_EQ(value_of("O_RDONLY"), 0);
    EXPECT_EQ(value_of("S_IRUSR"), 0400);
    EXPECT_EQ(value_of("o_rdonly"), std::nullopt);
    EXPECT_EQ(value_of(""), std::nullopt);
}

/*
 * Exercises the two adapters between throwing code and status-style results:
 * convert_die_to_multi_return turns a thrown exception into a failed result carrying its text, and
 * multi_return turns a failed status into a thrown Generic exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Orvane/Exception.hpp"
#include "Orvane/OrDie.hpp"

namespace OrDie = Orvane::OrDie;
using nlohmann::json;

TEST(OrDie, ConvertThrownFailures) {
    auto good = OrDie::convert_die_to_multi_return([] { return 42; });
    EXPECT_TRUE(good.ok);
    EXPECT_EQ(good.value, 42);

    auto nothing = OrDie::convert_die_to_multi_return([] {});
    EXPECT_TRUE(nothing.ok);

    auto bad = OrDie::convert_die_to_multi_return([]() -> std::string {
        throw Orvane::Exception::InvalidParameter("Bad “[_1]”.", {"x"});
    });
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(bad.value);
    EXPECT_NE(bad.error.find("Bad “x”."), std::string::npos);

    auto plain = OrDie::convert_die_to_multi_return([]() -> int { throw std::runtime_error("plain"); });
    EXPECT_NE(plain.error.find("plain"), std::string::npos);
}

TEST(OrDie, MultiReturn) {
    EXPECT_EQ(OrDie::multi_return([] { return OrDie::StatusValues{true, {1, "a"}}; }), (std::vector<json>{1, "a"}));
    try {
        // On failure the first value becomes the message and the rest travel in "values", so {"It
        // failed.", 7, "x"} gives "It failed." and [7, "x"].
        OrDie::multi_return([] { return OrDie::StatusValues{false, {"It failed.", 7, "x"}}; });
        ADD_FAILURE();
    } catch (const Orvane::Exception::Generic& e) {
        EXPECT_EQ(e.to_string_no_id(), "It failed.");
        EXPECT_EQ(e.get("values"), json::array({7, "x"}));
    }
}

/*
 * Checks that uniq keeps the first of each repeated string, the empty one included, in input
 * order.
 */
#include <gtest/gtest.h>

#include "Orvane/ArrayFunc/Uniq.hpp"

TEST(ArrayFuncUniq, KeepsFirstAppearance) {
    using V = std::vector<std::string>;
    EXPECT_EQ(Orvane::ArrayFunc::Uniq::uniq(V{"b", "a", "b", "", "a", ""}), (V{"b", "a", ""}));
    EXPECT_EQ(Orvane::ArrayFunc::Uniq::uniq(V{}), V{});
}

/*
 * Checks rounding to a step with an upper limit, and byte sizes formatted with and without a
 * localizer.
 */
#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Math.hpp"

TEST(Math, RoundingAndSizes) {
    using namespace Orvane::Math;
    EXPECT_EQ(Orvane::Math::ceil(1.2), 2);
    EXPECT_EQ(Orvane::Math::floor(-1.2), -2);
    struct Row {
        double value, step, max, out;
    };
    // Halves go up: 7.5 / 5 is 1.5, rounds to 2 and gives 10. Results stop at max, so 150 becomes
    // 100.
    const Row rows[] = {
        {7, 5, 100, 5}, {7.5, 5, 100, 10}, {2.5, 5, 100, 5}, {2.4999, 5, 100, 0},
        {0.35, 0.1, 100, 0.4}, {150, 5, 100, 100}, {100, 5, 100, 100}, {0, 5, 100, 0},
    };
    for (const auto& r : rows) EXPECT_DOUBLE_EQ(roundto(r.value, r.step, r.max), r.out) << r.value;
    EXPECT_THROW(roundto(1, 0, 100), Orvane::Exception::InvalidParameter);

    EXPECT_EQ(human_format_bytes(std::nullopt), get_none_text());
    EXPECT_EQ(get_none_text(), "None");

    // Shows the phrase and its argument as passed; it is process-wide, hence the reset below.
    Orvane::Exception::set_localizer([](std::string_view phrase, const Orvane::Exception::Args& args, bool) {
        return "<" + std::string(phrase) + "|" + args.at(0).dump() + ">";
    });
    EXPECT_EQ(_toHumanSize(1536), "<[format_bytes,_1]|1536.0>");
    Orvane::Exception::_reset_locale();
    EXPECT_EQ(human_format_bytes(1536), "1536");
}

/*
 * Tests record filtering, mostly through one function that shortens the given array in place and
 * returns the records it removed. Other tests cover how numbered controls are parsed into filters
 * and how a single value is checked against several filters.
 */
#include <gtest/gtest.h>

#include "Orvane/Args.hpp"

using nlohmann::json;
using Utils = Orvane::Args::Filter::Utils;

namespace {

// Filters an array with a single record in it: the value passes if that record is still there
// afterwards.
bool passes(const std::string& type, const json& value, const std::string& term) {
    json records = json::array({{{"v", value}}});
    Utils::filter_by_column_type_term(records, "v", type, term);
    return records.size() == 1;
}

}  // namespace

TEST(ArgsFilter, EachTypeComparesTheValueWithTheTerm) {
    struct Case {
        const char* type;
        json value;
        const char* term;
        bool pass;
    };
    // The text searches ignore case and take the term literally, so "a.c" is not found in "abc";
    // eq and ne respect case. The order types compare numbers, so 3 is below 10. Plain lt and gt
    // place "unlimited" below 10, while the handle_unlimited types treat both that word and 0 as
    // larger than any term. An array passes when one of its elements does.
    const Case cases[] = {
        {"contains", "Hello World", "o w", true},  {"contains", "abc", "a.c", false},
        {"begins", "Hello", "hE", true},           {"begins", "Hello", "llo", false},
        {"ends", "Hello", "LLO", true},            {"ends", "Hello", "hel", false},
        {"matches", "abc123", "^[a-c]+\\d+$", true}, {"matches", "abc", "^b", false},
        {"eq", 5, "5", true},                      {"eq", "a", "A", false},
        {"ne", "a", "A", true},                    {"ne", 5, "5", false},
        {"lt", 3, "10", true},                     {"lt", "UNLIMITED", "10", true},
        {"lt", 10, "10", false},                   {"gt", 11, "10", true},
        {"gt", "unlimited", "10", false},          {"lt_handle_unlimited", 3, "10", true},
        {"lt_handle_unlimited", 0, "10", false},   {"lt_handle_unlimited", "Unlimited", "10", false},
        {"gt_handle_unlimited", 0, "10", true},    {"gt_handle_unlimited", "unlimited", "10", true},
        {"gt_handle_unlimited", 5, "10", false},   {"contains", json::array({"x", "yz"}), "z", true},
        {"eq", json::array({"x", "y"}), "q", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value.dump() + " " + c.term);
        EXPECT_EQ(passes(c.type, c.value, c.term), c.pass);
    }
}

TEST(ArgsFilter, RemovedRecordsComeBackInTheirOrderAndTheKeptStayInTheirs) {
    json records = json::parse(R"([{"n":"a1"},{"n":"b1"},{"n":"a2"},{"n":"b2"},{"n":"a3"}])");
    // Both halves keep their original relative order.
    json removed = Utils::filter_by_column_type_term(records, "n", "begins", "a");
    EXPECT_EQ(records, json::parse(R"([{"n":"a1"},{"n":"a2"},{"n":"a3"}])"));
    EXPECT_EQ(removed, json::parse(R"([{"n":"b1"},{"n":"b2"}])"));
}

TEST(ArgsFilter, WildcardColumnPassesWhenAnyValuePasses) {
    json records = json::parse(R"([{"a":"x","b":"needle"},{"a":"y","b":"z"}])");
    // The star tries every column of a record. "NEED" is found in column b of the first record,
    // ignoring case, and the second record has no match.
    Utils::filter_by_column_type_term(records, "*", "contains", "NEED");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["a"], "x");
}

TEST(ArgsFilter, EmptyTermIsNoOpOnlyForTextSearches) {
    json records = json::parse(R"([{"n":"a"},{"n":""}])");
    Utils::filter_by_column_type_term(records, "n", "contains", "");
    EXPECT_EQ(records.size(), 2u);
    // For eq an empty term is a real value to compare with, so only the record with the empty text
    // stays.
    Utils::filter_by_column_type_term(records, "n", "eq", "");
    EXPECT_EQ(records, json::parse(R"([{"n":""}])"));
}

TEST(ArgsFilter, BadTypesAndPatternsAreFilterErrorsNotCrashes) {
    // The final "!" keeps "^(a+)+$" from ever matching, and the run of letters can be split
    // between the nested repeats in exponentially many ways. That pattern is well formed, so it
    // ends in a Generic error during matching, unlike the malformed ones.
    json records = json::parse(R"([{"n":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!"}])");
    EXPECT_EQ(Utils::is_valid_filter_type("matches"), 1);
    EXPECT_EQ(Utils::is_valid_filter_type("like"), 0);
    EXPECT_THROW(Utils::filter_by_column_type_term(records, "n", "like", "x"), Orvane::Exception::InvalidParameter);
    EXPECT_THROW(Utils::filter_by_column_type_term(records, "n", "matches", "(unclosed"),
                 Orvane::Exception::InvalidParameter);
    // The constructor checks the pattern as well, so a bad one fails before any record is seen.
    EXPECT_THROW(Orvane::Args::Filter("n", "matches", "[z-a]"), Orvane::Exception::InvalidParameter);
    // Catastrophic backtracking stops at the match limit.
    EXPECT_THROW(Utils::filter_by_column_type_term(records, "n", "matches", "^(a+)+$"), Orvane::Exception::Generic);
}

TEST(ArgsFilter, ParsedFiltersPutThePlainOneFirstThenByNumber) {
    const json controls = {{"column_10", "c10"}, {"term_10", "t10"}, {"column", "c"}, {"type", "eq"},
                           {"term", "t"},        {"column_2", "c2"}, {"term_2", "t2"}, {"type_2", "ne"}};
    // Parts with the same number form one filter, and the part without a number leads. Ordering is
    // numeric, so 2 comes before 10, which text order would reverse. Filter 10 has no type, and
    // that stays null.
    auto triples = Utils::parse_filters(controls);
    ASSERT_EQ(triples.size(), 3u);
    EXPECT_EQ(triples[0].column, "c");
    EXPECT_EQ(triples[1].column, "c2");
    EXPECT_EQ(triples[1].type, "ne");
    EXPECT_EQ(triples[2].column, "c10");
    EXPECT_TRUE(triples[2].type.is_null());
}

TEST(ArgsFilter, ValueVersusFiltersNeedsOneThatAppliesAndAllToPass) {
    auto a = std::make_shared<const Orvane::Args::Filter>("x", "begins", "ab");
    auto b = std::make_shared<const Orvane::Args::Filter>("x", "ends", "yz");
    auto other = std::make_shared<const Orvane::Args::Filter>("y", "eq", "q");
    // The filter on "y" is for another column and is passed over; both filters on "x" accept the
    // value.
    EXPECT_EQ(Utils::check_value_for_column_versus_filters("abxyz", "x", {a, b, other}), 1);
    // The beginning fits but the ending does not, and one failing filter is enough for 0.
    EXPECT_EQ(Utils::check_value_for_column_versus_filters("abxy", "x", {a, b}), 0);
    // No filter is on column "z", and that gives 0 rather than a pass by default.
    EXPECT_EQ(Utils::check_value_for_column_versus_filters("abxyz", "z", {a, b}), 0);
}

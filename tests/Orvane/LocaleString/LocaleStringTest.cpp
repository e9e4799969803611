// Localisable strings: construction, freezing, thawing and JSON output.
#include <gtest/gtest.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/LocaleString.hpp"

namespace X = Orvane::Exception;
using Orvane::LocaleString;
using nlohmann::json;

namespace {

TEST(LocaleString, NewNeedsAPhrase) {
    EXPECT_THROW(LocaleString(""), X::Empty);
    LocaleString s("No arguments.");
    EXPECT_EQ(s.to_string(), "No arguments.");
    // The list form starts with the phrase; without arguments it is the only element.
    EXPECT_EQ(s.to_list(), std::vector<json>{"No arguments."});
}

TEST(LocaleString, TextsAndClones) {
    LocaleString s("The process ended with the signal [_1] after [quant,_2,second,seconds].", {"TERM", 2});
    EXPECT_EQ(s.to_string(), "The process ended with the signal TERM after 2 seconds.");
    EXPECT_EQ(s.to_en_string(), s.to_string());
    // The clone keeps the phrase and takes new arguments, so quant now picks the singular for 1.
    const auto other = s.clone_with_args({"KILL", 1});
    EXPECT_EQ(other.to_string(), "The process ended with the signal KILL after 1 second.");
    EXPECT_EQ(other.phrase(), s.phrase());
    EXPECT_EQ(s.to_list(), (std::vector<json>{s.phrase(), "TERM", 2}));
    // Without a locale handle the arguments are put in plainly.
    EXPECT_EQ(LocaleString::_Orvane_Locale_unavailable().makevar("A [_1] and [_2].", {"x", "y"}), "A x and y.");
}

TEST(LocaleString, FreezeAndThaw) {
    LocaleString s("[_1] of [_2]", {1, "two"});
    // Outside a freezing scope, conversion to JSON gives the finished text.
    json list = json::array({s, "plain"});
    EXPECT_EQ(list, json::array({"1 of two", "plain"}));
    json frozen;
    {
        // Freezing lasts as long as this object lives, so it must be kept in a variable.
        auto outer = LocaleString::set_json_to_freeze();
        {
            auto inner = LocaleString::set_json_to_freeze();
        }
        // The inner scope ending does not end the outer one.
        frozen = s;
        // The frozen form is the class name, the phrase and then the arguments with their JSON
        // types: 1 stays a number.
        EXPECT_EQ(frozen, json::array({"Orvane::LocaleString", "[_1] of [_2]", 1, "two"}));
    }
    EXPECT_EQ(json(s), "1 of two");
    EXPECT_TRUE(LocaleString::is_frozen(frozen));
    EXPECT_EQ(LocaleString::thaw(frozen).to_string(), s.to_string());

    // Each value breaks one condition: a phrase is present, the class name matches, it is an
    // array, and its first element is a string.
    const json not_frozen[] = {json::array({"Orvane::LocaleString"}), json::array({"Other::Class", "x"}),
                               json("Orvane::LocaleString"), json::object(), json::array({1, "x"})};
    for (const auto& v : not_frozen) EXPECT_FALSE(LocaleString::is_frozen(v)) << v.dump();
    EXPECT_THROW(LocaleString::thaw(json("x")), X::InvalidParameter);
    // The byte 0xff is not valid UTF-8, which a plain dump() would reject with its own exception;
    // the caller must still get InvalidParameter.
    EXPECT_THROW(LocaleString::thaw(json{{"k", "\xff"}}), X::InvalidParameter);
    // The class name is right but the phrase is missing, so the error is the same as for an empty
    // phrase.
    EXPECT_THROW(LocaleString::thaw(json::array({"Orvane::LocaleString"})), X::Empty);
}

}  // namespace

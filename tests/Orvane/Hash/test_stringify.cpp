#include <gtest/gtest.h>

#include "Orvane/Hash/Stringify.hpp"

using nlohmann::json;

TEST(HashStringify, CanonicalText) {
    const std::string sep(Orvane::Hash::Stringify::SEPARATOR);
    json a = json::parse(R"({"b": [1, "x"], "a": {"z": null, "y": 2.5}, "c": true})");
    EXPECT_EQ(Orvane::Hash::Stringify::sorted_hashref_string(a),
              "a" + sep + "y" + sep + "2.5" + sep + "z" + sep + "" + sep + "b" + sep + "1" + sep + "x" + sep +
                  "c" + sep + "1");
    EXPECT_EQ(Orvane::Hash::Stringify::sorted_hashref_string(json::object()), "");
    EXPECT_EQ(Orvane::Hash::Stringify::sorted_hashref_string(json{{"k", 3}}), "k" + sep + "3");
}

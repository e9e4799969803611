#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvane/Exception.hpp"
#include "Orvane/IxHash.hpp"

using Orvane::IxHash;

namespace {

std::vector<std::string> iterate(const IxHash& h) {
    std::vector<std::string> keys;
    for (auto k = h.firstkey(); k; k = h.nextkey()) keys.push_back(*k);
    return keys;
}

}  // namespace

TEST(IxHash, KeepsFirstArrivalOrderAcrossStoreDeleteAndRestore) {
    IxHash h;
    EXPECT_EQ(h.push({{"a", "1"}, {"b", "2"}, {"c", "3"}}), 3u);
    h.store("a", "again");
    EXPECT_EQ(iterate(h), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(h.get("a"), "again");

    EXPECT_EQ(h.erase("a"), "again");
    EXPECT_EQ(h.erase("a"), std::nullopt);
    EXPECT_EQ(iterate(h), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(h.fetch("b"), "2");
    EXPECT_EQ(h.fetch("c"), "3");

    h.store("a", "back");  // a deleted key comes back at the end
    EXPECT_EQ(iterate(h), (std::vector<std::string>{"b", "c", "a"}));
    h.erase("c");          // the indexes after a deleted middle key still fit
    EXPECT_EQ(h.fetch("a"), "back");
    EXPECT_TRUE(h.exists("b"));
    EXPECT_FALSE(h.exists("c"));

    std::vector<std::string> pairs;
    for (const auto& [k, v] : h) pairs.push_back(k + "=" + v);
    EXPECT_EQ(pairs, (std::vector<std::string>{"b=2", "a=back"}));
}

TEST(IxHash, MissingKeysEmptyValuesAndClear) {
    IxHash h;
    EXPECT_EQ(h.firstkey(), std::nullopt);
    EXPECT_EQ(h.fetch("x"), std::nullopt);
    EXPECT_EQ(h.raw("x"), nullptr);
    h.store("x", std::nullopt);
    EXPECT_TRUE(h.exists("x"));
    EXPECT_EQ(h.fetch("x"), "");

    h.store("y", "1");
    ASSERT_EQ(h.firstkey(), "x");
    h.clear();
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(h.nextkey(), std::nullopt);
    h.store("z", "1");
    EXPECT_EQ(iterate(h), (std::vector<std::string>{"z"}));
}

TEST(IxHash, ReadModesArePlainUnlessChosen) {
    IxHash h{{"pw", "a&b<c"}, {"q", "x y"}};
    ASSERT_EQ(IxHash::Modify, IxHash::PLAIN);
    EXPECT_EQ(h.fetch("pw"), "a&b<c");

    struct Case {
        const char* mode;
        const char* key;
        const char* out;
    };
    const Case cases[] = {
        {"uri_encode", "q", "x%20y"},
        {"uri_decode", "q", "x y"},
        {"html_encode", "pw", "a&amp;b&lt;c"},
        {"safe_html_encode", "pw", "a&amp;b&lt;c"},
        {"angle_bracket_encode", "pw", "a&b&lt;c"},
        {"safe_xml_encode", "pw", "a&amp;b&lt;c"},
        {"no-such-mode", "pw", "a&b<c"},  // warned about, read as stored
    };
    for (const auto& c : cases) {
        IxHash::ModeGuard mode(c.mode);
        EXPECT_EQ(h.fetch(c.key), c.out) << c.mode;
        EXPECT_EQ(*h.raw(c.key), h.values()[c.key == std::string("pw") ? 0 : 1]);
    }
    EXPECT_EQ(IxHash::Modify, IxHash::PLAIN);  // every guard put the mode back
    EXPECT_EQ(h.get("q"), "x y");               // the stored value never changed

    for (const char* mode : {"html_decode", "safe_html_decode"}) {
        IxHash::ModeGuard guard(mode);
        EXPECT_THROW(h.fetch("pw"), Orvane::Exception::Unsupported) << mode;
    }
}

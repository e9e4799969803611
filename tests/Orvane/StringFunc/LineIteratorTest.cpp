/*
 * Tests an iterator that walks a string line by line, calling back from its constructor. The
 * callback can replace the current line in the string itself or stop the walk, and the iterator
 * then tells whether it was stopped and where the first change lies.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Orvane/Exception.hpp"
#include "Orvane/StringFunc/LineIterator.hpp"

using Orvane::StringFunc::LineIterator;

TEST(LineIterator, VisitsEveryLineWithoutLineEnds) {
    std::string text = "a\n\nbc\nlast";
    std::vector<std::string> seen;
    LineIterator it(text, [&](LineIterator& li) { seen.emplace_back(li.line()); });
    // An empty line is visited, and so is a last line without a line end.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "", "bc", "last"}));
    EXPECT_FALSE(it.was_stopped());
    EXPECT_FALSE(it.get_first_modified_offset());

    std::string empty;
    int calls = 0;
    LineIterator none(empty, [&](LineIterator&) { ++calls; });
    // An empty string has no lines, not one empty line.
    EXPECT_EQ(calls, 0);
}

TEST(LineIterator, ReplaceAndStopRecordTheFirstChangedByte) {
    std::string text = "alice:x:1\nbob:old:2\ncarol:y:3\n";
    int calls = 0;
    LineIterator it(text, [&](LineIterator& li) {
        ++calls;
        if (li.line().starts_with("bob:")) {
            li.replace_with("bob:longer-hash:2");
            li.stop();
        }
    });
    // carol's line is never visited because stop ends the walk after the current callback.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(it.was_stopped());
    EXPECT_EQ(text, "alice:x:1\nbob:longer-hash:2\ncarol:y:3\n");
    // "alice:x:1\n" takes 10 bytes and the shared "bob:" 4 more, so the first byte that differs is
    // at 14.
    EXPECT_EQ(it.get_first_modified_offset(), 14u);  // the unchanged "bob:" is not rewritten
}

TEST(LineIterator, ReplacementWithALineEndIsRefused) {
    std::string text = "bob:x\n";
    // A line end inside the replacement would turn one line into two. The refusal leaves the text
    // untouched.
    EXPECT_THROW(LineIterator(text, [](LineIterator& li) { li.replace_with("bob:x\nroot::0:0"); }),
                 Orvane::Exception::InvalidParameter);
    EXPECT_EQ(text, "bob:x\n");
}

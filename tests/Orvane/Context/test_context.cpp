/*
 * Checks the message built by _die_context: the context name alone, or followed by a colon and the
 * reason. The result is a ContextError that can also be caught as Exception::Error.
 */
#include <gtest/gtest.h>

#include "Orvane/Context.hpp"
#include "Orvane/Exception.hpp"

TEST(Context, DieContextRaisesTheContextError) {
    try {
        Orvane::Context::_die_context("list", "fetch_all wants a list");
        ADD_FAILURE();
    } catch (const Orvane::Exception::ContextError& e) {
        EXPECT_TRUE(e.isa("ContextError"));
        EXPECT_EQ(e.to_string_no_id(), "Called in list context: fetch_all wants a list");
    }
    try {
        Orvane::Context::_die_context("void");
    } catch (const Orvane::Exception::Error& e) {
        EXPECT_EQ(e.to_string_no_id(), "Called in void context");
    }
}

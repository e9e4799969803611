#include <gtest/gtest.h>

#include <cstdlib>

#include "Orvane/HTTP.hpp"

namespace HTTP = Orvane::HTTP;

namespace {

// The one HTTPS test decides the cookie's Secure attribute too.
TEST(Https, OnInAnyCaseOnly) {
    struct Row {
        const char* value;  // nullptr: not set
        bool https;
    };
    const Row rows[] = {{"on", true}, {"ON", true}, {"On", true}, {"off", false}, {"1", false},
                        {"", false},  {"onn", false}, {nullptr, false}};
    ::setenv("HTTP_USER_AGENT", "Mozilla/5.0", 1);
    for (const auto& r : rows) {
        if (r.value)
            ::setenv("HTTPS", r.value, 1);
        else
            ::unsetenv("HTTPS");
        EXPECT_EQ(HTTP::is_https(), r.https) << (r.value ? r.value : "(unset)");
        const std::string line = HTTP::cookie_builder({{"a", "1", {}}});
        EXPECT_EQ(line.find("; secure") != std::string::npos, r.https) << line;
    }
    ::unsetenv("HTTPS");
    ::unsetenv("HTTP_USER_AGENT");
}

}  // namespace

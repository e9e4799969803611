// An installation with the account "bob" (uid 1500, domain example.com)
// whose sub-account store the tests use as bob, in forked children.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "Orvane/API.hpp"
#include "tests/support/AccountsFixture.hpp"

// In a child: report the failed condition and give false.
#define CHILD_CHECK(cond)                                                         \
    do {                                                                          \
        if (!(cond)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            return false;                                                         \
        }                                                                         \
    } while (0)

class StoreTest : public ::testing::Test {
protected:
    static constexpr uid_t BOB = 1500;

    StoreTest() { fx.add_user(orvane_test::AccountsFixture::User::named("bob", BOB, "example.com")); }

    // Runs `fn` as bob with a fresh dispatcher journal and no injected failure.
    bool as_bob(const std::function<bool()>& fn) {
        return orvane_test::AccountsFixture::run_as(BOB, BOB, [&] {
            Orvane::API::clear_calls();
            Orvane::API::clear_failures();
            try {
                return fn();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "unexpected exception: %s\n", e.what());
                return false;
            }
        });
    }

    std::string home() const { return fx.path("/home/bob"); }
    bool exists(const std::string& path) const {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    // The interim mail listing of bob.
    void mail_accounts(const nlohmann::json& entries) {
        fx.mkdir("/etc/orvane/interim_email");
        fx.write("/etc/orvane/interim_email/bob.json", entries.dump());
    }

    orvane_test::AccountsFixture fx;
};

// The change calls in the journal: module::function, without listings.
inline std::vector<std::string> change_calls() {
    std::vector<std::string> out;
    for (const auto& c : Orvane::API::calls()) {
        if (c.function.starts_with("list_") || c.function == "get_reldir") continue;
        out.push_back(c.module + "::" + c.function);
    }
    return out;
}

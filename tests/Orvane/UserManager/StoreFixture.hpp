// An installation with the account "bob" (uid 1500, domain example.com)
// whose sub-account store the tests use as bob, in forked children.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Orvane/API.hpp"
#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "tests/support/AccountsFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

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
    // A directory of bob's, owned by bob.
    void bob_dir(const std::string& absolute, mode_t mode = 0750) {
        fx.mkdir(absolute, mode);
        [[maybe_unused]] int rc = ::chown(fx.path(absolute).c_str(), BOB, BOB);
    }
    // A mail account of bob as the mail store keeps it: its mailbox and its
    // lines in the domain's passwd, shadow and quota files (no quota line
    // for 0).
    void mail_account(const std::string& local, const std::string& domain, const std::string& hash,
                      long long quota_bytes = 0) {
        for (const std::string d : {"/etc", "/mail"}) bob_dir("/home/bob" + d, 0751);
        for (const std::string& d : {"/etc/" + domain, "/mail/" + domain, "/mail/" + domain + "/" + local})
            bob_dir("/home/bob" + d);
        const std::string id = std::to_string(BOB);
        auto add_line = [&](const char* name, const std::string& line) {
            const std::string file = "/home/bob/etc/" + domain + "/" + name;
            fx.append(file, line);
            ::chmod(fx.path(file).c_str(), 0640);
            [[maybe_unused]] int rc = ::chown(fx.path(file).c_str(), BOB, BOB);
        };
        add_line("passwd", local + ":x:" + id + ":" + id + "::/home/bob/mail/" + domain + "/" + local + ":/bin/bash");
        add_line("shadow", local + ":" + hash + ":19500::::::");
        if (quota_bytes > 0) add_line("quota", local + ":" + std::to_string(quota_bytes));
    }
    // Serves the privileged wrapper with its mail helper (mail accounts are
    // created, changed and deleted through it).
    void serve_mail_helper() {
        Orvane::Wrapd::MailAccountHandlers::register_handlers();
        wrapd.emplace();
        wrapd->start();
    }

    orvane_test::AccountsFixture fx;
    std::optional<orvane_test::WrapdFixture> wrapd;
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

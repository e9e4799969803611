// A panel account with mail for the mail-store tests: the fixture root, the
// account "mbx" with nobody's uid (the mail server's filter test only runs
// for a uid the host knows) and two domains, installed as the account the
// mail store works for (`who`, which a test may change).
#pragma once

#include "tests/support/BuiltProgram.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <vector>

#include "Orvane/Email/Hooks.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace mail_test {

inline constexpr uid_t MBX_UID = 65534;
inline constexpr gid_t MBX_GID = 65534;
inline constexpr const char* HOME = "/home/mbx";
inline constexpr const char* DOMAIN = "mbx.example";
inline constexpr const char* DOMAIN2 = "two.example";

struct Who {
    std::string user = "mbx";
    std::string home = HOME;
    std::vector<std::string> domains{DOMAIN, DOMAIN2};
    bool demo = false;
};

struct MailAccount {
    orvane_test::AccountsFixture fx;
    Who who;

    MailAccount() {
        auto u = orvane_test::AccountsFixture::User::named("mbx", MBX_UID, DOMAIN);
        u.gid = MBX_GID;
        u.domains = {DOMAIN2};
        fx.add_user(u);
        Orvane::Email::Hooks::Table t;
        t.user = [this] { return who.user; };
        t.homedir = [this] { return who.home; };
        t.abshomedir = [this] { return who.home; };
        t.authuser = [this] { return who.user; };
        t.domains = [this] { return who.domains; };
        t.demo = [this] { return who.demo; };
        Orvane::Email::Hooks::set(t);
        chown_tree(HOME);
    }
    ~MailAccount() { Orvane::Email::Hooks::reset(); }
    MailAccount(const MailAccount&) = delete;
    MailAccount& operator=(const MailAccount&) = delete;

    std::string path(std::string_view p) const { return fx.path(p); }

    // Makes a directory below the root owned by the account.
    void mkdir_owned(std::string_view absolute) const {
        std::filesystem::create_directories(path(absolute));
        chown_tree(absolute);
    }
    void chown_tree(std::string_view absolute) const {
        const auto top = std::filesystem::path(path(absolute));
        if (::chown(top.c_str(), MBX_UID, MBX_GID) != 0) return;
        for (const auto& e : std::filesystem::recursive_directory_iterator(top))
            if (::lchown(e.path().c_str(), MBX_UID, MBX_GID) != 0) return;
    }
    std::string read(std::string_view absolute) const {
        std::ifstream in(path(absolute));
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    bool exists(std::string_view absolute) const {
        struct stat st {};
        return ::lstat(path(absolute).c_str(), &st) == 0;
    }
};

using orvane_test::built_program;

}  // namespace mail_test

// A temporary installation root with system accounts: passwd, shadow and
// group files, home directories, account data files, the domain maps, the
// valiases directory, resellers, feature lists and suspended markers.
//
// Constructing it points Orvane::Paths at the new root, installs the
// platform stand-ins of the account code and empties every account cache;
// destroying it restores the real root and removes the tree.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace orvane_test {

class AccountsFixture {
public:
    struct User {
        std::string name;
        uid_t uid = 0;
        gid_t gid = 0;              // 0: same as uid
        std::string home;           // "": /home/<name>
        std::string hash = "!";     // the shadow file's password field
        std::string shell = "/bin/bash";
        std::string domain;         // main domain ("" for none)
        std::vector<std::string> domains;  // further domains
        std::string owner;          // reseller that owns the account
        std::map<std::string, std::string> data;  // more account data lines
        bool account_data = true;   // write an account data file

        static User named(std::string name, uid_t uid, std::string domain = "") {
            User u;
            u.name = std::move(name);
            u.uid = uid;
            u.domain = std::move(domain);
            return u;
        }
    };

    AccountsFixture();
    ~AccountsFixture();
    AccountsFixture(const AccountsFixture&) = delete;
    AccountsFixture& operator=(const AccountsFixture&) = delete;

    const std::string& root() const { return root_; }
    // The location of a production path under the fixture's root.
    std::string path(std::string_view absolute) const;

    // Adds the account everywhere it belongs (passwd, shadow, group, home,
    // account data, user-domains, true-user-domains, owners).
    void add_user(const User& user);
    void append(std::string_view absolute, std::string_view line);  // line + '\n'
    void write(std::string_view absolute, std::string_view content, mode_t mode = 0644);
    void mkdir(std::string_view absolute, mode_t mode = 0755);
    // A domain's valiases file, owned by `uid`.
    void add_valiases(std::string_view domain, uid_t uid);
    void write_featurelist(std::string_view list, const std::map<std::string, std::string>& features);
    void suspend(std::string_view user);
    // Sets a file's modification time (seconds since the epoch).
    void set_mtime(std::string_view absolute, std::time_t when);

    // Empties every cache of the account code.
    static void clear_caches();

    // Runs `fn` in a forked child that has dropped to uid/gid; gives true
    // when the child returned true. The child leaves with _exit.
    static bool run_as(uid_t uid, gid_t gid, const std::function<bool()>& fn);

private:
    std::string root_;
};

}  // namespace orvane_test

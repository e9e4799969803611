// A scratch installation root for the mail benchmarks: one panel account, its
// own group, owning one domain.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Paths.hpp"

namespace bench {

inline std::string root;

// A file below the root, its directories made.
inline void write(const std::string& abs, const std::string& text, mode_t mode = 0644) {
    const std::string p = root + abs;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
}

// Makes the root below /tmp, installs it, and writes the account `user` (uid and
// gid `id`, home /home/<user>) owning `domain`: the system account files, the
// user-domain maps and the account data file.
inline void make_account_root(const std::string& prefix, const std::string& user, uid_t id,
                              const std::string& domain) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    root = ::mkdtemp(tmpl.data());
    ::chmod(root.c_str(), 0755);
    Orvane::Paths::set_root(root);
    const std::string ids = std::to_string(id);
    write("/etc/passwd", "root:x:0:0::/root:/bin/bash\n" + user + ":x:" + ids + ":" + ids + "::/home/" + user +
                             ":/bin/bash\n");
    write("/etc/group", "root:x:0:\n" + user + ":x:" + ids + ":\n");
    write("/etc/shadow", "root:*:19000::::::\n" + user + ":*:19000::::::\n", 0600);
    write("/etc/userdomains", domain + ": " + user + "\n");
    write("/etc/trueuserdomains", domain + ": " + user + "\n");
    write(std::string(Orvane::ConfigFiles::orvane_users) + "/" + user, "DNS=" + domain + "\nUSER=" + user + "\n");
}

}  // namespace bench

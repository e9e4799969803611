/*
 * Builds a small system tree in a temporary directory and points the account code at it. The
 * methods take production paths and prefix them with root_, so a test names files as the account
 * code does. The path root, the hooks and the caches belong to the whole process, so two fixtures
 * can't be used side by side. The writing methods leave the caches alone; a test that changes
 * files already read calls clear_caches itself.
 */
#include "tests/support/AccountsFixture.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"
#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/AcctUtils/Owner.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Config/LoadOvUserFile/CurrentUser.hpp"
#include "Orvane/Config/OvConfGuard.hpp"
#include "Orvane/DB/Prefix/Conf.hpp"
#include "Orvane/Features/Load.hpp"
#include "Orvane/Features/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache/Cache.hpp"
#include "Orvane/Reseller.hpp"
#include "Orvane/Validate/Username/Core.hpp"
#include "Orvane/Validate/Username/Mode.hpp"
#include "platform/Orvane/Platform/Accounts.hpp"

namespace fs = std::filesystem;

namespace orvane_test {

AccountsFixture::AccountsFixture() {
    std::string tmpl = (fs::temp_directory_path() / "orvane-accounts-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has filled in the name in place. It creates the directory with mode 0700, and the
    // chmod lets other uids, such as a run_as child, pass through it.
    root_ = tmpl;
    ::chmod(root_.c_str(), 0755);
    Orvane::Paths::set_root(root_);
    Orvane::AcctUtils::Hooks::reset();
    Orvane::Platform::Accounts::install();
    clear_caches();
    for (const char* d : {"/etc", "/etc/valiases", "/home", "/var/orvane", "/var/orvane/users",
                          "/var/orvane/features", "/var/orvane/suspended", "/var/named"})
        mkdir(d);
    // The texts end in a newline because add_user appends its own lines to these files.
    write("/etc/passwd", "root:x:0:0:root:/root:/bin/bash\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n"
                         "mail:x:8:8:mail:/var/mail:/usr/sbin/nologin\n");
    write("/etc/shadow", "root:$6$rootsalt$roothash:19000:0:99999:7:::\nnobody:*:19000:0:99999:7:::\n"
                         "mail:*:19000:0:99999:7:::\n", 0600);
    write("/etc/group", "root:x:0:\nnogroup:x:65534:\nmail:x:8:\n");
    write("/etc/userdomains", "");
    write("/etc/trueuserdomains", "");
    write("/etc/trueuserowners", "");
}

AccountsFixture::~AccountsFixture() {
    clear_caches();
    Orvane::AcctUtils::Hooks::reset();
    Orvane::Paths::set_root("/");
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which in a destructor
    // would end the process.
    fs::remove_all(root_, ec);
}

// A cache missing from this list would carry answers from one fixture's tree into the next.
void AccountsFixture::clear_caches() {
    Orvane::PwCache::Cache::clear();
    Orvane::AcctUtils::DomainOwner::Tiny::clearcache();
    Orvane::AcctUtils::Owner::clearcache();
    Orvane::Reseller::_clear_cache();
    Orvane::Features::Orvane::_clear_memory_cache();
    Orvane::Validate::Username::Core::_clear_cache();
    Orvane::Validate::Username::Mode::_clear_cache();
    Orvane::DB::Prefix::Conf::_clear_cache();
    Orvane::Config::OvConfGuard::clearcache();
    Orvane::Config::OvConfGuard::memory_only.reset();
    Orvane::Config::LoadOvUserFile::CurrentUser::_reset();
}

// Plain concatenation, because the / operator of fs::path would drop root_ when the right side is
// absolute. The argument needs its leading slash.
std::string AccountsFixture::path(std::string_view absolute) const { return root_ + std::string(absolute); }

// Replaces the whole file. The closing brace of the block flushes and closes it before the mode is
// set, and the explicit chmod makes the mode independent of the umask.
void AccountsFixture::write(std::string_view absolute, std::string_view content, mode_t mode) {
    std::string p = path(absolute);
    fs::create_directories(fs::path(p).parent_path());
    {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << content;
    }
    ::chmod(p.c_str(), mode);
}

// Sets no mode, so an existing file keeps its own: /etc/shadow stays 0600.
void AccountsFixture::append(std::string_view absolute, std::string_view line) {
    std::string p = path(absolute);
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out << line << '\n';
}

void AccountsFixture::mkdir(std::string_view absolute, mode_t mode) {
    std::string p = path(absolute);
    fs::create_directories(p);
    ::chmod(p.c_str(), mode);
}

// For named("u1", 1001) the passwd line is "u1:x:1001:1001::/home/u1:/bin/bash". A second call
// with the same name appends duplicate lines but overwrites the account data file.
void AccountsFixture::add_user(const User& u) {
    gid_t gid = u.gid ? u.gid : static_cast<gid_t>(u.uid);
    std::string home = u.home.empty() ? "/home/" + u.name : u.home;
    append("/etc/passwd", u.name + ":x:" + std::to_string(u.uid) + ":" + std::to_string(gid) + "::" + home + ":" +
                              u.shell);
    append("/etc/shadow", u.name + ":" + u.hash + ":19500:0:99999:7:::");
    append("/etc/group", u.name + ":x:" + std::to_string(gid) + ":");
    mkdir(home, 0711);
    // Changing the owner takes privilege; without it the home directory keeps the owner of the
    // test process.
    [[maybe_unused]] int rc = ::chown(path(home).c_str(), u.uid, gid);
    if (!u.account_data) return;
    std::string data;
    if (!u.domain.empty()) data += "DNS=" + u.domain + "\n";
    // Further domains are numbered from 1, so the first two become DNS1 and DNS2, while the main
    // domain has the bare key DNS.
    for (std::size_t i = 0; i < u.domains.size(); ++i) data += "DNS" + std::to_string(i + 1) + "=" + u.domains[i] + "\n";
    if (!u.owner.empty()) data += "OWNER=" + u.owner + "\n";
    for (const auto& [k, v] : u.data) data += k + "=" + v + "\n";
    data += "USER=" + u.name + "\n";
    write(std::string(Orvane::ConfigFiles::orvane_users) + "/" + u.name, data, 0644);
    // The main domain goes into both maps, the further ones only into userdomains.
    if (!u.domain.empty()) {
        append("/etc/userdomains", u.domain + ": " + u.name);
        append("/etc/trueuserdomains", u.domain + ": " + u.name);
    }
    for (const auto& d : u.domains) append("/etc/userdomains", d + ": " + u.name);
    // An empty owner is recorded as root here, although the account data file then has no OWNER
    // line.
    append("/etc/trueuserowners", u.name + ": " + (u.owner.empty() ? "root" : u.owner));
}

// The uid also serves as the group id, even for a user added with a different gid.
void AccountsFixture::add_valiases(std::string_view domain, uid_t uid) {
    std::string abs = std::string(Orvane::AcctUtils::Files::VALIASES_DIR) + "/" + std::string(domain);
    write(abs, "*: :fail:\n", 0640);
    [[maybe_unused]] int rc = ::chown(path(abs).c_str(), uid, uid);
}

void AccountsFixture::write_featurelist(std::string_view list, const std::map<std::string, std::string>& features) {
    std::string text;
    for (const auto& [k, v] : features) text += k + "=" + v + "\n";
    write(std::string(Orvane::Features::Load::FEATURES_DIR) + "/" + std::string(list), text, 0644);
}

void AccountsFixture::suspend(std::string_view user) {
    write(std::string(Orvane::AcctUtils::Files::SUSPENDED_DIR) + "/" + std::string(user), "suspended\n");
}

void AccountsFixture::set_mtime(std::string_view absolute, std::time_t when) {
    // The first entry is the access time and the second the modification time; both get the same
    // value. Later writes move it again, so call this last.
    timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, path(absolute).c_str(), times, 0);
}

// A false result can also mean that the ids couldn't be changed, or that fn threw. The child works
// on a copy of memory, so what fn changes there, including recorded test failures, doesn't reach
// the parent.
bool AccountsFixture::run_as(uid_t uid, gid_t gid, const std::function<bool()>& fn) {
    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        bool ok = false;
        // The uid goes last: once it is dropped, the process may no longer change its groups.
        // Leaving by _exit then skips the fixture's destructor, which would delete the tree under
        // the parent.
        if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0) {
            try {
                ok = fn();
            } catch (...) {
                ok = false;
            }
        }
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR just means waiting
    // again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace orvane_test

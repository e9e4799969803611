#include "Orvane/AccessIds/SetUids.hpp"

#include <grp.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "Orvane/AccessIds.hpp"
#include "Orvane/AccessIds/Utils.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/PwCache/Cache.hpp"
#include "Orvane/Sys/Id.hpp"
#include "Orvane/Syscall.hpp"

namespace Orvane::AccessIds::SetUids {
namespace {

std::string join(const std::vector<gid_t>& v) {
    std::string out;
    for (gid_t g : v) {
        if (!out.empty()) out += ' ';
        out += std::to_string(g);
    }
    return out;
}

// A failed identity call: fatal when the rights are partly gone already.
[[noreturn]] void failed(const Exception::Syscall::Failed& e) {
    if (::getuid() != 0) Debug::log_die("The identity change failed with the real user id " + std::to_string(::getuid()) +
                                        ": " + e.to_string_no_id());
    if (::geteuid() != 0)
        Debug::log_die("The identity change failed with the effective user id " + std::to_string(::geteuid()) + ": " +
                       e.to_string_no_id());
    throw e;
}

void verify_groups(const std::vector<gid_t>& want) {
    const int n = ::getgroups(0, nullptr);
    std::vector<gid_t> got(static_cast<std::size_t>(std::max(n, 0)));
    if (n > 0) ::getgroups(n, got.data());
    const std::set<gid_t> a(want.begin(), want.end()), b(got.begin(), got.end());
    if (a != b) Debug::log_die("The group list is “" + join(got) + "”, not “" + join(want) + "”.");
}

void verify_triple(const char* what, unsigned r, unsigned e, unsigned s, unsigned want) {
    if (r != want || e != want || s != want)
        Debug::log_die(std::string("The ") + what + " ids are " + std::to_string(r) + ", " + std::to_string(e) + " and " +
                       std::to_string(s) + ", not " + std::to_string(want) + ".");
}

}  // namespace

uid_t setuids(const std::string& user, const std::vector<Normalize::Group>& groups) {
    return setuids(Normalize::normalize_user_and_groups(user, groups));
}

uid_t setuids(const Normalize::Ids& ids) {
    if (ids.gids.empty()) Debug::log_die("No group id was given for the user id " + std::to_string(ids.uid) + ".");
    if (ids.uid == 0 || std::find(ids.gids.begin(), ids.gids.end(), gid_t{0}) != ids.gids.end())
        throw Exception::AccessIds::RootRefused({{"uid", ids.uid}, {"gid", ids.gid()}});
    // Also when the cache was filled without a lookup (Cache::replace).
    PwCache::Cache::pwmksafecache();

    const gid_t gid = ids.gids.front();
    std::vector<gid_t> further(ids.gids.begin() + 1, ids.gids.end());
    std::vector<gid_t> list{gid};
    list.insert(list.end(), further.begin(), further.end());
    try {
        Sys::Id::setgroups(list);
        Sys::Id::setresgid(gid, gid, gid);
    } catch (const Exception::Syscall::Failed& e) {
        failed(e);
    }

    // The desired group text: the gid, the further gids, the gid again (or
    // the gid twice).
    std::string desired = std::to_string(gid);
    for (gid_t g : further) desired += " " + std::to_string(g);
    desired += " " + std::to_string(gid);
    Utils::validate_var_set(Utils::EGID_NAME, desired, Utils::egid_text());
    Utils::validate_var_set(Utils::RGID_NAME, desired, Utils::rgid_text());
    gid_t rg = 0, eg = 0, sg = 0;
    ::getresgid(&rg, &eg, &sg);
    verify_triple("group", rg, eg, sg, gid);
    verify_groups(list);

    try {
        Sys::Id::setresuid(ids.uid, ids.uid, ids.uid);
    } catch (const Exception::Syscall::Failed& e) {
        failed(e);
    }
    Utils::validate_var_set(Utils::RUID_NAME, std::to_string(ids.uid), Utils::ruid_text());
    Utils::validate_var_set(Utils::EUID_NAME, std::to_string(ids.uid), Utils::euid_text());
    uid_t ru = 0, eu = 0, su = 0;
    ::getresuid(&ru, &eu, &su);
    verify_triple("user", ru, eu, su, ids.uid);
    return ids.uid;
}

}  // namespace Orvane::AccessIds::SetUids

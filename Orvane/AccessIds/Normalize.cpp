#include "Orvane/AccessIds/Normalize.hpp"

#include <fcntl.h>

#include <algorithm>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/PwCache/Find.hpp"
#include "Orvane/PwUtils.hpp"
#include "Orvane/Validate/Errors.hpp"

namespace Orvane::Exception::AccessIds {
std::string GroupNotFound::fields_phrase(Args& args) const {
    args.push_back(get("group"));
    return "The group “[_1]” does not exist.";
}
}  // namespace Orvane::Exception::AccessIds

namespace Orvane::AccessIds::Normalize {
namespace {

constexpr const char* GROUP_FILE = "/etc/group";

bool is_digits(const std::string& s) { return PwCache::is_uid_text(s); }

[[noreturn]] void no_entry(const std::string& user) { throw Validate::UserNotFound({{"user", user}}); }

gid_t primary_gid(uid_t uid, const std::string& user) {
    auto entry = PwCache::getpwuid_noshadow(uid);
    if (!entry) no_entry(user);
    return entry->gid;
}

}  // namespace

std::optional<gid_t> group_gid(const std::string& name) {
    if (!PwCache::Find::is_searchable(name)) return std::nullopt;
    FileUtils::Fd fd(::open(Paths::resolve(GROUP_FILE).c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    auto fields = PwCache::Find::field_with_value_in_pw_file(fd.get(), 0, name);
    if (fields.size() < 3 || !is_digits(fields[2])) return std::nullopt;
    return static_cast<gid_t>(std::stoul(fields[2]));
}

Ids normalize_user_and_groups(const std::string& user, const std::vector<Group>& groups) {
    for (const auto& g : groups)
        if (!g) throw Exception::Generic("A group given to change the identity is undefined.");
    if (user.empty()) throw Exception::Empty(Exception::Fields{{"name", "user"}});

    Ids ids;
    if (is_digits(user)) {
        ids.uid = static_cast<uid_t>(std::stoul(user));
        if (groups.size() == 1 && is_digits(*groups[0])) {
            ids.gids = {static_cast<gid_t>(std::stoul(*groups[0]))};
            return ids;
        }
    } else if (groups.empty()) {
        auto entry = PwCache::getpwnam_noshadow(user);
        if (!entry) no_entry(user);
        ids.uid = entry->uid;
        ids.gids = {entry->gid};
        return ids;
    } else {
        ids.uid = PwUtils::normalize_to_uid(user);
    }

    if (groups.empty()) {
        ids.gids = {primary_gid(ids.uid, user)};
        return ids;
    }
    for (const auto& g : groups) {
        if (is_digits(*g)) {
            ids.gids.push_back(static_cast<gid_t>(std::stoul(*g)));
        } else {
            auto gid = group_gid(*g);
            if (!gid) throw Exception::AccessIds::GroupNotFound({{"group", *g}});
            ids.gids.push_back(*gid);
        }
    }
    if (ids.gids.size() > 2) {
        std::vector<gid_t> uniq;
        for (gid_t g : ids.gids)
            if (std::find(uniq.begin(), uniq.end(), g) == uniq.end()) uniq.push_back(g);
        ids.gids = std::move(uniq);
    } else if (ids.gids.size() == 2 && ids.gids[0] == ids.gids[1]) {
        ids.gids.resize(1);
    }
    return ids;
}

std::pair<Code, Ids> normalize_code_user_groups(const std::vector<Arg>& args) {
    Code code;
    bool have_code = false;
    std::vector<std::string> rest;
    for (const auto& a : args) {
        if (const auto* c = std::get_if<Code>(&a); c && !have_code) {
            code = *c;
            have_code = true;
        } else if (const auto* s = std::get_if<std::string>(&a)) {
            rest.push_back(*s);
        }
    }
    if (!have_code) throw Exception::Generic("No code was given to run as another user.");
    if (rest.empty()) throw Exception::Empty(Exception::Fields{{"name", "user"}});
    std::vector<Group> groups(rest.begin() + 1, rest.end());
    return {code, normalize_user_and_groups(rest.front(), groups)};
}

}  // namespace Orvane::AccessIds::Normalize

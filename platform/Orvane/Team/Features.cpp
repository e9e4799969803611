/*
 * Supplies the team file times and the per-user feature lists to the AcctUtils code through hooks.
 * Nothing is cached here: each call looks at the disk. Names that cannot be a plain file name get
 * the same answer as absent files, so callers see 0 or nullopt and no exception for them. The
 * hooks take effect only once install() has been called.
 */
#include "platform/Orvane/Team/Features.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::Team::Features {
namespace {

bool plain(std::string_view n) { return Validate::FilesystemNodeName::is_valid(n) && n.front() != '.'; }

double mtime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    // Keeps fractions of a second, so two changes within one second can be told apart: 100 s and
    // 250000000 ns give 100.25.
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::string user_dir(std::string_view owner, std::string_view user) {
    return Paths::resolve(std::string(TEAM_DIR) + "/features/" + std::string(owner) + "/" + std::string(user));
}

}  // namespace

double get_mtime_team_config(std::string_view owner) {
    if (!plain(owner)) return 0;
    return mtime(Paths::resolve(std::string(TEAM_DIR) + "/" + std::string(owner)));
}

double get_max_team_feature_mtime(std::string_view owner, std::string_view user) {
    if (!plain(owner) || !plain(user)) return 0;
    std::string dir = user_dir(owner, user);
    double newest = 0;
    // A directory that cannot be opened leaves the result at 0.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.') continue;
            // A file removed since it was listed has the time 0 and leaves the maximum as it is.
            newest = std::max(newest, mtime(dir + "/" + e->d_name));
        }
        ::closedir(d);
    }
    return newest;
}

std::optional<std::map<std::string, std::string>> load_team_featurelist(std::string_view owner, std::string_view user,
                                                                        std::string_view list) {
    if (!plain(owner) || !plain(user) || !plain(list)) return std::nullopt;
    // Each line of a list is split into key and value at "=".
    return AcctUtils::Files::load_map(user_dir(owner, user) + "/" + std::string(list), "=");
}

void install() {
    // Only the three team hooks are filled in; the others keep the state a new Hooks object gives
    // them.
    AcctUtils::Hooks::Hooks h;
    h.get_mtime_team_config = [](const std::string& o) { return get_mtime_team_config(o); };
    h.get_max_team_feature_mtime = [](const std::string& o, const std::string& u) {
        return get_max_team_feature_mtime(o, u);
    };
    h.load_team_featurelist = [](const std::string& o, const std::string& u, const std::string& l) {
        return load_team_featurelist(o, u, l);
    };
    AcctUtils::Hooks::set(h);
}

}  // namespace Orvane::Team::Features

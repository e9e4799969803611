// Orvane::Team::Features (stand-in): the times and feature lists of a
// panel account's team that the features cache depends on.
//
// Files, under the installation root: the team configuration
// TEAM_DIR/<owner>, and a team user's own copies of feature lists in
// TEAM_DIR/features/<owner>/<team user>/<list>.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Team::Features {

inline constexpr const char* TEAM_DIR = "/var/orvane/team";

// Modification time of the owner's team configuration (0 when missing).
double get_mtime_team_config(std::string_view owner);
// Newest modification time of the team user's feature lists (0 when none).
double get_max_team_feature_mtime(std::string_view owner, std::string_view team_user);
// The team user's copy of a feature list; nullopt when there is none.
std::optional<std::map<std::string, std::string>> load_team_featurelist(std::string_view owner,
                                                                        std::string_view team_user,
                                                                        std::string_view list);

// Makes the features cache use these.
void install();

}  // namespace Orvane::Team::Features

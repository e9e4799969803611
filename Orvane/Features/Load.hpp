// Orvane::Features::Load: reading feature-list files.
//
// A feature list is a file of "feature=value" lines in the feature-list
// directory, named after the list. A list name must be a plain file name
// (not empty, not "." or "..", no '/', no NUL, no leading dot).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Features::Load {

using FeatureMap = std::map<std::string, std::string>;

inline constexpr const char* FEATURES_DIR = "/var/orvane/features";

// The list's file (under the installation root), or nullopt for a name that
// is not a plain file name. Never throws.
std::optional<std::string> featurelist_file(std::string_view list);

// True when the list's file exists.
bool is_feature_list(std::string_view list);

// The map of one list file; nullopt when it cannot be read (errno set).
std::optional<FeatureMap> load_feature_file(const std::string& path);

// The list's map. When the file exists but this user may not read it, the
// privileged helper reads it. An unknown or unreadable list gives an empty
// map; `quiet` suppresses the warning. Throws only for a bad list name.
FeatureMap load_featurelist(std::string_view list, bool quiet = false);

// As root, makes the list file 0644 first, then loads it.
FeatureMap load_and_fix_perms(std::string_view list);

}  // namespace Orvane::Features::Load

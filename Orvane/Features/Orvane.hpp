// Orvane::Features::Orvane: an account's feature settings added to its
// account data.
//
// The settings come from a chain of feature lists: the default list, the
// account's own list (FEATURELIST), then the add-on list (which only adds
// features) and the server's disabled list. The combined result is kept in a
// JSON cache file per combination of lists (and team), trusted while it is
// newer than every list it was made from, and in memory for the process.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::Features::Orvane {

inline constexpr const char* FEATURES_CACHE_DIR = "/var/orvane/features.cache";
inline constexpr const char* DEFAULT_LIST = "default";
inline constexpr const char* ADDON_LIST = "addon_features";
inline constexpr const char* DISABLED_LIST = "disabled";
// The logic of a list that only switches features on.
inline constexpr const char* ADDITIVE_LOGIC = "additive";
// Parts of the cache file name longer than this are replaced by their hash.
inline constexpr std::size_t MAX_NAME_PART = 64;

struct FeatureFile {
    std::string file;                     // the list's name
    std::optional<std::string> logic;     // ADDITIVE_LOGIC or none
    std::vector<std::string> skip_names;  // the entry is skipped when `file` is one of these
    double mtime = 0;                     // the list file's time (0 when missing)
};

struct CachePlan {
    std::vector<FeatureFile> files;
    std::string cache_file;  // full path under the root
    double maxmtime = 0;     // newest time of the lists (and team configuration)
};

// The file list of an account's feature list (default, own, add-on,
// disabled).
std::vector<FeatureFile> fetch_feature_file_list_from_featurelist(std::string_view featurelist);
// The same, remembered per feature list (and team user) for the process.
std::vector<FeatureFile> fetch_feature_file_list(std::string_view featurelist);

// Fills the lists' times and works out the cache file and the newest time.
// Every part of the file name is made safe (no '/', no leading dot, long
// parts hashed). Never throws.
CachePlan calculate_cache_file_name_and_maxmtime(std::vector<FeatureFile> files, double now);

// Applies the lists in order into both maps: an additive list sets only the
// features that are neither off nor empty; any other list sets every
// feature, the off value included, so a later list overrides an earlier one.
void populate(const std::vector<FeatureFile>& files, nlohmann::json& data, nlohmann::json& cache);

// Adds the feature keys of `featurelist` to `data` and returns the lists'
// newest time. As root a fresh result is written to the cache file
// (temporary file and rename, mode 0644, directory 0755); other users ask
// the privileged helper to rebuild it unless the account is suspended.
double augment_hashref_with_features(std::string_view featurelist, nlohmann::json& data,
                                     std::optional<double> now = std::nullopt);

// Works out the settings of `featurelist` afresh (for the team user of
// TEAM_USER and TEAM_OWNER, as above) and writes them to its cache file as
// the superuser's augment_hashref_with_features does. The privileged
// helper's side of the rebuild asked for by other users. Returns the cache
// file's path. Throws Exception::IO::DirectoryCreateError or
// IO::FileWriteError (path, error).
std::string rebuild_feature_cache(std::string_view featurelist, std::optional<double> now = std::nullopt);

// The current time, or the frozen one: a number freezes it, "reset" forgets
// it, "now" gives the current time without freezing.
double now(const nlohmann::json& value = nullptr);

// Forgets the memory caches.
void _clear_memory_cache();

}  // namespace Orvane::Features::Orvane

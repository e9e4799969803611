#include "Orvane/Features/Orvane.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <openssl/evp.h>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Features/Load.hpp"
#include "Orvane/Features/Utils.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Features::Orvane {
namespace {

namespace Hooks = ::Orvane::AcctUtils::Hooks;
using json = nlohmann::json;

constexpr const char* NAME_SEPARATOR = "_";

struct Team {
    std::string owner, user;
    bool any() const { return !user.empty(); }
};

Team team_from_env() {
    const char* u = std::getenv("TEAM_USER");
    const char* o = std::getenv("TEAM_OWNER");
    return {o ? o : "", u ? u : ""};
}

struct Memory {
    std::map<std::string, std::vector<FeatureFile>> file_lists;
    std::map<std::string, std::pair<double, json>> results;  // cache file -> (maxmtime, map)
    std::optional<double> frozen;
};

Memory& memory() {
    static Memory m;
    return m;
}

double hires_mtime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9;
}

std::string sha256_hex(std::string_view s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(s.data(), s.size(), md, &len, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out += hex[md[i] >> 4];
        out += hex[md[i] & 15];
    }
    return out;
}

// A name part that can stand in a file name.
std::string safe_part(std::string_view part) {
    std::string out;
    for (char c : part) out.push_back(c == '/' || c == '\0' ? '_' : c);
    while (!out.empty() && out.front() == '.') out.front() = '_';
    if (out.size() > MAX_NAME_PART || part.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        out = sha256_hex(part);
    return out;
}

// Writes `text` to `path` by a temporary file beside it and a rename.
bool write_atomically(const std::string& path, const std::string& text, mode_t mode) {
    std::string tmp = path + ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == EEXIST) {
        ::unlink(tmp.c_str());
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    std::size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return true;
    int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return false;
}

// Writes a cache map to its file: the directory made 0755 when missing, the
// file through write_atomically with mode 0644.
void write_cache_file(const std::string& path, const json& cache) {
    const std::string dir = ::Orvane::Paths::resolve(FEATURES_CACHE_DIR);
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw Exception::IO::DirectoryCreateError({{"path", dir}, {"error", errno}});
    if (!write_atomically(path, ::Orvane::JSON::Dump(cache), 0644))
        throw Exception::IO::FileWriteError({{"path", path}, {"error", errno}});
}

void copy_into(json& data, const json& cache) {
    if (!data.is_object()) data = json::object();
    for (auto& [k, v] : cache.items()) data[k] = v;
}

Load::FeatureMap load_list(const std::string& list, const Team& team) {
    if (team.any()) {
        try {
            if (auto m = Hooks::get().load_team_featurelist(team.owner, team.user, list)) return *m;
        } catch (const std::exception& e) {
            Debug::log_warn(std::string("Could not read the team’s feature list: ") + e.what());
        }
    }
    try {
        return Load::load_featurelist(list, true);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

double now(const json& value) {
    auto& m = memory();
    auto current = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    if (value.is_string() && value.get<std::string>() == "now") return current();
    if (value.is_string() && value.get<std::string>() == "reset") {
        m.frozen.reset();
        return current();
    }
    if (!value.is_null()) m.frozen = ::Orvane::Value::to_number(value);
    return m.frozen ? *m.frozen : current();
}

void _clear_memory_cache() {
    memory().file_lists.clear();
    memory().results.clear();
}

std::vector<FeatureFile> fetch_feature_file_list_from_featurelist(std::string_view featurelist) {
    std::vector<FeatureFile> files;
    files.push_back({DEFAULT_LIST, std::nullopt, {}, 0});
    if (!featurelist.empty())
        files.push_back({std::string(featurelist), std::nullopt, {DEFAULT_LIST, ADDON_LIST, DISABLED_LIST}, 0});
    files.push_back({ADDON_LIST, std::string(ADDITIVE_LOGIC), {}, 0});
    files.push_back({DISABLED_LIST, std::nullopt, {}, 0});
    return files;
}

std::vector<FeatureFile> fetch_feature_file_list(std::string_view featurelist) {
    Team team = team_from_env();
    std::string key = std::string(featurelist) + (team.any() ? "\n" + team.owner + "\n" + team.user : "");
    auto& lists = memory().file_lists;
    if (auto it = lists.find(key); it != lists.end()) return it->second;
    return lists[key] = fetch_feature_file_list_from_featurelist(featurelist);
}

CachePlan calculate_cache_file_name_and_maxmtime(std::vector<FeatureFile> files, double now_time) {
    CachePlan plan;
    std::string name;
    for (auto& f : files) {
        bool skipped = false;
        for (const auto& s : f.skip_names) skipped = skipped || s == f.file;
        if (skipped) continue;
        auto path = Load::featurelist_file(f.file);
        double t = path ? hires_mtime(*path) : -1;
        if (t < 0) continue;
        f.mtime = t;
        if (!name.empty()) name += NAME_SEPARATOR;
        name += safe_part(f.file);
        if (t < now_time && t > plan.maxmtime) plan.maxmtime = t;
    }
    Team team = team_from_env();
    if (team.any()) {
        double t = 0;
        try {
            t = Hooks::get().get_max_team_feature_mtime(team.owner, team.user);
        } catch (...) {
        }
        if (t < now_time && t > plan.maxmtime) plan.maxmtime = t;
        name += std::string(NAME_SEPARATOR) + NAME_SEPARATOR + safe_part(team.owner) + NAME_SEPARATOR +
                safe_part(team.user);
    }
    if (name.empty()) name = "none";
    plan.files = std::move(files);
    plan.cache_file = ::Orvane::Paths::resolve(std::string(FEATURES_CACHE_DIR) + "/" + name + ".json");
    return plan;
}

void populate(const std::vector<FeatureFile>& files, json& data, json& cache) {
    if (!data.is_object()) data = json::object();
    if (!cache.is_object()) cache = json::object();
    Team team = team_from_env();
    for (const auto& f : files) {
        bool skipped = false;
        for (const auto& s : f.skip_names) skipped = skipped || s == f.file;
        if (skipped) continue;
        bool additive = f.logic && *f.logic == ADDITIVE_LOGIC;
        for (const auto& [feature, value] : load_list(f.file, team)) {
            if (feature.empty()) continue;
            std::string key = Utils::_make_feature_key(feature);
            if (additive && (value.empty() || value == Utils::OFF_VALUE)) continue;
            data[key] = value;
            cache[key] = value;
        }
    }
}

double augment_hashref_with_features(std::string_view featurelist, json& data, std::optional<double> now_arg) {
    double now_time = now_arg ? *now_arg : now();
    CachePlan plan = calculate_cache_file_name_and_maxmtime(fetch_feature_file_list(featurelist), now_time);
    auto& results = memory().results;

    if (auto it = results.find(plan.cache_file); it != results.end() && it->second.first == plan.maxmtime) {
        copy_into(data, it->second.second);
        return plan.maxmtime;
    }

    Team team = team_from_env();
    double team_time = 0;
    if (team.any()) {
        try {
            team_time = Hooks::get().get_mtime_team_config(team.owner);
        } catch (...) {
        }
    }
    double cache_time = hires_mtime(plan.cache_file);
    if (cache_time > plan.maxmtime && cache_time < now_time && cache_time > team_time) {
        if (auto text = AcctUtils::Files::read_file(plan.cache_file)) {
            json cached = json::parse(*text, nullptr, false);
            if (cached.is_object()) {
                results[plan.cache_file] = {plan.maxmtime, cached};
                copy_into(data, cached);
                return plan.maxmtime;
            }
        }
    }

    json fresh = json::object();
    populate(plan.files, data, fresh);
    results[plan.cache_file] = {plan.maxmtime, fresh};

    if (::geteuid() == 0) {
        try {
            write_cache_file(plan.cache_file, fresh);
        } catch (const std::exception& e) {
            Debug::log_warn("Could not write the feature cache: " + Exception::get_string_no_id(e));
        }
    } else if (!::Orvane::Value::is_true(data.value("SUSPENDED", json()))) {
        try {
            Hooks::get().adminbin_call("Orvane", "Features", "REBUILD_FEATURE_CACHE",
                                       json::array({std::string(featurelist)}));
        } catch (const std::exception& e) {
            std::string who = team.any() ? team.user : ::Orvane::Value::to_text(data.value("USER", json("")));
            Debug::log_warn("Could not rebuild the feature cache for “" + who + "”: " + e.what());
        }
    }
    return plan.maxmtime;
}

std::string rebuild_feature_cache(std::string_view featurelist, std::optional<double> now_arg) {
    double now_time = now_arg ? *now_arg : now();
    CachePlan plan = calculate_cache_file_name_and_maxmtime(fetch_feature_file_list(featurelist), now_time);
    json data = json::object();
    json fresh = json::object();
    populate(plan.files, data, fresh);
    write_cache_file(plan.cache_file, fresh);
    memory().results[plan.cache_file] = {plan.maxmtime, fresh};
    return plan.cache_file;
}

}  // namespace Orvane::Features::Orvane

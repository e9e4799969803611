#include "platform/Orvane/Mailman/Manager.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Mailman.hpp"
#include "Orvane/Mailman/Filesys.hpp"
#include "Orvane/Mailman/NameUtils.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Wrap.hpp"

namespace Orvane::Mailman::StandIn {

namespace {

constexpr mode_t CACHE_DIR_MODE = 0700;
constexpr mode_t CACHE_FILE_MODE = 0600;

bool whole_number(const json& v, int& out) {
    if (v.is_number_integer()) {
        out = v.get<int>();
        return true;
    }
    if (!v.is_string()) return false;
    const std::string s = v.get<std::string>();
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return true;
}

// Nanoseconds of a file's modification, or nothing when it cannot be seen.
std::optional<long long> mtime_ns(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

void ensure_dir(const std::string& path) {
    if (::mkdir(path.c_str(), CACHE_DIR_MODE) != 0 && errno != EEXIST)
        throw Exception::IO::DirectoryCreateError({{"path", path}, {"error", errno}});
}

std::optional<json> fetch_config(const std::string& listid) {
    const std::string source = config_path(listid);
    const auto source_time = mtime_ns(source);
    if (!source_time) return std::nullopt;
    const std::string cache = cache_path(listid);
    if (!cache.empty()) {
        const auto cached_time = mtime_ns(cache);
        if (cached_time && *cached_time >= *source_time) {
            if (auto text = LoadFile::load_if_exists(cache)) {
                json data = json::parse(*text, nullptr, false);
                if (data.is_object()) return data;
            }
        }
    }
    json data;
    try {
        data = AdminBin::Call::call(std::string(Wrap::DEFAULT_NAMESPACE), Ops::ADMIN_MODULE, Ops::GET_CONFIG, {listid});
    } catch (const std::exception& e) {
        Debug::log_info("The configuration of the list “" + listid + "” cannot be read: " + Exception::get_string(e));
        return std::nullopt;
    }
    if (!data.is_object()) return std::nullopt;
    if (!cache.empty()) {
        try {
            const std::string dir = cache.substr(0, cache.rfind('/'));
            ensure_dir(dir.substr(0, dir.rfind('/')));
            ensure_dir(dir);
            FileUtils::Write::overwrite(cache, data.dump(), CACHE_FILE_MODE);
        } catch (const std::exception& e) {
            Debug::log_info("The configuration cache of “" + listid + "” cannot be written: " + Exception::get_string(e));
        }
    }
    return data;
}

int purge(const std::string& listid) {
    const std::string cache = cache_path(listid);
    if (cache.empty()) return 0;
    if (::unlink(cache.c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

Interface make_interface() {
    Interface i;
    for (const auto& [name, opt] : privacy_options()) i.opts_to_set_a_list_as_private[name] = opt.private_value;
    i.find_invalid_cfg_parameters = find_invalid;
    i.fetch_config = fetch_config;
    i.purge = purge;
    return i;
}

const bool registered = Registry::add({std::string(MODULE), {}, {}, make_interface()});

}  // namespace

const std::map<std::string, PrivacyOption>& privacy_options() {
    static const std::map<std::string, PrivacyOption> options = {
        {"advertised", {0, 1, {0, 1}}},
        {"archive_private", {1, 0, {0, 1}}},
        {"subscribe_policy", {3, 1, {0, 1, 2, 3}}},
    };
    return options;
}

std::map<std::string, std::string> find_invalid(const json& settings) {
    std::map<std::string, std::string> out;
    if (!settings.is_object()) return out;
    for (const auto& [name, value] : settings.items()) {
        const auto it = privacy_options().find(name);
        if (it == privacy_options().end()) {
            out[name] = "It is not a privacy option.";
            continue;
        }
        int v = 0;
        const auto& allowed = it->second.allowed;
        if (!whole_number(value, v) || std::find(allowed.begin(), allowed.end(), v) == allowed.end()) {
            std::string set;
            for (int a : allowed) set += (set.empty() ? "" : ", ") + std::to_string(a);
            out[name] = "Its value must be one of " + set + ".";
        }
    }
    return out;
}

std::string config_path(const std::string& listid) {
    if (!NameUtils::_parse_name(listid) || listid.find('/') != std::string::npos)
        throw Exception::InvalidParameter("“[_1]” is not a valid mailing list name.", {listid});
    return Paths::resolve(Filesys::get_list_dir(listid) + "/" + std::string(CONFIG_FILE));
}

std::string cache_path(const std::string& listid) {
    const std::string home = Email::Hooks::homedir();
    if (home.empty()) return "";
    return Paths::resolve(home + "/" + std::string(Filesys::CONFIGCACHE_DIR_REL_HOMEDIR) + "/" +
                          NameUtils::normalize_name(listid) + ".json");
}

}  // namespace Orvane::Mailman::StandIn

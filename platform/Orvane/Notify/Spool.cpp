#include "platform/Orvane/Notify/Spool.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Notify::Spool {
namespace {

constexpr mode_t DIR_MODE = 0700;
constexpr mode_t FILE_MODE = 0600;
constexpr std::string_view SUFFIX = ".json";

// "<nanoseconds, 20 digits>.<pid>.<random>.json": sorts by queueing time.
std::string new_file_name() {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%020lld", static_cast<long long>(ns));
    return std::string(stamp) + "." + std::to_string(::getpid()) + "." + FileUtils::Write::temporary_token() +
           std::string(SUFFIX);
}

nlohmann::json record(const Notification& n) {
    nlohmann::json args = nlohmann::json::object();
    for (const auto& [name, value] : n.constructor_args) args[name] = value;
    return {{"class", n.class_name},
            {"application", n.application},
            {"status", n.status},
            {"priority", n.priority},
            {"time", static_cast<long long>(::time(nullptr))},
            {"constructor_args", std::move(args)}};
}

const bool registered = Registry::add(
    {std::string(NOTIFY_MODULE), {}, {}, NotifyInterface{[](const Notification& n) { queue(n); }}});

}  // namespace

std::string spool_dir() { return Paths::resolve(SPOOL_DIR); }

std::string queue(const Notification& notification) {
    const std::string dir = spool_dir();
    Mkdir::ensure_directory_existence_and_mode(dir, DIR_MODE);
    const std::string path = dir + "/" + new_file_name();
    FileUtils::Write::write(path, JSON::canonical_dump(record(notification)), FILE_MODE);
    return path;
}

std::vector<nlohmann::json> read_all() {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(spool_dir().c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n.front() != '.' && n.size() > SUFFIX.size() && n.ends_with(SUFFIX)) names.emplace_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    std::vector<nlohmann::json> out;
    for (const auto& n : names) {
        try {
            auto text = LoadFile::load_if_exists(spool_dir() + "/" + n);
            if (text) out.push_back(JSON::Load(*text));
        } catch (const std::exception&) {
        }
    }
    return out;
}

}  // namespace Orvane::Notify::Spool

#include "Orvane/GlobalCache.hpp"

#include <fcntl.h>

#include <map>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/HiRes.hpp"
#include "Orvane/JSON/FailOK.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/StatCache.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::GlobalCache {

namespace {

constexpr const char* CACHED_COMMAND_MODULE = "Orvane::CachedCommand";

struct Entry {
    json data = json::object();
    double mtime = 0;
};

std::string& product_dir() {
    static std::string dir = "/var/orvane";
    return dir;
}

std::map<std::string, Entry, std::less<>>& caches() {
    static std::map<std::string, Entry, std::less<>> c;
    return c;
}

// The cache of `name`, read at the first question; nothing when it cannot be read.
const Entry* entry(std::string_view name) {
    auto& c = caches();
    if (auto it = c.find(name); it != c.end()) return &it->second;
    load_cache(name);
    auto it = c.find(name);
    return it == c.end() ? nullptr : &it->second;
}

// The true value of `key` in `section` of a cache newer than `than`.
const json* fresh_value(std::string_view name, std::string_view section, std::string_view key, double than) {
    const Entry* e = entry(name);
    if (!e || !(e->mtime > than)) return nullptr;
    auto s = e->data.find(section);
    if (s == e->data.end() || !s->is_object()) return nullptr;
    auto v = s->find(key);
    if (v == s->end() || !Value::is_true(*v)) return nullptr;
    return &*v;
}

std::string command_line(const std::string& program, const std::vector<std::string>& args) {
    std::string line = program;
    for (const auto& a : args) {
        line += COMMAND_SEPARATOR;
        line += a;
    }
    return line;
}

const CachedCommandInterface& cached_command() {
    return Registry::provided<CachedCommandInterface>(CACHED_COMMAND_MODULE);
}

}  // namespace

void load_cache(std::string_view name) {
    caches().erase(std::string(name));
    if (!Validate::FilesystemNodeName::is_valid(name)) return;
    const std::string path = Paths::resolve(product_dir()) + "/" + std::string(GLOBAL_CACHE_SUBDIR) + "/" +
                             std::string(name) + std::string(CACHE_FILE_ENDING);
    FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return;
    const auto st = HiRes::fstat(fd.get());
    json map = JSON::FailOK::LoadFile(fd.get(), path);
    Entry e;
    if (map.is_object() && st) {
        e.data = std::move(map);
        e.mtime = st->mtime;
    }
    caches().emplace(std::string(name), std::move(e));
}

std::optional<json> data(std::string_view cache_name, std::string_view key, double time) {
    if (const json* v = fresh_value(cache_name, "data", key, time)) return *v;
    return std::nullopt;
}

std::optional<std::string> loadfile(std::string_view cache_name, const std::string& path,
                                    std::optional<double> mtime) {
    if (!mtime) {
        const auto st = HiRes::stat(path);
        mtime = st ? st->mtime : 0;
    }
    if (const json* v = fresh_value(cache_name, "file", path, *mtime)) return Value::to_text(*v);
    return LoadFile::loadfile(path);
}

std::optional<std::string> cachedcommand(std::string_view cache_name, const std::string& program,
                                         const std::vector<std::string>& args) {
    const auto [mtime, ctime] = StatCache::cachedmtime_ctime(program);
    const double changed = static_cast<double>(std::max(mtime, ctime));
    if (const json* v = fresh_value(cache_name, "command", command_line(program, args), changed))
        return Value::to_text(*v);
    return cached_command().cachedcommand(program, args);
}

std::optional<std::string> cachedmcommand(std::string_view cache_name, double max_age, const std::string& program,
                                          const std::vector<std::string>& args) {
    if (max_age > 0) {
        if (const json* v = fresh_value(cache_name, "command", command_line(program, args), HiRes::time() - max_age))
            return Value::to_text(*v);
    }
    return cached_command().cachedmcommand(max_age, program, args);
}

double get_cache_mtime(std::string_view cache_name) {
    const Entry* e = entry(cache_name);
    return e ? e->mtime : 0;
}

void clearcache() { caches().clear(); }

std::string default_product_dir(std::optional<std::string> new_dir) {
    if (new_dir) {
        product_dir() = std::move(*new_dir);
        clearcache();
    }
    return product_dir();
}

}  // namespace Orvane::GlobalCache

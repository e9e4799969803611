#include "Orvane/StatCache.hpp"

#include <sys/stat.h>

#include <tuple>
#include <unordered_map>

#include "Orvane/ErrnoGuard.hpp"

namespace Orvane::StatCache {

bool USE_LSTAT = false;

namespace {

struct Times {
    time_t mtime;
    off_t size;
    time_t ctime;
};

std::unordered_map<std::string, Times>& cache() {
    static std::unordered_map<std::string, Times> c;
    return c;
}

Times lookup(const std::string& path) noexcept {
    try {
        auto& c = cache();
        if (auto it = c.find(path); it != c.end()) return it->second;
        ErrnoGuard keep;
        struct stat st {};
        Times t{0, 0, 0};
        if ((USE_LSTAT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) || ::stat(path.c_str(), &st) == 0)
            t = {st.st_mtime, st.st_size, st.st_ctime};
        c.emplace(path, t);
        return t;
    } catch (...) {
        return {0, 0, 0};
    }
}

}  // namespace

time_t cachedmtime(const std::string& path) noexcept { return lookup(path).mtime; }

std::pair<time_t, off_t> cachedmtime_size(const std::string& path) noexcept {
    const Times t = lookup(path);
    return {t.mtime, t.size};
}

std::pair<time_t, time_t> cachedmtime_ctime(const std::string& path) noexcept {
    const Times t = lookup(path);
    return {t.mtime, t.ctime};
}

int clearcache() noexcept {
    cache().clear();
    return 1;
}

void StatCache_init() noexcept {}

}  // namespace Orvane::StatCache

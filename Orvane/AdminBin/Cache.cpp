#include "Orvane/AdminBin/Cache.hpp"

#include <sys/stat.h>

#include <cctype>
#include <ctime>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Hash.hpp"

namespace Orvane::AdminBin::Cache {

int check_cache_item(std::time_t newest_check_time, const std::string& cache_file) {
    ErrnoGuard keep;
    if (newest_check_time <= 0) return 0;
    struct stat st {};
    if (::lstat(cache_file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    if (st.st_size == 0 || st.st_mtime == 0) return 0;
    if (st.st_mtime <= newest_check_time) return 0;
    // The fine clock: a file written just now can carry a time that the
    // coarse clock behind time() has not reached yet.
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || st.st_mtime > now.tv_sec) return 0;
    return 1;
}

std::string name_component(std::string_view text) {
    bool safe = !text.empty() && text.size() <= MAX_COMPONENT_LENGTH && text.front() != '.';
    for (char c : text) {
        if (!safe) break;
        safe = std::isalnum(static_cast<unsigned char>(c)) || std::string_view("._-@+=,").find(c) != std::string_view::npos;
    }
    if (safe) return std::string(text);
    return "%" + Hash::get_fastest_hash(text);
}

std::string cache_file_name(std::string_view module, std::string_view function, std::string_view first_arg) {
    return name_component(module) + NAME_SEPARATOR + name_component(function) + NAME_SEPARATOR +
           name_component(first_arg);
}

}  // namespace Orvane::AdminBin::Cache

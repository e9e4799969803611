#include "Orvane/Themes/Get.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <span>

#include "Orvane/App.hpp"
#include "Orvane/Config/Constants.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Themes::Get {

namespace {

bool contains(std::span<const std::string_view> list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_unsafe_name(std::string_view theme) {
    return theme.find("..") != std::string_view::npos || theme.find_first_of("/\n\r") != std::string_view::npos ||
           theme.find('\0') != std::string_view::npos;
}

}  // namespace

std::vector<std::string> get_list() {
    std::vector<std::string> list(std::begin(ORVANE_DISTRIBUTED_THEMES), std::end(ORVANE_DISTRIBUTED_THEMES));
    std::sort(list.begin(), list.end(), std::greater<>());
    return list;
}

bool is_distributed_theme(std::string_view theme) { return contains(ORVANE_DISTRIBUTED_THEMES, theme); }

bool theme_has_reached_eol(std::string_view theme) { return contains(EOL_THEMES, theme); }

int is_usable_theme(std::string_view theme) {
    if (theme.empty()) return 0;
    if (is_distributed_theme(theme)) return 1;
    if (is_unsafe_name(theme) || theme_has_reached_eol(theme)) return 0;
    return get_theme_entry_url(theme) ? 1 : 0;
}

std::optional<std::string> get_theme_entry_url(std::string_view theme, std::string_view appname) {
    if (theme.empty() || is_unsafe_name(theme)) return std::nullopt;
    std::string app = appname.empty() ? App::appname : std::string(appname);
    if (app.empty()) app = App::ORVANE_NAMES[1];
    const bool webmail = contains(App::WEBMAIL_NAMES, app);
    const std::string dir = Paths::resolve(webmail ? WEBMAIL_THEMES_DIR : ORVANE_THEMES_DIR);
    for (std::string_view ext : THEME_FILE_EXT_SORT_ORDER) {
        std::string relative = std::string(theme) + "/" + std::string(ENTRY_FILE_BASE) + std::string(ext);
        if (is_file(dir + "/" + relative)) return relative;
    }
    return std::nullopt;
}

std::string webmail_default_theme() {
    try {
        const auto& conf = Registry::provided<ConfInterface>("Orvane::Conf");
        if (conf.default_webmail_theme) {
            std::string theme = conf.default_webmail_theme();
            if (!theme.empty()) return theme;
        }
    } catch (const std::exception&) {
    }
    return orvane_default_theme();
}

std::string orvane_default_theme() { return Config::Constants::DEFAULT_ORVANE_THEME; }

}  // namespace Orvane::Themes::Get

/*
 * Keeps the current application name in one process-wide string and classifies it against the name
 * lists of App.hpp. set_appname stores a canonical name, and the is_ tests read appname anew on
 * each call, so every answer follows the latest set_appname.
 */
#include "Orvane/App.hpp"

#include <algorithm>

#include "Orvane/Exception.hpp"

namespace Orvane::App {

std::string appname;

namespace {

template <std::size_t N>
bool among(std::string_view name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

}  // namespace

bool is_orvane() { return among(appname, ORVANE_NAMES); }
bool is_webmail() { return among(appname, WEBMAIL_NAMES); }
bool is_tbm() { return among(appname, TBM_NAMES); }

std::string get_normalized_name() {
    if (is_orvane()) return std::string(ORVANE_NAMES[0]);
    if (is_tbm()) return std::string(TBM_NAMES[0]);
    if (is_webmail()) return std::string(WEBMAIL_NAMES[0]);
    throw Exception::Generic("The application name “[_1]” is not known.", {appname});
}

std::string get_context_display_name() {
    if (is_webmail()) return "Webmail";
    if (is_tbm()) return "TBManager";
    return "Orvane";
}

// The indexes pick the last name of each list, so the order in App.hpp matters: "tbmd" gives
// TBM_NAMES[2], "tbmanager".
std::string get_canonical_appname(std::string_view name) {
    if (among(name, ORVANE_NAMES)) return std::string(ORVANE_NAMES[1]);
    if (among(name, WEBMAIL_NAMES)) return std::string(WEBMAIL_NAMES[1]);
    if (among(name, TBM_NAMES)) return std::string(TBM_NAMES[2]);
    return std::string(name);
}

const std::string& set_appname(std::string_view name) {
    appname = get_canonical_appname(name);
    return appname;
}

}  // namespace Orvane::App

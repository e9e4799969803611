// Orvane::App: the application the running code belongs to.
//
// Three applications share this library: the panel ("ov" or "orvane"),
// webmail ("wm" or "webmail") and the server-administration product ("tbm",
// "tbmd" or "tbmanager"). Each has one canonical name, its longest: "orvane",
// "webmail" and "tbmanager". The page program sets the panel's canonical
// name at the start of every request.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::App {

// The accepted names of each application.
inline constexpr std::string_view ORVANE_NAMES[] = {"ov", "orvane"};
inline constexpr std::string_view WEBMAIL_NAMES[] = {"wm", "webmail"};
inline constexpr std::string_view TBM_NAMES[] = {"tbm", "tbmd", "tbmanager"};

// The current application name ("" until set).
extern std::string appname;

// True when appname is one of the panel's / webmail's / the administration
// product's names.
bool is_orvane();
bool is_webmail();
bool is_tbm();

// "ov", "tbm" or "wm", by the tests above in that order. Throws
// Orvane::Exception::Generic naming appname when none applies.
std::string get_normalized_name();

// The name shown to people: "Webmail", "TBManager", else "Orvane".
std::string get_context_display_name();

// The canonical name of any accepted name; any other value (empty
// included) is given back unchanged.
std::string get_canonical_appname(std::string_view name);

// Sets appname to the canonical name of `name`; returns it.
const std::string& set_appname(std::string_view name);

}  // namespace Orvane::App

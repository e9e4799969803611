// Orvane::PublicContact: how to reach the hosting provider, as a reseller or
// the superuser published it, for the login and recovery pages.
//
// The details are a map of the PARTS "name" and "url" (texts, "" when not
// set), kept as one JSON file per publishing user: BASEDIR/<user> under the
// installation root. A reseller without details shows the superuser's.
// sanitize_details makes a map safe to show: it fills in what is missing
// from the host name and lets only http, https and mailto links through
// (the installation's scheme test, "Orvane::PublicContact::Write").
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::PublicContact {

using json = nlohmann::json;

inline constexpr std::string_view BASEDIR = "/var/orvane/public_contact/";
inline constexpr std::array<std::string_view, 2> PARTS = {"name", "url"};
inline constexpr std::string_view SUPERUSER = "root";
// What a missing name or an unsafe link becomes: this, then the host name.
inline constexpr std::string_view HOST_URL_PREFIX = "https://";

inline constexpr std::string_view WRITE_MODULE = "Orvane::PublicContact::Write";
// What the writer component provides: whether a link's scheme may be shown.
struct WriteInterface {
    std::function<bool(std::string_view url)> _is_safe_url_scheme;
};

// The user's details, every part present; the superuser's when the user has
// none set (and is not the superuser). A file that cannot be read for lack
// of permission, or does not hold a JSON map, is logged and counts as no
// details. Throws Validate::InvalidNodeName / Exception::Empty for a user
// name that cannot name a file (before anything is read), and the other read
// errors (Exception::IO::FileOpenError, FileReadError).
json get(std::string_view user);

// The text of the user's file, "" when there is none. Throws as get.
std::string get_json_sr(std::string_view user);

// BASEDIR + user (a production path). Throws as get for a bad name.
std::string _get_user_path(std::string_view user);
std::string _BASEDIR();

struct SanitizeOptions {
    bool encode_for_html = false;
};

// Fills in and cleans `details` in place: an empty name becomes the url
// (else HOST_URL_PREFIX + host); a url without a scheme gets "mailto:" (an
// address) or "http://" in front; then an empty or unsafe url becomes
// HOST_URL_PREFIX + host. With encode_for_html both parts are HTML-encoded.
// Throws Exception::MissingParameter without details or without a host name,
// Exception::ModuleLoadError when the scheme test is missing.
void sanitize_details(json& details, std::string_view hostname, const SanitizeOptions& options = {});

}  // namespace Orvane::PublicContact

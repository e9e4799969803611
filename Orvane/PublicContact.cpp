#include "Orvane/PublicContact.hpp"

#include <cerrno>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::PublicContact {
namespace {

constexpr std::string_view MAILTO_PREFIX = "mailto:";
constexpr char ADDRESS_MARK = '@';
constexpr std::string_view HTTP_SCHEME = "http";
constexpr std::string_view HTTP_PREFIX = "http://";

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

// The file's text; "" when there is none, or (logged) when it may not be read.
std::string read_file(std::string_view user) {
    const std::string path = _get_user_path(user);
    try {
        return LoadFile::load_if_exists(Paths::resolve(path)).value_or("");
    } catch (const Exception::Error& e) {
        if (e.isa("IO::Error") && e.get("error") == EACCES) {
            Debug::log_warn("The public contact details of “" + std::string(user) + "” (“" + path +
                            "”) could not be read: " + std::strerror(EACCES));
            return "";
        }
        throw;
    }
}

json parts_of(std::string_view user, const std::string& text) {
    json details = json::object();
    if (!text.empty()) {
        try {
            json parsed = JSON::Load(text, _get_user_path(user));
            if (parsed.is_object())
                details = std::move(parsed);
            else
                Debug::log_warn("The public contact details of “" + std::string(user) + "” are not a map.");
        } catch (const std::exception& e) {
            Debug::log_warn("The public contact details of “" + std::string(user) +
                            "” cannot be read: " + Exception::get_string(e));
        }
    }
    json out = json::object();
    for (auto part : PARTS) {
        const std::string key(part);
        out[key] = details.contains(key) && !details[key].is_null() ? Value::to_text(details[key]) : "";
    }
    return out;
}

bool any_part_set(const json& d) {
    for (auto part : PARTS)
        if (!d[std::string(part)].get<std::string>().empty()) return true;
    return false;
}

}  // namespace

std::string _BASEDIR() { return std::string(BASEDIR); }

std::string _get_user_path(std::string_view user) {
    Validate::FilesystemNodeName::validate_or_die(user);
    return _BASEDIR() + std::string(user);
}

std::string get_json_sr(std::string_view user) { return read_file(user); }

json get(std::string_view user) {
    std::string name(user);
    json details = parts_of(name, read_file(name));
    if (!any_part_set(details) && name != SUPERUSER) details = parts_of(SUPERUSER, read_file(SUPERUSER));
    return details;
}

void sanitize_details(json& details, std::string_view hostname, const SanitizeOptions& options) {
    if (!details.is_object()) throw Exception::MissingParameter(Exception::Fields{{"name", "details"}});
    if (hostname.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "hostname"}});
    const std::string host_url = std::string(HOST_URL_PREFIX) + std::string(hostname);
    auto part = [&](const char* key) {
        return details.contains(key) && !details[key].is_null() ? Value::to_text(details[key]) : std::string();
    };
    std::string name = part("name"), url = part("url");
    if (name.empty()) name = url.empty() ? host_url : url;

    // A link without a scheme: an address gets "mailto:", anything else "http://".
    if (!url.empty()) {
        if (!starts_with_nocase(url, MAILTO_PREFIX) && url.find(ADDRESS_MARK, 1) != std::string::npos)
            url = std::string(MAILTO_PREFIX) + url;
        else if (!starts_with_nocase(url, MAILTO_PREFIX) && !starts_with_nocase(url, HTTP_SCHEME))
            url = std::string(HTTP_PREFIX) + url;
    }
    const auto& writer = Registry::provided<WriteInterface>(WRITE_MODULE);
    if (!writer._is_safe_url_scheme)
        throw Exception::ModuleLoadError({{"module", std::string(WRITE_MODULE)}, {"error", "No scheme test."}});
    if (url.empty() || !writer._is_safe_url_scheme(url)) url = host_url;

    if (options.encode_for_html) {
        name = Encoder::Tiny::safe_html_encode_str(name);
        url = Encoder::Tiny::safe_html_encode_str(url);
    }
    details["name"] = name;
    details["url"] = url;
}

}  // namespace Orvane::PublicContact

// Orvane::Email::MX (stand-in): the mail server's routing mode of each
// domain and its manual MX redirects.
//
// Two "domain: value" files under the installation root, world-readable
// (the mail server reads them), written only by the privileged MX helper,
// each change under the file's lock by a new file renamed into place:
//   ROUTING_MODES_FILE    domain: auto | local | secondary | remote
//   MANUAL_MX_FILE        domain: the host that takes the domain's mail
// Registers get_mxcheck_configuration as Orvane::Email::MX for the mail API.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Email::MX {

inline constexpr std::string_view ROUTING_MODES_FILE = "/var/orvane/mail_routing_modes";
inline constexpr std::string_view MANUAL_MX_FILE = "/var/orvane/manual_mx_redirects";

// Every line of a map file (resolved under the root); empty when missing.
std::map<std::string, std::string> read_map(std::string_view file);
// Changes a map file under its lock, then replaces it. Throws the
// transaction's exceptions; the file is then as it was.
void change_map(std::string_view file, const std::function<void(std::map<std::string, std::string>&)>& change);

// The domain's recorded routing mode, nothing when none is recorded.
std::optional<std::string> recorded_mode(const std::string& domain);
// Records a mode (one of the API's routing modes, kept in its canonical
// form). Throws Exception::InvalidParameter for any other text, and as
// change_map.
void record_mode(const std::string& domain, std::string_view mode);

// The domain's routing mode: the recorded one; else the account setting
// MXCHECK-<domain> when it holds a mode; else "auto". Never throws.
std::string get_mxcheck_configuration(const std::string& domain, const std::string& user, const nlohmann::json& ovdata);

}  // namespace Orvane::Email::MX

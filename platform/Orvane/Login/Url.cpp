#include "platform/Orvane/Login/Url.hpp"

#include <cstdlib>

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Login::Url {

namespace {
// A host name as a URL may carry it: letters, digits, dots and dashes.
bool plain_host(const std::string& host) {
    if (host.empty()) return false;
    for (char c : host)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
    return true;
}
}  // namespace

std::string generate_login_url(const std::string& service) {
    std::string port;
    if (service == SERVICE_PANEL) port = "2083";
    else if (service == SERVICE_WEBMAIL) port = "2096";
    else throw Exception::Error::raw<Exception::InvalidParameter>("Unknown login service: " + service);
    const auto& conf = Orvane::Config::LoadOvConf::loadovconf_not_copy();
    const std::string key = service + "_login_url";
    if (conf.is_object() && conf.contains(key) && Orvane::Value::is_true(conf[key]))
        return Orvane::Value::to_text(conf[key]);
    const char* env = std::getenv("SERVER_NAME");
    const std::string host = env != nullptr && plain_host(env) ? env : "localhost";
    return "https://" + host + ":" + port + "/";
}

namespace {
const bool registered = Orvane::Registry::add({"Orvane::Login::Url", {}, {}, Interface{&generate_login_url}});
}

}  // namespace Orvane::Login::Url

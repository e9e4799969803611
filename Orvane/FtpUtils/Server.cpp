#include "Orvane/FtpUtils/Server.hpp"

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::FtpUtils::Server {
namespace {

std::optional<std::string>& kept() {
    static std::optional<std::string> v;
    return v;
}

nlohmann::json supports(const std::string& type) {
    if (type == "proftpd") return {{"login_without_domain", 1}, {"quota", 0}, {"anonymous", 1}};
    if (type == "pure-ftpd") return {{"login_without_domain", 1}, {"quota", 1}, {"anonymous", 1}};
    return {{"login_without_domain", 0}, {"quota", 0}, {"anonymous", 0}};
}

}  // namespace

std::string determine_server_type() {
    auto& v = kept();
    if (!v) {
        std::string type;
        try {
            auto conf = AcctUtils::Hooks::get().loadovconf();
            if (conf.is_object() && conf.contains("ftpserver")) type = Value::to_text(conf["ftpserver"]);
        } catch (...) {
        }
        v = (type == "proftpd" || type == "pure-ftpd" || type == "disabled") ? type : DEFAULT_SERVER_TYPE;
    }
    return *v;
}

nlohmann::json ftp_daemon_info() {
    std::string type = determine_server_type();
    bool enabled = type != "disabled";
    return {{"name", enabled ? type : ""}, {"enabled", enabled ? 1 : 0}, {"supports", supports(type)}};
}

int using_pureftpd() { return determine_server_type() == "pure-ftpd" ? 1 : 0; }
int using_proftpd() { return determine_server_type() == "proftpd" ? 1 : 0; }

std::optional<int> _clear_cache() { return std::nullopt; }

}  // namespace Orvane::FtpUtils::Server

#include "platform/Orvane/DnsUtils/AskDnsAdmin.hpp"

#include <sys/stat.h>

#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::DnsUtils::AskDnsAdmin {

std::string askdnsadmin(std::string_view request, int, std::string_view zone) {
    if (request != "ZONEEXISTS") return "";
    if (!Validate::FilesystemNodeName::is_valid(zone) || zone.front() == '.') return "";
    struct stat st {};
    std::string file = Paths::resolve(std::string(ZONE_DIR) + "/" + std::string(zone) + ".db");
    return ::stat(file.c_str(), &st) == 0 ? "1" : "0";
}

void install() {
    AcctUtils::Hooks::Hooks h;
    h.dns_zone_exists = [](const std::string& zone) { return askdnsadmin("ZONEEXISTS", REMOTE_AND_LOCAL, zone) == "1"; };
    AcctUtils::Hooks::set(h);
}

}  // namespace Orvane::DnsUtils::AskDnsAdmin

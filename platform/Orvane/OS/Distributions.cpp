#include "platform/Orvane/OS/Distributions.hpp"

#include <map>
#include <string>

#include "Orvane/Registry.hpp"

namespace Orvane::OS::Distributions {
namespace {

using json = nlohmann::json;
using Table = std::map<std::string, json, std::less<>>;

// What every Linux answers.
Table linux_base() {
    return {
        {"arch", "x86_64"},
        {"is_systemd", true},
        {"service_manager", "systemd"},
        {"nobody", "nobody"},
        {"default_uid_min", 1000},
        {"default_gid_min", 1000},
        {"default_sys_uid_min", 100},
        {"default_sys_gid_min", 100},
        {"has_wheel_group", false},
        {"is_supported", false},
        {"is_experimental", false},
        {"binary_locations", json::object()},
        {"etc_shadow_perms", json::array({0, 0, 0600})},
        {"supports_syslogd", false},
        {"supports_inetd", false},
    };
}

Table debian_family(const std::string& pretty, const std::string& base) {
    Table t = linux_base();
    Table more = {
        {"base_distro", base},
        {"pretty_distro", pretty},
        {"display_name", pretty},
        {"display_name_lite", base},
        {"is_apt_based", true},
        {"is_rpm_based", false},
        {"is_yum_based", false},
        {"package_manager", "apt"},
        {"package_manager_module", "Apt"},
        {"nogroup", "nogroup"},
        {"pam_file_controlling_crypt_algo", "common-password"},
        {"maillog_path", "/var/log/mail.log"},
        {"sudoers", "sudo"},
        {"ssh_service_name", "ssh"},
        {"syslog_service_name", "rsyslog"},
        {"cron_bin_path", "/usr/sbin/cron"},
        {"user_crontab_dir", "/var/spool/cron/crontabs"},
        {"etc_shadow_groups", json::array({"shadow"})},
        {"binary_locations", {{"lsof", "/usr/bin"}, {"named-checkzone", "/usr/bin"}, {"exim", "/usr/sbin"}}},
        {"is_supported", true},
    };
    for (auto& [k, v] : more) t[k] = v;
    return t;
}

Table rhel_family(const std::string& pretty) {
    Table t = linux_base();
    Table more = {
        {"base_distro", "rhel"},
        {"pretty_distro", pretty},
        {"display_name", pretty},
        {"display_name_lite", "rhel"},
        {"is_apt_based", false},
        {"is_rpm_based", true},
        {"is_yum_based", true},
        {"package_manager", "dnf"},
        {"package_manager_module", "Yum"},
        {"nogroup", "nobody"},
        {"pam_file_controlling_crypt_algo", "system-auth"},
        {"maillog_path", "/var/log/maillog"},
        {"sudoers", "wheel"},
        {"has_wheel_group", true},
        {"ssh_service_name", "sshd"},
        {"syslog_service_name", "rsyslog"},
        {"cron_bin_path", "/usr/sbin/crond"},
        {"user_crontab_dir", "/var/spool/cron"},
        {"etc_shadow_groups", json::array({"root"})},
        {"binary_locations", {{"lsof", "/usr/sbin"}, {"named-checkzone", "/usr/sbin"}, {"exim", "/usr/sbin"}}},
        {"is_supported", true},
    };
    for (auto& [k, v] : more) t[k] = v;
    return t;
}

// The classes, registered at start; their tables are made at first use.
constexpr std::string_view CLASS_NAMES[] = {"Orvane::OS::Linux", "Orvane::OS::Debian12", "Orvane::OS::Ubuntu22",
                                            "Orvane::OS::Ubuntu24", "Orvane::OS::Almalinux9"};

const std::map<std::string, Table, std::less<>>& classes() {
    static const std::map<std::string, Table, std::less<>> all = [] {
        std::map<std::string, Table, std::less<>> m;
        m["Orvane::OS::Linux"] = linux_base();
        m["Orvane::OS::Linux"]["base_distro"] = "linux";
        m["Orvane::OS::Linux"]["pretty_distro"] = "Linux";
        m["Orvane::OS::Linux"]["display_name"] = "Linux";
        m["Orvane::OS::Linux"]["pam_file_controlling_crypt_algo"] = "system-auth";
        m["Orvane::OS::Debian12"] = debian_family("Debian", "debian");
        m["Orvane::OS::Ubuntu22"] = debian_family("Ubuntu", "ubuntu");
        m["Orvane::OS::Ubuntu24"] = debian_family("Ubuntu", "ubuntu");
        m["Orvane::OS::Almalinux9"] = rhel_family("AlmaLinux");
        return m;
    }();
    return all;
}

const bool registered = [] {
    for (std::string_view name : CLASS_NAMES) {
        const std::string cls(name);
        Registry::add({cls, {}, {}, DistributionInterface{[cls](const Identity& id, std::string_view property) {
                           return answer(cls, id, property);
                       }}});
    }
    json supported = {
        {"debian", {{"pretty_distro", "Debian"}, {"majors", {12}}}},
        {"ubuntu", {{"pretty_distro", "Ubuntu"}, {"majors", {22, 24}}}},
        {"almalinux", {{"pretty_distro", "AlmaLinux"}, {"majors", {9}}}},
    };
    Registry::add({std::string(ALL_MODULE), {}, {}, AllInterface{supported}});
    return true;
}();

}  // namespace

std::optional<nlohmann::json> answer(std::string_view class_name, const Identity& identity,
                                     std::string_view property) {
    auto c = classes().find(class_name);
    if (c == classes().end()) return std::nullopt;
    if (property == "display_name") {
        auto it = c->second.find("display_name");
        return it->second.get<std::string>() + " " + identity.major + (identity.minor == "0" ? "" : "." + identity.minor);
    }
    auto it = c->second.find(property);
    if (it == c->second.end()) return std::nullopt;
    return it->second;
}

}  // namespace Orvane::OS::Distributions

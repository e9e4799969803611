/*
 * Answers property questions about the operating system through one distribution object that is
 * built at the first need and kept for the process. object() takes the identity from Detect, picks
 * the class for it and falls back to the general one. get() checks the property name, then hands
 * identity and name to that class, and the named accessors and list_contains_value go through
 * get(). lookup_pretty_distro stands apart, since it reads the table of distributions and never
 * builds the object. The clearing functions drop the object, so the next question detects again.
 */
#include "Orvane/OS.hpp"

#include <algorithm>
#include <cctype>
#include <memory>

#include "Orvane/Exception.hpp"
#include "Orvane/LoadModule.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::OS {
namespace {

// The pointer refers to the interface that the registry handed out, not to a copy, so that
// interface must outlive this object. class_name is the name that really loaded, which may be the
// fallback, and get() puts it in its error text.
struct Object {
    Identity identity;
    const DistributionInterface* distribution = nullptr;
    std::string class_name;
};

std::unique_ptr<Object>& object_slot() {
    static std::unique_ptr<Object> o;
    return o;
}

// Turns every failure into null, including a registered class whose answer function is not set, so
// that object() can go on to the fallback instead of stopping at the first exception.
const DistributionInterface* load_class(const std::string& name) {
    try {
        const auto& d = Registry::provided<DistributionInterface>(name);
        return d.answer ? &d : nullptr;
    } catch (...) {
        return nullptr;
    }
}

// The slot is filled only at the very end. When detection or class loading throws, it stays empty
// and the next call starts over.
Object& object() {
    auto& slot = object_slot();
    if (slot) return *slot;
    auto o = std::make_unique<Object>();
    o->identity = Detect::get_os_info(Detect::CONFIRMATION);
    // A cache link may carry an empty first field, because Detect's check() does not insist on
    // that one, so the kernel name is filled in here.
    if (o->identity.os.empty()) o->identity.os = std::string(Detect::KERNEL_NAME);
    std::string distro = o->identity.distro;
    // Guarded because an empty string has no first character to change. The cast to unsigned char
    // keeps std::toupper defined for bytes above 127.
    if (!distro.empty()) distro[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(distro[0])));
    // Only the major number enters the name: distro "ubuntu" with major "22" and minor "04" gives
    // "Orvane::OS::Ubuntu22".
    std::string name = std::string(CLASS_PREFIX) + distro + o->identity.major;
    // A name that is_valid_module_name rejects is not looked up and goes straight to the fallback.
    o->distribution = LoadModule::is_valid_module_name(name) ? load_class(name) : nullptr;
    if (!o->distribution) {
        name = std::string(FALLBACK_CLASS);
        o->distribution = load_class(name);
    }
    if (!o->distribution)
        throw Exception::ModuleLoadError({{"module", name}, {"error", "No distribution class is installed."}});
    o->class_name = name;
    slot = std::move(o);
    return *slot;
}

}  // namespace

// get() searches this list by bisection, so it must stay in byte order: upper case before lower
// case, and "_" before lower-case letters. That is why "package_MySQL_Shell" precedes
// "package_crond", and "package_repositories" precedes "packages_arch". A name put in the wrong
// place may be reported as not existing.
const std::vector<std::string>& supported_methods() {
    static const std::vector<std::string> names = {
        "CAB_path",
        "arch",
        "at_eol",
        "base_distro",
        "bin_grub_mkconfig",
        "binary_locations",
        "binary_sync_source",
        "can_be_elevated",
        "can_become_cloudlinux",
        "can_clean_plugins_repo",
        "can_elevate_to",
        "check_kernel_version_method",
        "check_ntpd_pid_method",
        "check_reboot_method",
        "cron_bin_path",
        "crypto_policy_needs_sha1",
        "crypto_policy_os_provides_sha1_module",
        "db_additional_conf_files",
        "db_disable_auth_socket",
        "db_mariadb_default_conf_file",
        "db_mariadb_start_file",
        "db_needs_preseed",
        "db_package_manager_key_params",
        "default_gid_min",
        "default_sys_gid_min",
        "default_sys_uid_min",
        "default_uid_min",
        "display_name",
        "display_name_lite",
        "dns_named_basedir",
        "dns_named_conf",
        "dns_named_log",
        "dns_supported",
        "eol_advice",
        "etc_shadow_groups",
        "etc_shadow_perms",
        "experimental_url",
        "firewall",
        "firewall_module",
        "has_cloudlinux_enhanced_quotas",
        "has_quota_support_for_xfs",
        "has_tcp_wrappers",
        "has_wheel_group",
        "iptables_ipv4_savefile",
        "iptables_ipv6_savefile",
        "is_apt_based",
        "is_cloudlinux",
        "is_experimental",
        "is_rpm_based",
        "is_supported",
        "is_systemd",
        "is_yum_based",
        "jetbackup_repo_pkg",
        "kernel_package_pattern",
        "kernel_supports_fs_protected_regular",
        "known_mariadb_deps",
        "lsof_needs_prlimit",
        "maillog_path",
        "mariadb_default_version",
        "mariadb_incompatible_packages",
        "mariadb_minimum_supported_version",
        "mariadb_packages",
        "mariadb_repo_template",
        "mariadb_versions_use_repo_template",
        "minor_distro_expected",
        "mysql_community_packages",
        "mysql_dependencies",
        "mysql_incompatible",
        "mysql_repo_template",
        "mysql_versions_use_repo_template",
        "nat_server_buffer_connections",
        "networking",
        "nftables_config_file",
        "nobody",
        "nogroup",
        "openssl_escapes_subjects",
        "openssl_minimum_supported_version",
        "outdated_processes_check",
        "outdated_services_check",
        "package_ImageMagick_Devel",
        "package_MySQL_Shell",
        "package_crond",
        "package_descriptions",
        "package_manager",
        "package_manager_module",
        "package_release_distro_tag",
        "package_repositories",
        "packages_arch",
        "packages_required",
        "packages_supplemental",
        "packages_supplemental_epel",
        "pam_file_controlling_crypt_algo",
        "php_els_is_part_of_the_base_os",
        "plugins_repo_url",
        "postgresql_initdb_commands",
        "postgresql_minimum_supported_version",
        "postgresql_packages",
        "postgresql_service_aliases",
        "prelink_config_path",
        "pretty_distro",
        "program_to_apply_kernel_args",
        "quota_packages_conditional",
        "release_codename",
        "repo_dir",
        "repo_suffix",
        "retry_rpm_cmd_no_tty_hack",
        "rpm_versions_system",
        "rsync_old_args",
        "rsyslog_triggered_by_socket",
        "scripting_runtime_package",
        "security_service",
        "service_manager",
        "setup_tz_method",
        "ssh_service_name",
        "ssh_supported_algorithms",
        "stock_kernel_version_regex",
        "sudoers",
        "support_needs_minor_at_least_at",
        "supports_3rdparty_wpt",
        "supports_admin_edition",
        "supports_backup_addon",
        "supports_cloud_edition",
        "supports_database_tools_addon",
        "supports_developer_edition",
        "supports_dns_cluster_addon",
        "supports_file_manager_addon",
        "supports_hostaccess",
        "supports_imunify_360",
        "supports_imunify_av",
        "supports_imunify_av_plus",
        "supports_inetd",
        "supports_kernelcare",
        "supports_kernelcare_free",
        "supports_letsencrypt_v2",
        "supports_mail_delivery_addon",
        "supports_malware_scanner_addon",
        "supports_migration_addon",
        "supports_monitoring_addon",
        "supports_or_can_become_cloudlinux",
        "supports_orvane_analytics",
        "supports_phpels",
        "supports_plugins_repo",
        "supports_postgresql",
        "supports_reseller_edition",
        "supports_security_addon",
        "supports_site_builder_addon",
        "supports_solo_edition",
        "supports_ssl_provider_addon",
        "supports_syslogd",
        "supports_team_edition",
        "supports_web_accelerator_addon",
        "sysconfig_network",
        "syslog_service_name",
        "system_exclude_rules",
        "systemd_service_name_map",
        "tuxcare_els_php_install_url",
        "unsupported_db_versions",
        "user_crontab_dir",
        "var_named_permissions",
        "who_wins_if_soft_gt_hard"
    };
    return names;
}

// The reference points into the kept object and ends with it, so it must not be held across
// clear_cache or flush_disk_caches. The string accessors below return copies, which have no such
// limit.
const Identity& identity() { return object().identity; }
std::string distro() { return identity().distro; }
std::string major() { return identity().major; }
std::string minor() { return identity().minor; }
std::string build() { return identity().build; }

// An unknown name is refused before object() is called, so a misspelt property fails the same way
// on every system and does not start detection.
json get(std::string_view property) {
    const auto& names = supported_methods();
    if (!std::binary_search(names.begin(), names.end(), property, std::less<>()))
        throw Exception::Generic("The operating-system property “[_1]” does not exist.", {std::string(property)});
    Object& o = object();
    auto answer = o.distribution->answer(o.identity, property);
    // Only an empty optional means that the class has no answer. A JSON null inside the optional
    // is an answer and is returned.
    if (!answer)
        throw Exception::Generic("The operating-system class “[_1]” cannot answer the property “[_2]”.",
                                 {o.class_name, std::string(property)});
    return *answer;
}

// The conversion throws nlohmann's type_error when the class answers with something other than a
// string.
std::string pam_file_controlling_crypt_algo() { return get("pam_file_controlling_crypt_algo").get<std::string>(); }
json binary_locations() { return get("binary_locations"); }
std::string base_distro() { return get("base_distro").get<std::string>(); }

bool list_contains_value(std::string_view property, const json& value) {
    const json list = get(property);
    if (!list.is_array())
        throw Exception::Generic("The operating-system property “[_1]” is not a list.", {std::string(property)});
    // JSON equality decides: the number 8 matches 8.0 but not the text "8".
    return std::find(list.begin(), list.end(), value) != list.end();
}

void assert_unreachable_on_ubuntu() {
    // Asks the class for its base instead of comparing the identity's distro, so a derived
    // distribution whose class answers "ubuntu" is caught too.
    if (base_distro() == "ubuntu")
        throw Exception::Generic("This code must not run on Ubuntu.");
}

// Works for a distribution other than the running one. A missing table, an entry that is not an
// object and a name that is not a string all give nothing, so callers need no handler.
std::optional<std::string> lookup_pretty_distro(std::string_view distro) {
    try {
        const auto& all = Registry::provided<AllInterface>(ALL_MODULE);
        auto it = all.supported_distros.find(std::string(distro));
        if (it == all.supported_distros.end() || !it->is_object()) return std::nullopt;
        auto pretty = it->find("pretty_distro");
        if (pretty == it->end() || !pretty->is_string()) return std::nullopt;
        return pretty->get<std::string>();
    } catch (...) {
        return std::nullopt;
    }
}

void clear_cache() {
    if (!LoadModule::module_is_loaded(TEST_POLICY_MODULE))
        throw Exception::Generic("The operating-system cache can only be cleared in tests.");
    // The links on disk stay, so the next question may get the same identity back from the cache
    // link.
    object_slot().reset();
}

void clear_cache_after_cloudlinux_update() { flush_disk_caches(); }

// Both copies have to go: with the object alone dropped, object() could read the old identity from
// the link again.
void flush_disk_caches() {
    object_slot().reset();
    Detect::remove_links();
}

}  // namespace Orvane::OS

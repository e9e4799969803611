#include "Orvane/Mailman/Filesys.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Dir.hpp"
#include "Orvane/Mailman/NameUtils.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Mailman::Filesys {

namespace {

constexpr std::string_view LISTS = "/lists";
constexpr std::string_view SUSPENDED = "/suspended.lists";
constexpr std::string_view ARCHIVES = "/archives/private";
constexpr std::string_view PUBLIC_ARCHIVES = "/archives/public";

std::string under_root(std::string_view rel) { return std::string(ConfigFiles::MAILMAN_ROOT) + std::string(rel); }

std::string list_dir_in(const std::string& dir, std::string_view name) {
    const std::string n = NameUtils::normalize_name(name);
    if (n.empty() || n == "." || n == "..")
        throw Exception::InvalidParameter("“[_1]” is not a valid mailing list name.", {std::string(name)});
    return dir + "/" + n;
}

bool refused(std::string_view part) { return part.find('/') != part.npos || part.front() == '.'; }

int is_dir(const std::string& production_path) {
    struct stat st {};
    return ::stat(Paths::resolve(production_path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

ListIds ids_in(const std::string& dir, const std::vector<std::string>& domains) {
    ListIds out;
    try {
        const auto nodes = FileUtils::Dir::get_directory_nodes_if_exists(Paths::resolve(dir));
        out.status = 1;
        if (!nodes) return out;
        for (const auto& n : *nodes) {
            const auto sep = n.rfind(NameUtils::SEPARATOR);
            if (sep == std::string::npos) continue;
            const std::string domain = n.substr(sep + 1);
            if (std::find(domains.begin(), domains.end(), domain) != domains.end()) out.ids.push_back(n);
        }
    } catch (const Exception::Error& e) {
        out.status = 0;
        out.ids.clear();
        const auto& err = e.get("error");
        out.error = err.is_number() ? std::strerror(err.get<int>()) : Exception::get_string(e);
    }
    return out;
}

}  // namespace

std::string MAILMAN_DIR() { return ConfigFiles::MAILMAN_ROOT; }
std::string MAILING_LISTS_DIR() { return under_root(LISTS); }
std::string SUSPENDED_LISTS_DIR() { return under_root(SUSPENDED); }
std::string MAILMAN_ARCHIVE_DIR() { return under_root(ARCHIVES); }
std::string MAILMAN_ARCHIVE_PUBLIC_DIR() { return under_root(PUBLIC_ARCHIVES); }

std::string get_list_dir(std::string_view name) { return list_dir_in(MAILING_LISTS_DIR(), name); }
std::string get_suspended_list_dir(std::string_view name) { return list_dir_in(SUSPENDED_LISTS_DIR(), name); }

std::optional<int> does_list_exist(std::string_view local_part, std::string_view domain) {
    if (local_part.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "list"}});
    if (domain.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "domain"}});
    if (refused(local_part) || refused(domain)) return std::nullopt;
    return is_dir(get_list_dir(NameUtils::make_name(local_part, domain)));
}

std::optional<int> does_full_list_exist(std::string_view name) {
    if (name.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "list"}});
    if (refused(name)) return std::nullopt;
    return is_dir(get_list_dir(name));
}

std::optional<int> does_full_suspended_list_exist(std::string_view name) {
    if (name.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "list"}});
    if (refused(name)) return std::nullopt;
    return is_dir(get_suspended_list_dir(name));
}

ListIds get_list_ids_for_domains(const std::vector<std::string>& domains) {
    return ids_in(MAILING_LISTS_DIR(), domains);
}
ListIds get_suspended_list_ids_for_domains(const std::vector<std::string>& domains) {
    return ids_in(SUSPENDED_LISTS_DIR(), domains);
}

}  // namespace Orvane::Mailman::Filesys

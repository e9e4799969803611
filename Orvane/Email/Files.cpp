/*
 * Builds the paths of a domain's mail configuration files, all through config_dir, so the check of
 * the domain happens in one place. The _under forms resolve the home first and then use the plain
 * forms.
 */
#include "Orvane/Email/Files.hpp"

#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::Email::Files {

std::string config_dir(std::string_view home, std::string_view domain) {
    // Closing slashes are dropped, so /home/bob and /home/bob// give the same path.
    std::string dir(home);
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    dir += '/';
    dir += CONFIG_DIR;
    // The empty domain has to return before the check, which would refuse it.
    if (domain.empty()) return dir;
    Validate::FilesystemNodeName::validate_or_die(domain);
    dir += '/';
    dir += domain;
    return dir;
}

namespace {
std::string file_in(std::string_view home, std::string_view domain, std::string_view name) {
    return config_dir(home, domain) + "/" + std::string(name);
}
}  // namespace

std::string passwd_file(std::string_view home, std::string_view domain) { return file_in(home, domain, PASSWD_FILE); }
std::string shadow_file(std::string_view home, std::string_view domain) { return file_in(home, domain, SHADOW_FILE); }
std::string quota_file(std::string_view home, std::string_view domain) { return file_in(home, domain, QUOTA_FILE); }

std::string config_dir_under(std::string_view home, std::string_view domain) {
    // Only the home is resolved; the checked domain is joined to the result.
    return config_dir(Paths::resolve(home), domain);
}
std::string passwd_file_under(std::string_view home, std::string_view domain) {
    return passwd_file(Paths::resolve(home), domain);
}
std::string shadow_file_under(std::string_view home, std::string_view domain) {
    return shadow_file(Paths::resolve(home), domain);
}
std::string quota_file_under(std::string_view home, std::string_view domain) {
    return quota_file(Paths::resolve(home), domain);
}

}  // namespace Orvane::Email::Files

/*
 * Tells mail users from account users and turns a user into a contact directory. get_dot_orvane
 * chains two steps: get_dir builds the path as text, then ensure_dot_orvane appends the private
 * subdirectory and creates it. Whether the user is a mail user comes in as a flag; get_dir does
 * not work it out. TEAM_USER is read from the environment on each call, so the same arguments can
 * give another result once it changes.
 */
#include "Orvane/CustInfo/Util.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "Orvane/CustInfo/Model.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::CustInfo::Util {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool is_webmail_app(std::string_view appname) { return appname == Model::WEBMAIL_APP || appname == "wm"; }

[[noreturn]] void invalid_user(std::string_view user) {
    throw InvalidUser("The user “[_1]” is not valid.", {std::string(user)}, {{"user", std::string(user)}});
}

bool node_name(std::string_view n) { return Validate::FilesystemNodeName::is_valid(n); }

std::string dir_for_just_webmail(std::string_view homedir, std::string_view username) {
    const auto at = username.find('@');
    if (at == std::string_view::npos) invalid_user(username);
    const std::string_view local = username.substr(0, at), domain = username.substr(at + 1);
    if (!node_name(local) || !node_name(domain)) invalid_user(username);
    return std::string(homedir) + "/" + std::string(WEBMAIL_DIR) + "/" + std::string(domain) + "/" +
           std::string(local);
}

}  // namespace

bool is_user_virtual(std::string_view appname, std::string_view account, std::string_view username) {
    if (username.empty()) username = account;
    const std::string team_user = env("TEAM_USER");
    // A team login also holds an at-sign, so it is ruled out before the test below would take it
    // for a mail user.
    if (!team_user.empty() && !is_webmail_app(appname) && username == team_user + "@" + env("TEAM_LOGIN_DOMAIN"))
        return false;
    const auto at = username.find('@');
    // Exactly one at-sign makes a mail user under any application; a@b@c falls through to the
    // application test.
    if (at != std::string_view::npos && username.find('@', at + 1) == std::string_view::npos) return true;
    if (appname.empty() || !is_webmail_app(appname)) return false;
    return username != account;
}

std::string get_dir(std::string_view homedir, bool is_virtual, std::string_view username) {
    if (is_virtual) return dir_for_just_webmail(homedir, username);
    const std::string team_user = env("TEAM_USER");
    if (!team_user.empty()) {
        if (!node_name(team_user)) invalid_user(team_user);
        return std::string(homedir) + std::string(TEAM_DIR_SEPARATOR) + team_user;
    }
    return std::string(homedir);
}

std::string ensure_dot_orvane(std::string_view dir) {
    const std::string path = std::string(dir) + std::string(DOT_ORVANE);
    // The directory is made at the resolved path, but the unresolved path is returned.
    Mkdir::ensure_directory_existence_and_mode(Paths::resolve(path), DOT_ORVANE_MODE);
    return path;
}

std::string get_dot_orvane(std::string_view homedir, bool is_virtual, std::string_view username) {
    return ensure_dot_orvane(get_dir(homedir, is_virtual, username));
}

}  // namespace Orvane::CustInfo::Util

#include "platform/Orvane/Invite/Helpers.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "Orvane/AcctUtils/DomainOwner/Tiny.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Notify.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/VirtualUsername.hpp"
#include "platform/Orvane/Invite/Storage.hpp"

namespace Orvane::Invite::Helpers {

namespace {

using json = nlohmann::json;

std::string token() {
    static constexpr std::string_view CHARS = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out;
    unsigned char buf[64];
    while (out.size() < 16) {
        const ssize_t n = getrandom(buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw std::runtime_error("no random source");
        for (ssize_t i = 0; i < n && out.size() < 16; ++i)
            if (buf[i] < 248) out += CHARS[buf[i] % CHARS.size()];
    }
    return out;
}

// The peer's account must own the domain (or be the team owner).
std::string checked_owner(const Orvane::Wrapd::Request& r, const std::string& full, const json& team_owner) {
    const auto at = full.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == full.size() || full.find('/') != std::string::npos ||
        full.find('\0') != std::string::npos || full[0] == '.')
        throw std::invalid_argument("The invited name is not valid.");
    const std::string domain = full.substr(at + 1);
    const std::string owner = Orvane::AcctUtils::DomainOwner::Tiny::getdomainowner(domain, {.default_owner = std::string()});
    const std::string peer = r.peer_uid == 0 ? "root" : Orvane::PwCache::getusername(r.peer_uid).value_or("");
    if (owner.empty() || (peer != owner && r.peer_uid != 0))
        throw std::invalid_argument("The caller does not own the invited name's domain.");
    if (team_owner.is_string() && team_owner.get<std::string>() != owner)
        throw std::invalid_argument("The team owner does not own the invited name's domain.");
    return owner;
}

void write_session(const std::string& path, const std::string& invite, const std::string& full) {
    const std::string text = token() + "\t" + std::to_string(std::time(nullptr)) + "\n" +
                             json{{"invite_cookie", invite}, {"user", full}}.dump();
    const std::string tmp = path + ".new" + std::to_string(getpid());
    const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("The invitation cannot be written.");
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        throw std::runtime_error("The invitation cannot be written.");
    }
}

Orvane::Wrapd::Reply refused(const std::exception& e) {
    return Orvane::Wrapd::Reply::exception("Orvane::Exception::InvalidParameter", e.what());
}

}  // namespace

Orvane::Wrapd::Reply create(const Orvane::Wrapd::Request& request) {
    try {
        const auto args = request.call_args();
        if (args.empty() || !args[0].is_string()) throw std::invalid_argument("The invited name is missing.");
        const std::string full = args[0].get<std::string>();
        const json team_owner = args.size() > 1 ? args[1] : json();
        checked_owner(request, full, team_owner);
        const bool team = team_owner.is_string() && !team_owner.get<std::string>().empty();
        if (!team) Orvane::Validate::VirtualUsername::validate_or_die(full);
        const std::string dir = Orvane::Paths::resolve(team ? Storage::TEAM_STORAGE_PATH : Storage::INVITE_STORAGE_PATH);
        Orvane::Mkdir::ensure_directory_existence_and_mode(dir.substr(0, dir.rfind('/')), 0700);
        Orvane::Mkdir::ensure_directory_existence_and_mode(dir, 0700);
        const std::string invite = token();
        write_session(dir + "/" + Storage::session_file_name(full), invite, full);
        return Orvane::Wrapd::Reply::values({invite});
    } catch (const std::exception& e) {
        return refused(e);
    }
}

Orvane::Wrapd::Reply notice(const Orvane::Wrapd::Request& request) {
    try {
        const auto args = request.call_args();
        if (args.empty() || !args[0].is_object()) throw std::invalid_argument("The notice's values are missing.");
        const json& a = args[0];
        const std::string user = a.value("user", std::string());
        checked_owner(request, user, json());
        const json token = a.value("cookie", json());
        if (!token.is_string() || token.get<std::string>().empty()) throw std::invalid_argument("The invitation's token is missing.");
        Orvane::Notification n;
        n.class_name = NOTICE_CLASS;
        n.application = NOTICE_CLASS;
        n.constructor_args.emplace_back("to", a.value("to", json()));
        n.constructor_args.emplace_back("user", user);
        n.constructor_args.emplace_back("token", token);
        for (const char* key : {"domain", "app", "origin_ip"}) n.constructor_args.emplace_back(key, a.value(key, json()));
        n.constructor_args.emplace_back("entry_point", INVITE_ENTRY_POINT);
        n.constructor_args.emplace_back("link", std::string("/") + INVITE_ENTRY_POINT + "?user=" +
                                                    Orvane::Encoder::URI::uri_encode_str(user) + "&cookie=" +
                                                    Orvane::Encoder::URI::uri_encode_str(token.get<std::string>()));
        Orvane::Notify::notification_class(n);
        return Orvane::Wrapd::Reply::values({1});
    } catch (const std::exception& e) {
        return refused(e);
    }
}

void register_handlers() {
    Orvane::Wrapd::register_handler({NAMESPACE, std::string(MODULE), std::string(CREATE), "call"}, create);
    Orvane::Wrapd::register_handler({NAMESPACE, std::string(MODULE), std::string(NOTICE), "call"}, notice);
}

}  // namespace Orvane::Invite::Helpers

#include "platform/Orvane/CustInfo/AdminHandlers.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <optional>
#include <filesystem>
#include <string>

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/AdminBin.hpp"
#include "Orvane/AdminBin/Call.hpp"
#include "Orvane/ContactInfo/Notify.hpp"
#include "Orvane/CustInfo/Impl.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Team/Config.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::CustInfo::AdminHandlers {
namespace {

using Wrapd::Reply;
using Wrapd::Request;
using json = nlohmann::json;

std::string text_of(const json& v) { return v.is_null() ? "" : Value::to_text(v); }

// The calling account: "" for the superuser, nothing for a uid without one.
std::optional<std::string> caller(const Request& r) {
    if (r.peer_uid == 0) return std::string();
    return PwCache::getpwuid_name(r.peer_uid);
}

// True when `name` (local@domain) lies in a domain of the calling account.
bool owned_by_caller(const Request& r, const std::string& name) {
    const auto at = name.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= name.size()) return false;
    const auto who = caller(r);
    if (!who) return false;
    if (who->empty()) return true;
    return AcctUtils::DomainOwner::getdomainowner(name.substr(at + 1)) == *who;
}

Reply refused(const std::string& what) { return Reply::failure("The caller may not " + what + "."); }

Reply notify_mail_user(const Request& r) {
    if (!r.data.is_object()) return Reply::failure("Invalid request.");
    const std::string user = text_of(r.data.value("user", json()));
    if (!owned_by_caller(r, user)) return refused("notify this user");
    ContactInfo::Notify::SendOptions o;
    o.to_user = user;
    o.username = user;
    o.origin = text_of(r.data.value("origin", json()));
    o.ip = text_of(r.data.value("ip", json()));
    o.notifications_hr = r.data.value("notifications", json::object());
    o.team_user = false;
    ContactInfo::Notify::send_contactinfo_change_notifications_to_user(std::move(o));
    return Reply::ok(1);
}

Reply notify_team_user(const Request& r) {
    const auto args = r.call_args();
    if (args.size() < 5) return Reply::exception("InvalidParameter", "Five arguments are required.");
    const std::string to_user = text_of(args[0]), user = text_of(args[1]);
    if (!owned_by_caller(r, user) || to_user != user)
        return Reply::exception("InvalidParameter", "The caller may not notify this user.");
    const std::string owner = AcctUtils::DomainOwner::getdomainowner(user.substr(user.find('@') + 1));
    try {
        Team::Config(owner).get_team_user(user.substr(0, user.find('@')));
    } catch (const Team::Config::NotFound& e) {
        return Reply::exception(e.class_name(), e.to_string_no_id());
    }
    ContactInfo::Notify::SendOptions o;
    o.to_user = to_user;
    o.username = user;
    o.origin = text_of(args[2]);
    o.ip = text_of(args[3]);
    o.notifications_hr = args[4].is_object() ? args[4] : json::object();
    o.team_user = true;
    ContactInfo::Notify::send_contactinfo_change_notifications_to_user(std::move(o));
    return Reply::values({1});
}

Reply followup(const Request& r) {
    const std::string user = text_of(r.data);
    const auto who = caller(r);
    if (!who || (user != "0" && !owned_by_caller(r, user))) return refused("run the follow-up for this user");
    const std::string log = Paths::resolve(FOLLOWUP_LOG);
    Mkdir::ensure_directory_existence_and_mode(std::filesystem::path(log).parent_path().string(), 0700);
    const std::string line =
        JSON::canonical_dump({{"time", static_cast<long long>(std::time(nullptr))},
                              {"account", *who},
                              {"user", user}}) +
        "\n";
    const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Reply::failure("The follow-up could not be recorded.");
    try {
        FileUtils::Write::write_all(fd, line, log);
    } catch (...) {
        ::close(fd);
        return Reply::failure("The follow-up could not be recorded.");
    }
    ::close(fd);
    return Reply::ok(1);
}

}  // namespace

void register_handlers() {
    const std::string ns(Wrap::DEFAULT_NAMESPACE), helper(HELPER);
    Wrapd::register_handler({ns, helper, Impl::ADMIN_NOTIFY_KEY, AdminBin::STOR_ACTION}, &notify_mail_user);
    Wrapd::register_handler({ns, helper, Impl::ADMIN_TEAM_NOTIFY, AdminBin::Call::CALL_ACTION}, &notify_team_user);
    Wrapd::register_handler({ns, helper, Impl::ADMIN_FOLLOWUP, AdminBin::RUN_ACTION}, &followup);
}

}  // namespace Orvane::CustInfo::AdminHandlers

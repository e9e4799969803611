#include "platform/Orvane/Wrapd/MailHandlers.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Email/Config/Perms.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Wrapd {

namespace {

Reply secure_mail_db_file(const Request& r) {
    std::string domain = r.data.is_string() ? r.data.get<std::string>() : Value::to_text(r.data);
    while (!domain.empty() && (domain.back() == ' ' || domain.back() == '\n')) domain.pop_back();
    if (!Validate::Domain::Tiny::validdomainname(domain, true)) return Reply::failure("Invalid domain.");
    const auto user = PwCache::getpwuid_noshadow(r.peer_uid);
    const auto mail = PwCache::getpwnam_noshadow(Email::Config::Perms::MAIL_USER);
    if (!user || r.peer_uid == 0 || user->dir.empty()) return Reply::failure("Unknown caller.");
    if (!mail) return Reply::failure("The system has no mail user.");
    std::string errors;
    for (const auto& file : {Email::Files::passwd_file_under(user->dir, domain), Email::Files::shadow_file_under(user->dir, domain),
                             Email::Files::quota_file_under(user->dir, domain),
                             Paths::resolve(std::string(ConfigFiles::VDOMAINALIASES_DIR) + "/" + domain)}) {
        FileUtils::Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!fd) {
            if (errno != ENOENT) errors += file + ": " + std::strerror(errno) + "\n";
            continue;
        }
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != r.peer_uid) {
            errors += file + ": not a regular file of the account\n";
            continue;
        }
        if (::fchown(fd.get(), static_cast<uid_t>(-1), mail->gid) != 0 ||
            ::fchmod(fd.get(), Email::Config::Perms::WANTED_MODE) != 0)
            errors += file + ": " + std::strerror(errno) + "\n";
    }
    if (!errors.empty()) {
        Reply reply = Reply::failure("The system could not repair the mail data files.");
        reply.answer["error"] = errors;
        return reply;
    }
    return Reply::ok(nullptr);
}

Reply owns_domain(const Request& r) {
    const auto args = r.call_args();
    const std::string domain = args.size() == 1 && args[0].is_string() ? args[0].get<std::string>() : "";
    if (!Validate::Domain::Tiny::validdomainname(domain, true))
        return Reply::exception("Orvane::Exception::InvalidParameter", "Invalid domain.");
    const auto caller = PwCache::getpwuid_name(r.peer_uid);
    if (!caller || r.peer_uid == 0) return Reply::values({0});
    return Reply::values({AcctUtils::DomainOwner::getdomainowner(domain) == *caller ? 1 : 0});
}

}  // namespace

void register_mail_handlers() {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), "mail", "OWNS_DOMAIN", "call"}, owns_domain);
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), Email::Config::Perms::ADMINBIN_HELPER,
                      Email::Config::Perms::ADMINBIN_FUNCTION, "adminrun"},
                     secure_mail_db_file);
}

}  // namespace Orvane::Wrapd

/*
 * Compares the group and mode of an open mail data file with the wanted ones and calls the
 * privileged helper only when they differ.
 */
#include "Orvane/Email/Config/Perms.hpp"

#include <sys/stat.h>

#include "Orvane/AdminBin.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/PwCache.hpp"

#include <unistd.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Security/Authz.hpp"

namespace Orvane::Email::Config::Perms {


void secure_mail_db_file(const std::string& domain, int fd) {
    Security::Authz::verify_not_root();
    const auto mail = PwCache::getpwnam_noshadow(MAIL_USER);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return;
    const bool group_ok = mail && st.st_gid == mail->gid;
    // The mask covers the setuid, setgid and sticky bits too, so 02640 differs from 0640 and leads
    // to a repair.
    if (group_ok && (st.st_mode & 07777) == WANTED_MODE) return;
    const auto r = AdminBin::run_adminbin_with_status(ADMINBIN_HELPER, ADMINBIN_FUNCTION, {domain});
    if (!r.status) Debug::log_warn("The mail data file of “" + domain + "” could not be repaired: " + r.statusmsg + " " + r.error);
}

}  // namespace Orvane::Email::Config::Perms

/*
 * Converts mailbox quotas from MiB to bytes and writes them into the first line of a Maildir++
 * quota file. set_maildirsize_quota turns the value into bytes, finds the file by login and
 * domain, drops root privileges, then opens and locks the file, reads it and replaces it while the
 * lock is held. Failures at the file steps come back as an Outcome through failure(), while
 * invalid node names and, under root, an unusable account user are thrown.
 */
#include "Orvane/Email/Maildir.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>

#include "Orvane/AccessIds/ReducedPrivileges.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Names.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Maildir {

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Runs the rest of a scope with the account's ids when the process is root.
std::shared_ptr<void> reduce_to_account_if_root() {
    // A null result means there was nothing to reduce. An unknown or root user throws, since there
    // would be no account ids to switch to.
    if (::geteuid() != 0) return nullptr;
    if (Email::Hooks::user().empty() || Email::Hooks::user() == "root")
        throw Exception::Generic("The system cannot write a mail quota for the superuser.");
    namespace RP = AccessIds::ReducedPrivileges;
    return Registry::provided<RP::Interface>(RP::MODULE).reduce(Email::Hooks::user());
}

Outcome failure(std::string message, bool quiet) {
    Debug::log_warn(message);
    if (!quiet) std::cout << message << "\n" << std::flush;
    return Outcome{0, std::move(message)};
}

// Reads from the current offset to the end of the file. A read interrupted by a signal is retried;
// on another error nothing is returned and the caller takes the reason from errno.
std::optional<std::string> read_fd(int fd) {
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

}  // namespace

std::int64_t get_max_email_quota() { return MAX_EMAIL_QUOTA_64BIT; }
std::int64_t get_max_email_quota_mib() { return MAX_EMAIL_QUOTA_64BIT / ONE_MEBIBYTE; }
std::int64_t get_default_email_quota() { return DEFAULT_EMAIL_QUOTA_64BIT; }
std::int64_t get_default_email_quota_mib() { return DEFAULT_EMAIL_QUOTA_64BIT / ONE_MEBIBYTE; }

// The range is the caller's duty: quota_bytes passes on whole values from 1 to 4294967296, which
// keeps the product within 64 bits. For example 250.7 gives 250 * 1048576 = 262144000, and the
// largest value gives 2^52 - 1.
std::int64_t get_quota_in_bytes_from_mib(double mib) {
    const auto whole = static_cast<std::int64_t>(std::trunc(mib));
    const std::int64_t bytes = whole * ONE_MEBIBYTE;
    return whole == get_max_email_quota_mib() ? bytes - 1 : bytes;
}

std::int64_t quota_bytes(const nlohmann::json& quota_mib) {
    if (quota_mib.is_null()) return 0;
    const std::string text = Value::to_text(quota_mib);
    if (lower(text).find("unlimited") != std::string::npos) return 0;
    const double whole = std::trunc(Value::to_number(quota_mib));
    // The negated test also catches NaN, for which whole > 0 is false. A fraction below 1, such as
    // 0.5, has already been cut to 0 and so means no limit.
    if (!(whole > 0) || whole > static_cast<double>(get_max_email_quota_mib())) return 0;
    return get_quota_in_bytes_from_mib(whole);
}

std::optional<std::string> _find_maildirsize_file(std::string_view login, std::string_view domain,
                                                  std::optional<std::string> homedir) {
    if (login.empty() || domain.empty()) return std::nullopt;
    // These throw on a name that is no valid node name, while the stricter mail tests below warn
    // and return nothing: the domain "localhost", having no dot, ends there.
    Validate::FilesystemNodeName::validate_or_die(login);
    Validate::FilesystemNodeName::validate_or_die(domain);
    const std::string home = homedir ? *homedir : Email::Hooks::homedir();
    if (!Names::is_usable_login(login) || !Names::is_usable_domain(domain)) {
        Debug::log_warn("The mail account “" + std::string(login) + "” of the domain “" + std::string(domain) +
                        "” (home directory “" + home + "”) names no quota file.");
        return std::nullopt;
    }
    if (home.empty()) return std::nullopt;
    const std::string mail = home + "/" + std::string(Exists::MAIL_DIR);
    if (login == MAIN_ACCOUNT_LOGIN) return mail + "/" + std::string(MAILDIRSIZE_FILE);
    return Exists::mailbox_dir(home, domain, login) + "/" + std::string(MAILDIRSIZE_FILE);
}

std::optional<Outcome> set_maildirsize_quota(std::string_view login, std::string_view domain,
                                             const nlohmann::json& quota_mib, bool quiet) {
    if (Email::Hooks::demo()) return std::nullopt;
    if (login.empty() || domain.empty()) return std::nullopt;
    const std::string account = std::string(login) + "@" + std::string(domain);
    const std::int64_t bytes = quota_bytes(quota_mib);

    const auto file = _find_maildirsize_file(login, domain);
    if (!file) return failure("The system could not find the quota file of “" + account + "”.", quiet);
    const std::string path = Paths::resolve(*file);
    const std::string definition = std::to_string(bytes) + "S\n";

    // Privileges drop before the open, so that a file created here belongs to the account. The
    // handle lives until the function returns, which covers the replacement too.
    auto reduced = reduce_to_account_if_root();
    FileUtils::Fd fh;
    auto lock = SafeFile::safesysopen(fh, path, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
    if (!lock) {
        const std::string err = std::strerror(errno);
        return failure("The system could not open the quota file “" + *file + "” of “" + account + "”: " + err,
                       quiet);
    }
    auto release = [&] { SafeFile::safeclose(fh, &*lock); };
    struct stat st {};
    // fstat looks at the open descriptor, so the check holds for the very file that is read next.
    if (::fstat(fh.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string err = std::strerror(errno ? errno : EINVAL);
        release();
        return failure("The quota file “" + *file + "” of “" + account + "” is not a regular file.", quiet);
    }
    auto old = read_fd(fh.get());
    if (!old) {
        // Taken before release(), whose own calls may change errno.
        const std::string err = std::strerror(errno);
        release();
        return failure("The system could not read the quota file “" + *file + "”: " + err, quiet);
    }
    std::string content = definition;
    // Just the first line is swapped: with 250 MiB, the lines "1000S" and "500 2" become
    // "262144000S" and "500 2". A newly created file has no newline yet and gets the definition
    // alone.
    if (const auto nl = old->find('\n'); nl != std::string::npos) content += old->substr(nl + 1);
    try {
        FileUtils::Write::overwrite(path, content, 0600);
    } catch (const std::exception& e) {
        release();
        return failure("The system could not write the quota file “" + *file + "”: " + Exception::get_string(e),
                       quiet);
    }
    release();
    return Outcome{1, {}};
}

}  // namespace Orvane::Email::Maildir

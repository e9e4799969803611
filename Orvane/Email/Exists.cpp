/*
 * Decides whether a mail account exists by looking for its mailbox directory. The two tests end in
 * pop_exists_specify_homedir, and pop_exists_or_die turns a negative answer into an exception.
 */
#include "Orvane/Email/Exists.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "Orvane/Orvane.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::Email::Exists {

std::string mailbox_dir(std::string_view homedir, std::string_view domain, std::string_view login) {
    std::string dir(homedir);
    dir += '/';
    dir += MAIL_DIR;
    dir += '/';
    dir += domain;
    dir += '/';
    dir += login;
    return dir;
}

std::string current_homedir() {
    if (::geteuid() == 0) throw Exception::Generic("The system cannot look up a mail account as the superuser.");
    // The home set for the account wins; the password database is asked only when it is empty.
    if (const std::string& set = Orvane::homedir.get(); !set.empty()) return set;
    auto home = PwCache::gethomedir();
    if (!home || home->empty())
        throw Exception::Generic("The system cannot find the home directory of the user “[_1]”.",
                                 {std::to_string(::geteuid())});
    return *home;
}

int pop_exists_specify_homedir(std::string_view login, std::string_view domain, std::string_view homedir) {
    using Validate::FilesystemNodeName::is_valid;
    // The names are checked before they are joined, because a slash or ".." in one would name
    // another directory.
    if (!is_valid(login) || !is_valid(domain) || homedir.empty()) return 0;
    struct stat st {};
    if (::stat(Paths::resolve(mailbox_dir(homedir, domain, login)).c_str(), &st) != 0) return 0;
    // A plain file of that name is not a mailbox and gives 0.
    return S_ISDIR(st.st_mode) ? 1 : 0;
}

int pop_exists(std::string_view login, std::string_view domain) {
    return pop_exists_specify_homedir(login, domain, current_homedir());
}

void pop_exists_or_die(std::string_view login, std::string_view domain) {
    // An empty domain goes straight to NotFound without a look at the disk.
    if (!domain.empty() && pop_exists(login, domain)) return;
    std::string name(login);
    if (!domain.empty()) name += "@" + std::string(domain);
    auto quiet = Exception::get_stack_trace_suppressor();
    throw NotFound("The mail account “[_1]” does not exist.", {name}, {{"name", name}});
}

}  // namespace Orvane::Email::Exists

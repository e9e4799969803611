/*
 * Finds the mail directory of an account and confines a requested folder to it. The account
 * chooses the base; the folder is then joined, normalised and compared with that base.
 */
#include "Orvane/SafeDir/Fixup.hpp"

#include "Orvane/Email/Exists.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Path/Normalize.hpp"
#include "Orvane/PwCache.hpp"

namespace Orvane::SafeDir::Fixup {

namespace {
constexpr std::string_view MAIL_DIR = Email::Exists::MAIL_DIR;

bool is_below_or_at(const std::string& path, const std::string& base) {
    // The slash test keeps "/home/u/mail2" from passing as below "/home/u/mail".
    return path == base || (path.size() > base.size() && path.starts_with(base) && path[base.size()] == '/');
}
}  // namespace

std::string mail_base(std::string_view account) {
    const std::string home = Email::Exists::current_homedir();
    const std::string owner = Orvane::user.empty() ? PwCache::getusername().value_or("") : Orvane::user;
    // No account, or the owner's own name, means the main mailbox; other names need the form
    // login@domain and an existing mailbox.
    if (account.empty() || (!owner.empty() && account == owner)) return home + "/" + std::string(MAIL_DIR);
    const auto at = account.find('@');
    if (at != std::string_view::npos) {
        const auto login = account.substr(0, at);
        const auto domain = account.substr(at + 1);
        if (Email::Exists::pop_exists(login, domain)) return Email::Exists::mailbox_dir(home, domain, login);
    }
    throw Exception::InvalidParameter("The mail account “[_1]” does not exist.", {std::string(account)});
}

std::string maildirfixup(std::string_view path, std::string_view account) {
    const std::string base = mail_base(account);
    if (path.empty()) return base;
    const std::string joined = path.front() == '/' ? std::string(path) : base + "/" + std::string(path);
    // Normalising comes before the comparison, because "base/../x" still begins with the base as
    // text.
    const auto normal = Path::Normalize::normalize(joined);
    if (!normal || !is_below_or_at(*normal, base))
        throw Exception::InvalidParameter("The folder “[_1]” is outside the mail directory.", {std::string(path)});
    return *normal;
}

}  // namespace Orvane::SafeDir::Fixup

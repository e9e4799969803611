/*
 * Derives the account's mailing lists from directory names and reads their total disk use from a
 * small text file. Both functions take the account from Email::Hooks at each call and keep no
 * state, and both treat a missing directory or file as nothing there rather than as an error.
 */
#include "Orvane/Email/Lists.hpp"

#include <algorithm>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Dir.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Mailman/Filesys.hpp"
#include "Orvane/Mailman/NameUtils.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/UserDatastore.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Lists {

std::vector<std::string> get_names() {
    const std::vector<std::string> domains = Email::Hooks::domains();
    if (domains.empty()) throw Exception::Generic("The account has no domains.");
    std::vector<std::string> out;
    const auto nodes =
        FileUtils::Dir::get_directory_nodes_if_exists(Paths::resolve(Mailman::Filesys::MAILING_LISTS_DIR()));
    if (!nodes) return out;
    for (const auto& n : *nodes) {
        const auto sep = n.rfind(Mailman::NameUtils::SEPARATOR);
        if (sep == std::string::npos || sep == 0) continue;
        const std::string domain = n.substr(sep + 1);
        if (std::find(domains.begin(), domains.end(), domain) != domains.end())
            out.push_back(n.substr(0, sep) + "@" + domain);
    }
    return out;
}

std::int64_t get_total_disk_usage() {
    if (Email::Hooks::user().empty()) throw Exception::Generic("The system does not know the account name.");
    const std::string file = UserDatastore::get_path(Email::Hooks::user()) + "/" + std::string(DISK_USAGE_FILE);
    const auto text = LoadFile::load_if_exists(Paths::resolve(file));
    if (!text) return 0;
    return static_cast<std::int64_t>(Value::to_number(std::string_view(*text)));
}

}  // namespace Orvane::Email::Lists

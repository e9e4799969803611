// Orvane::Email::DiskUsage (stand-in): disk use from each mailbox's
// Maildir++ usage file, the sum of the byte column of the lines after the
// first, its time the file's modification time.
#include "Orvane/Email/DiskUsage.hpp"

#include <sys/stat.h>

#include <cstdlib>

#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Maildir.hpp"
#include "Orvane/Email/Names.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Email::DiskUsage {

namespace {

// Both parts become path components, so they are checked before the path is built. Nothing is
// returned either when the home directory is unknown.
std::optional<std::string> usage_file(const std::string& login, const std::string& domain) {
    if (!Names::is_usable_login(login) || !Names::is_usable_domain(domain)) return std::nullopt;
    const std::string home = Email::Hooks::homedir();
    if (home.empty()) return std::nullopt;
    return Paths::resolve(Exists::mailbox_dir(home, domain, login) + "/" + std::string(Maildir::MAILDIRSIZE_FILE));
}

// For "1000S\n500 2\n-200 -1\n" the first line is skipped and 500 - 200 gives 300.
std::int64_t sum_usage(const std::string& text) {
    std::int64_t total = 0;
    std::size_t pos = text.find('\n');
    // `pos` stays on the newline before the line to read, so a newline that ends the text does not
    // start one more, empty line.
    while (pos != std::string::npos && pos + 1 < text.size()) {
        const std::size_t end = text.find('\n', pos + 1);
        const std::string line = text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        // strtoll stops at the first character that is not part of the number, here the space
        // before the second column; a line without a leading number adds 0.
        total += std::strtoll(line.c_str(), nullptr, 10);
        pos = end;
    }
    // Lines can hold negative amounts, so a sum below zero is reported as 0.
    return total < 0 ? 0 : total;
}

// A result of 0 can mean an unusable name or an unreadable file as well as an empty mailbox.
std::int64_t disk_used(const std::string& login, const std::string& domain) {
    const auto file = usage_file(login, domain);
    if (!file) return 0;
    const auto text = LoadFile::loadfile(*file);
    return text ? sum_usage(*text) : 0;
}

// Gives JSON null when the address does not split or the file cannot be examined. The path is
// already resolved, so `usage_from_info` loads it as it stands.
nlohmann::json file_info(const std::string& address) {
    const auto parts = Names::split_usable_address(address);
    if (!parts) return nullptr;
    const auto file = usage_file(parts->login, parts->domain);
    struct stat st {};
    if (!file || ::stat(file->c_str(), &st) != 0) return nullptr;
    return {{"mtime", static_cast<std::int64_t>(st.st_mtime)}, {"path", *file}};
}

std::int64_t usage_from_info(const nlohmann::json& info) {
    if (!info.is_object() || !info.contains("path") || !info["path"].is_string()) return 0;
    const auto text = LoadFile::loadfile(info["path"].get<std::string>());
    return text ? sum_usage(*text) : 0;
}

const bool registered = Registry::add({std::string(MODULE), {}, {}, Interface{&disk_used, &file_info, &usage_from_info}});

}  // namespace

}  // namespace Orvane::Email::DiskUsage

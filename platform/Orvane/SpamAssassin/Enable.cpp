/*
 * Keeps the two per-account switches as files whose presence means "on", so there is no state in
 * memory and each call looks at the disk again. All the functions build their path through one
 * helper, which picks the home directory and puts it under the installation root.
 */
#include "platform/Orvane/SpamAssassin/Enable.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::SpamAssassin::Enable {

namespace {
std::string flag(std::string_view name, std::string_view homedir) {
    const std::string home = homedir.empty() ? Email::Exists::current_homedir() : std::string(homedir);
    return Paths::resolve(home + "/" + std::string(name));
}
bool exists(const std::string& path) {
    // lstat does not follow links, so even a dangling symbolic link counts as an existing flag.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}
}  // namespace

std::optional<std::string> who_enabled(std::string_view homedir) {
    auto text = AcctUtils::Files::read_file(flag(ENABLED_FILE, homedir));
    // Only an absent text means off; an empty file gives "", which still means on.
    if (!text) return std::nullopt;
    while (!text->empty() && text->back() == '\n') text->pop_back();
    return text;
}

void enable(std::string_view who, std::string_view homedir) {
    // The newline added here is stripped again by who_enabled: "bob" is stored as "bob\n" and read
    // back as "bob".
    FileUtils::Write::overwrite(flag(ENABLED_FILE, homedir), std::string(who) + "\n", 0644);
}

void disable(std::string_view homedir) { ::unlink(flag(ENABLED_FILE, homedir).c_str()); }

bool enable_spam_box(std::string_view homedir) {
    const std::string path = flag(SPAM_BOX_FILE, homedir);
    if (exists(path)) return false;
    FileUtils::Write::overwrite(path, "", 0644);
    return true;
}

// The result of unlink tells whether there was a flag to remove, so a second call gives false.
bool disable_spam_box(std::string_view homedir) { return ::unlink(flag(SPAM_BOX_FILE, homedir).c_str()) == 0; }

}  // namespace Orvane::SpamAssassin::Enable

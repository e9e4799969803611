/*
 * Detects the mdbox layout by its marker directory, using lstat so that a symbolic link is judged
 * as a link and not by its target.
 */
#include "platform/Orvane/Email/Mailbox.hpp"

#include <sys/stat.h>

namespace Orvane::Email::Mailbox {

bool looks_like_mdbox(const std::string& dir) {
    struct stat st {};
    const std::string marker = dir + "/" + std::string(MDBOX_MARKER_DIR);
    return ::lstat(marker.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace Orvane::Email::Mailbox

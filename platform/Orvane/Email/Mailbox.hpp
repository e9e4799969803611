// Orvane::Email::Mailbox (stand-in): which layout a mail directory uses.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Email::Mailbox {

// The directory every mdbox mail directory holds.
inline constexpr std::string_view MDBOX_MARKER_DIR = "storage";

// True when `dir` (a path on disk) holds MDBOX_MARKER_DIR as a real
// directory (not a link). Never throws.
bool looks_like_mdbox(const std::string& dir);

}  // namespace Orvane::Email::Mailbox

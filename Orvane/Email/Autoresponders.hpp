// Orvane::Email::Autoresponders: where the account's autoresponders live and
// how many there are.
//
// One or two files per autoresponder in HOME/AUTORESPONDER_DIR, told apart
// by their endings (".json" for the settings, ".conf" for the message).
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Email::Autoresponders {

inline constexpr std::string_view AUTORESPONDER_DIR = ".autorespond";
inline constexpr std::string_view ENDINGS[] = {".json", ".conf"};

// The production path of the directory. Throws Exception::Generic when the
// home directory (Email::Hooks::homedir) is not known.
std::string get_dir();

// The entries of the directory whose name ends in one of ENDINGS; 0 when
// the directory does not exist. Throws Exception::IO::DirectoryOpenError /
// DirectoryReadError (path, error) when it cannot be read.
int count();

}  // namespace Orvane::Email::Autoresponders

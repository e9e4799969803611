// Orvane::Config::LoadOvUserFile: reading an account's data file.
//
// Every panel account has a data file named after it in the accounts
// directory (Orvane::ConfigFiles::orvane_users): "NAME=value" lines with the
// account's domains, contact addresses, theme, locale and settings. The
// loader parses it into an Orvane::Config::OvUser::Object, keeps a JSON
// cache of the parsed result per account (written by root; mode 0640, group
// of the account file) and can hand the file back open and locked.
//
// File grammar: lines end at "\n" ("\r\n" too); a line whose first non-blank
// character is '#' is a comment; a line is split at its first '=' (blanks
// before it are not part of the name; the value is kept as written). DNS is
// the main domain and DNS<digit>... the other domains, XDNS<digit>... the
// removed ones (all trimmed and lower-cased, empty ones ignored);
// HOMEDIRPATHS and HOMEDIRPATHS<digits> are home-directory links. The keys
// the loader computes (USER, DBOWNER, DOMAINS, DEADDOMAINS, HOMEDIRLINKS,
// MTIME and every name that begins with "__") are never taken from the file.
//
// Account names become paths only when they are plain file names
// (ConfigFiles::is_safe_user_file_name).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "Orvane/Config/OvUser/Object.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane::Config::LoadOvUserFile {

using Object = OvUser::Object;

// The version of the parsed data in the cache; a cache of another version is
// removed.
inline constexpr int CACHE_DATA_VERSION = 1;
inline constexpr mode_t CACHE_FILE_MODE = 0640;
inline constexpr mode_t CACHE_DIR_MODE = 0711;
// Permissions of an account file that a locked load creates.
inline constexpr mode_t NEW_FILE_MODE = 0640;
// Where a plain file or link in place of the cache directory is moved.
inline constexpr std::string_view CACHE_DIR_BACKUP_SUFFIX = ".bak";
inline constexpr const char* DEFAULT_LOCALE = "en";
inline constexpr std::string_view MAIN_DOMAIN_KEY = "DNS";
inline constexpr std::string_view DEAD_DOMAIN_PREFIX = "XDNS";
inline constexpr std::string_view HOMEDIR_LINK_KEY = "HOMEDIRPATHS";

struct LoadOptions {
    std::optional<std::string> file{};  // another path instead of the account's file
    bool quiet = false;                 // log nothing for a missing or empty file
};

// The account's data; an empty object (after a logged warning, unless
// quiet) when the name is not a plain file name or the file is missing,
// empty, unreadable or cannot be parsed. Never throws (but std::bad_alloc).
Object load(std::string_view user, const LoadOptions& options = {});
Object loadovuserfile(std::string_view user);

// The account's data, or throws: Validate::InvalidUsername (name "") for a
// name that is no plain file name, Validate::UserNotFound (user) for a
// missing file, Exception::IO::StatError / IO::FileOpenError (path, error)
// for other errors; an empty file gives an empty object.
Object load_or_die(std::string_view user);

// The account's data, or nothing when the file does not exist or is empty.
// Throws as load_or_die for a bad name and for errors other than a missing
// file.
std::optional<Object> load_if_exists(std::string_view user);

// Parses the file at `path`. Throws Exception::IO::FileOpenError (path,
// error) when it cannot be opened, IO::FileReadError on a read error.
Object load_file(const std::string& path);

// Parses the rest of `fd` / a text. Throws Exception::IO::FileReadError on
// a read error (the text form never throws).
Object parse_ovuser_file(int fd);
Object parse_ovuser_file_buffer(std::string_view text);

// The account file open read-write under its lock (created, NEW_FILE_MODE,
// when missing), rewound, with its data.
struct Locked {
    FileUtils::Fd fh;
    SafeFileLock lock;
    Object data;
};
// Nothing (after a logged warning) for a bad name or a failed open or lock.
// Throws the lock's exceptions (SafeFile::safesysopen).
std::optional<Locked> _load_locked(std::string_view user);

// Removes the account's cache file; true when it was removed or absent.
// Never throws.
bool clear_cache(std::string_view user);

// Makes the cache directory (CACHE_DIR_MODE) when missing; a plain file or
// symbolic link in its place is moved aside first (an older backup is
// removed). Returns true when the directory is there. Never throws.
bool create_users_cache_dir();

}  // namespace Orvane::Config::LoadOvUserFile

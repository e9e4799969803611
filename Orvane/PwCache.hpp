// Orvane::PwCache: the system password database, read from the files under
// the installation root and kept for the process.
//
// Lookups read <root>/etc/passwd and, for a superuser caller that asks for
// the hash, <root>/etc/shadow. Entries are cached; a cached entry is served
// again only while both files keep their modification times (entries of
// root, nobody, mail, uid 0 and 99 and the panel's own accounts are served
// without that check). An entry read without the shadow is never served to a
// superuser caller that asks for the hash: that caller reads both files.
// When the process is not the superuser and the name-service cache daemon
// runs (never when the root is not "/"), uncached lookups go to the C
// library. A second account with uid 0 is found by name, never by uid.
//
// Lookups never throw: an unknown account, an unreadable file or a bad
// argument give nullopt (with a warning for file errors).
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/PwCache/Cache.hpp"

namespace Orvane::PwCache {

// The four trailing slots of an entry that came from the C library.
inline constexpr std::int64_t DUMMY_PW_RETURNS[4] = {-1, -1, 0, 0};

// The entry of a name; the shadow hash in `passwd` when the process is the
// superuser.
std::optional<Entry> getpwnam(std::string_view name);
// The entry of a uid; the shadow hash as for getpwnam.
std::optional<Entry> getpwuid(uid_t uid);
std::optional<Entry> getpwuid(std::string_view uid);
// The same, never reading the shadow file.
std::optional<Entry> getpwnam_noshadow(std::string_view name);
std::optional<Entry> getpwuid_noshadow(uid_t uid);
std::optional<Entry> getpwuid_noshadow(std::string_view uid);

// The one-value forms: the uid of a name, the name of a uid (no shadow).
std::optional<uid_t> getpwnam_uid(std::string_view name);
std::optional<std::string> getpwuid_name(uid_t uid);

// Home directory of a uid (digits only) or a name; of the effective uid
// without an argument. Remembered per argument once found.
std::optional<std::string> gethomedir();
std::optional<std::string> gethomedir(std::string_view uid_or_name);
std::optional<std::string> gethomedir(uid_t uid);

// Name of a uid; of the effective uid without an argument.
std::optional<std::string> getusername();
std::optional<std::string> getusername(uid_t uid);

// Builds a cache without hashes through the installation's builder;
// throws Exception::ModuleLoadError when none is registered.
using PasswdlessBuilder = std::function<nlohmann::json(const nlohmann::json& args)>;
void set_passwdless_builder(PasswdlessBuilder builder);
nlohmann::json init_passwdless_pwcache(const nlohmann::json& args = nullptr);

// True when the text is a uid (decimal digits only, no overflow).
bool is_uid_text(std::string_view text);

}  // namespace Orvane::PwCache

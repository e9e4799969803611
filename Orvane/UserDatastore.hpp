// Orvane::UserDatastore: what the library needs from the installation's
// per-account data store (a private directory per account for small data
// files, such as the mailing lists' disk use).
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace Orvane::UserDatastore {

inline constexpr std::string_view MODULE = "Orvane::UserDatastore";

struct Interface {
    // The account's directory as a production path. Throws
    // Exception::InvalidParameter for a name that is not a safe account name.
    std::function<std::string(const std::string& user)> get_path;
};

// The registered component's get_path; throws as it, and
// Exception::ModuleLoadError when none is registered.
std::string get_path(const std::string& user);

}  // namespace Orvane::UserDatastore

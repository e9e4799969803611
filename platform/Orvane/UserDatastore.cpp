// Orvane::UserDatastore (stand-in): one private directory per account,
// /var/orvane/userdata/<account>, under the installation root.
#include "Orvane/UserDatastore.hpp"

#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::UserDatastore {

namespace {

constexpr std::string_view BASE = "/var/orvane/userdata";

std::string path_of(const std::string& user) {
    if (!ConfigFiles::is_safe_user_file_name(user))
        throw Exception::InvalidParameter("“[_1]” is not a valid account name.", {user});
    return std::string(BASE) + "/" + user;
}

const bool registered = Registry::add({std::string(MODULE), {}, {}, Interface{&path_of}});

}  // namespace

}  // namespace Orvane::UserDatastore

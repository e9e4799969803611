#include "platform/Orvane/Bulwark/Admin/Utils.hpp"

#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Validate/Username.hpp"

namespace Orvane::Bulwark::Admin::Utils {

void clear_bad_logins_and_temp_bans_for_user(const std::string& user) {
    if (!Orvane::Validate::Username::is_valid(user))
        throw Exception::Generic("The name “[_1]” is not a valid account name.", {user});
    const std::string path = Orvane::Paths::resolve(CLEARED_FILE);
    ::mkdir(path.substr(0, path.rfind('/')).c_str(), 0700);
    std::ofstream out(path, std::ios::app);
    out << std::time(nullptr) << ' ' << user << '\n';
    if (!out.flush()) throw Exception::Generic("The brute-force protection record cannot be written.");
}

namespace {
const bool registered = Orvane::Registry::add(
    {"Orvane::Bulwark::Admin::Utils", {}, {}, Interface{&clear_bad_logins_and_temp_bans_for_user}});
}

}  // namespace Orvane::Bulwark::Admin::Utils

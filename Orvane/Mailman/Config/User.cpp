#include "Orvane/Mailman/Config/User.hpp"

#include "Orvane/Mailman.hpp"

namespace Orvane::Mailman::Config {

std::optional<nlohmann::json> User::fetch_config(const std::string& listid) { return get().fetch_config(listid); }

int User::purge(const std::string& listid) { return get().purge(listid); }

}  // namespace Orvane::Mailman::Config

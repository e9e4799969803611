// Orvane::Server::Type::Profile::Roles (stand-in): the server roles that are
// switched off.
//
// The server setting DISABLED_ROLES_SETTING lists the disabled roles,
// separated by commas or blanks; every other role is enabled. Registered as
// the component "Orvane::Server::Type::Profile::Roles" (an
// Orvane::RolesInterface).
#pragma once

#include <string>
#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::Server {
// Field "roles": the disabled ones asked for.
ORVANE_EXCEPTION_CLASS(RoleNotEnabled, Error, "Server::RoleNotEnabled");
}  // namespace Orvane::Exception::Server

namespace Orvane::Server::Type::Profile::Roles {

inline constexpr const char* DISABLED_ROLES_SETTING = "disabled_roles";

// The disabled roles of the server settings.
std::vector<std::string> disabled_roles();

// Throws Exception::Server::RoleNotEnabled when any of `roles` is disabled,
// and as Orvane::Config::LoadOvConf::loadovconf_not_copy.
void verify_roles_enabled(const std::vector<std::string>& roles);

}  // namespace Orvane::Server::Type::Profile::Roles

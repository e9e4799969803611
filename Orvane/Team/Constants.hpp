// Orvane::Team::Constants: fixed values of team users.
#pragma once

namespace Orvane::Team::Constants {

// The number of team users an account may have unless its data says
// otherwise (MAX_TEAM_USERS).
inline constexpr int DEFAULT_MAX_TEAM_USERS = 7;
// The limit in force for the current account: DEFAULT_MAX_TEAM_USERS, or the
// number in the account's data once Orvane::initcp has run.
extern int MAX_TEAM_USERS;

}  // namespace Orvane::Team::Constants

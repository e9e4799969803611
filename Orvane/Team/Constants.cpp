#include "Orvane/Team/Constants.hpp"

namespace Orvane::Team::Constants {

int MAX_TEAM_USERS = DEFAULT_MAX_TEAM_USERS;

}  // namespace Orvane::Team::Constants

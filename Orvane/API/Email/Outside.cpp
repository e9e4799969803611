#include "Orvane/API/Email/Outside.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::API::Email::Outside {

const Interface& get() { return Registry::provided<Interface>(MODULE); }

}  // namespace Orvane::API::Email::Outside

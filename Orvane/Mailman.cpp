#include "Orvane/Mailman.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::Mailman {

const Interface& get() { return Registry::provided<Interface>(MODULE); }

const std::map<std::string, json>& OPTS_TO_SET_A_LIST_AS_PRIVATE() { return get().opts_to_set_a_list_as_private; }

std::map<std::string, std::string> find_invalid_cfg_parameters(const json& settings) {
    return get().find_invalid_cfg_parameters(settings);
}

}  // namespace Orvane::Mailman

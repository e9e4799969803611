// Orvane::ExpVar::Utils (stand-in): facts about the server that pages show.
//
// haspostgres() is the server setting `haspostgres` (true when set to a
// true value). Registered as the component "Orvane::ExpVar::Utils".
#pragma once

#include <functional>

namespace Orvane::ExpVar::Utils {

bool haspostgres();

struct Interface {
    std::function<bool()> haspostgres;
};

}  // namespace Orvane::ExpVar::Utils

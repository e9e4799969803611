/*
 * Replaces dots one for one, so a.b and a_b give the same owner name.
 */
#include "Orvane/DB/Utils.hpp"

namespace Orvane::DB::Utils {

std::string username_to_dbowner(std::string_view user) {
    std::string out(user);
    for (auto& c : out)
        if (c == '.') c = '_';
    return out;
}

}  // namespace Orvane::DB::Utils

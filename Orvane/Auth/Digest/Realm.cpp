#include "Orvane/Auth/Digest/Realm.hpp"

namespace Orvane::Auth::Digest::Realm {

std::string get_realm() { return REALM; }

}  // namespace Orvane::Auth::Digest::Realm

// Orvane::UUID: random (version 4) UUIDs.
#pragma once

#include <string>

namespace Orvane::UUID {

// A new version 4 UUID in its 36-character lower-case text form
// ("xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", y one of 8 9 a b), from the
// kernel's random source (Orvane::Rand::Get). Throws
// Exception::Rand::Unavailable when there is no random source.
std::string random_uuid();

}  // namespace Orvane::UUID

// Orvane::Email::Forwarders (stand-in): the panel's count of an account's
// forwarders, for the mail API's count_forwarders.
#pragma once

namespace Orvane::Email::Forwarders {

// The number of (address, destination) pairs that list_forwarders shows
// over every domain of the current account. Throws as the alias stores.
long count();

}  // namespace Orvane::Email::Forwarders

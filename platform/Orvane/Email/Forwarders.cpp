/*
 * Adds up the destinations of each forwarding address, so one address with three destinations
 * counts as three.
 */
#include "platform/Orvane/Email/Forwarders.hpp"

#include "Orvane/API/Email/Routing.hpp"

namespace Orvane::Email::Forwarders {

long count() {
    long n = 0;
    for (const auto& [address, destinations] : API::Email::_listforwards()) n += static_cast<long>(destinations.size());
    return n;
}

}  // namespace Orvane::Email::Forwarders

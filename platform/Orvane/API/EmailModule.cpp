// The dispatcher's module "Email": the mail API's functions, registered at
// start-up (this library is linked whole, so the registration is never
// dropped by the linker).
#include "Orvane/API/Email.hpp"

namespace {
const bool registered = (Orvane::API::Email::register_all(), true);
}  // namespace

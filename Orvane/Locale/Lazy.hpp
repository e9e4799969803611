// Orvane::Locale::Lazy: the shared locale handle for code that should not
// make one before it is needed.
#pragma once

#include <memory>

#include "Orvane/Locale.hpp"

namespace Orvane::Locale::Lazy {

// Orvane::Locale::lh(): the shared handle, made on the first call.
std::shared_ptr<Orvane::Locale::Handle> lh();

}  // namespace Orvane::Locale::Lazy

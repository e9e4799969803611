/*
 * Forwards to the shared handle of Orvane::Locale and keeps no state.
 */
#include "Orvane/Locale/Lazy.hpp"

namespace Orvane::Locale::Lazy {

std::shared_ptr<Orvane::Locale::Handle> lh() { return Orvane::Locale::lh(); }

}  // namespace Orvane::Locale::Lazy

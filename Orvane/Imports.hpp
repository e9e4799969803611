// Orvane::Imports: the two helpers a package takes into use lazily, a logger
// and a locale handle, each made on first use and kept.
//
// The locale handle formats through the locale hook of Orvane::Exception
// (Exception::localize): until the locale layer installs its hook, "[_1]"
// placeholders are substituted plainly.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Orvane/Exception.hpp"

namespace Orvane {
class Logger;
}

namespace Orvane::Imports {

// The kept logger: one Orvane::Logger made with no options.
std::shared_ptr<Logger> logger();

// A locale handle: maketext formats a phrase in bracket notation with its
// arguments in the visitor's language (plainly without a locale hook).
// Never throws (except std::bad_alloc); keeps errno.
class LocaleHandle {
public:
    std::string maketext(std::string_view phrase, const Exception::Args& args = {}) const;
};

// The kept locale handle.
std::shared_ptr<const LocaleHandle> locale();

// Forgets both, so the next call makes them again.
void _reset_lazy_facade();

}  // namespace Orvane::Imports

/*
 * Sets a umask for a scope and puts the earlier one back at its end.
 */
#include "Orvane/Umask.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"

namespace Orvane {

Umask::Umask(mode_t new_umask) noexcept : old_(::umask(new_umask)), new_(new_umask) {}

Umask::~Umask() {
    ErrnoGuard keep;
    // umask returns the value it replaces, so the restoring call also reveals whether the code in
    // between changed it.
    const mode_t current = ::umask(old_);
    if (current != new_) {
        char text[160];
        std::snprintf(text, sizeof text, "The umask was changed from %04o to %04o while %04o was set; restoring %04o.",
                      static_cast<unsigned>(new_), static_cast<unsigned>(current), static_cast<unsigned>(new_),
                      static_cast<unsigned>(old_));
        // An exception leaving a destructor would end the program.
        try {
            Debug::log_warn(text);
        } catch (...) {
        }
    }
}

}  // namespace Orvane

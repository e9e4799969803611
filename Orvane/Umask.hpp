// Orvane::Umask: a scope with another umask.
#pragma once

#include <sys/types.h>

namespace Orvane {

class Umask {
public:
    // Sets the umask to `new_umask` until the guard goes.
    explicit Umask(mode_t new_umask) noexcept;
    // Restores the earlier umask; warns (old, new and current umask in octal)
    // when the code in between changed it. Never throws.
    ~Umask();
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

    mode_t previous() const noexcept { return old_; }

private:
    mode_t old_;
    mode_t new_;
};

}  // namespace Orvane

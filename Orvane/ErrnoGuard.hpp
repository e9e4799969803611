// Orvane::ErrnoGuard: keeps the caller's errno across a reporting helper.
#pragma once

#include <cerrno>

namespace Orvane {

class ErrnoGuard {
public:
    ErrnoGuard() noexcept : saved_(errno) {}
    ~ErrnoGuard() { errno = saved_; }
    ErrnoGuard(const ErrnoGuard&) = delete;
    ErrnoGuard& operator=(const ErrnoGuard&) = delete;
    int saved() const noexcept { return saved_; }

private:
    int saved_;
};

}  // namespace Orvane

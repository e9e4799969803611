// Orvane::Quota::Test: whether an account can still write to its home
// directory (a full disk quota shows up as a failed write, fsync or close).
#pragma once

#include <optional>
#include <string>

namespace Orvane::Quota::Test {

inline constexpr std::size_t TESTSIZE = 1048576;

struct Outcome {
    bool ok = false;
    std::string error;  // localised, on failure
    explicit operator bool() const { return ok; }
};

// Writes TESTSIZE bytes to a new probe file (O_CREAT|O_EXCL|O_NOFOLLOW, mode
// 0600) in `homedir` (default: the effective user's home directory from the
// password cache), syncs and closes it, and removes it whatever happens. A
// failed open, a short write, a failed fsync or close is a failure; its text
// names the size, the file, the step with the system error and the
// effective uid. Never throws.
Outcome quotatest(const std::optional<std::string>& homedir = std::nullopt);

// 1, or throws Exception::Generic "Quota test failed: <reason>".
int quotatest_or_die(const std::optional<std::string>& homedir = std::nullopt);

}  // namespace Orvane::Quota::Test

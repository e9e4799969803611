// Orvane::Finally: clean-up code that runs when a scope ends.
//
//   Finally cleanup({[&] { ::unlink(tmp.c_str()); }});
//   ...                       // work that may throw
//   cleanup.skip();           // keep the file after all
//
// The guard runs its functions in the order given, when it is destroyed,
// in the process that made it only: a copy inherited by a forked child does
// nothing there. A function that throws is reported as a warning and the
// remaining ones still run. errno is the same after the clean-up as before.
// During the process's final teardown nothing runs; a line naming the
// program and the place the guard was made goes to standard error instead
// (the logger may be gone by then).
#pragma once

#include <sys/types.h>

#include <deque>
#include <functional>
#include <source_location>
#include <vector>

namespace Orvane {

class Finally {
public:
    using Function = std::function<void()>;

    // A guard that will run `todo`. Never throws (except std::bad_alloc).
    explicit Finally(std::vector<Function> todo = {},
                     std::source_location where = std::source_location::current());
    Finally(Finally&& other) noexcept;
    Finally& operator=(Finally&&) = delete;
    Finally(const Finally&) = delete;
    Finally& operator=(const Finally&) = delete;
    // Runs what is left to do (see above). Never throws.
    ~Finally();

    // Appends clean-up functions.
    void add(Function fn);
    void add(std::vector<Function> fns);

    // Takes every pending function out and returns them: nothing runs at
    // scope exit.
    [[nodiscard]] std::vector<Function> skip();

    // The number of functions still to run.
    std::size_t pending() const noexcept { return todo_.size(); }

private:
    void run() noexcept;

    pid_t pid_;
    std::deque<Function> todo_;
    std::source_location from_;
};

}  // namespace Orvane

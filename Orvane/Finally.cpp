/*
 * Keeps a queue of clean-up functions and drains it when the guard is destroyed. Taking the
 * functions out or moving the guard empties the queue, and an empty queue makes the destructor do
 * nothing. The process ID stored at construction decides whether a run happens at all.
 */
#include "Orvane/Finally.hpp"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>

#include "Orvane/Debug.hpp"
#include "Orvane/Destruct.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane {

Finally::Finally(std::vector<Function> todo, std::source_location where)
    : pid_(::getpid()), todo_(std::make_move_iterator(todo.begin()), std::make_move_iterator(todo.end())),
      from_(where) {}

Finally::Finally(Finally&& other) noexcept
    : pid_(other.pid_), todo_(std::move(other.todo_)), from_(other.from_) {
    // A moved-from deque has unspecified content; clearing it makes sure the functions run from
    // one guard only.
    other.todo_.clear();
}

Finally::~Finally() { run(); }

void Finally::add(Function fn) { todo_.push_back(std::move(fn)); }

void Finally::add(std::vector<Function> fns) {
    for (auto& fn : fns) todo_.push_back(std::move(fn));
}

std::vector<Finally::Function> Finally::skip() {
    std::vector<Function> out(std::make_move_iterator(todo_.begin()), std::make_move_iterator(todo_.end()));
    todo_.clear();
    return out;
}

void Finally::run() noexcept {
    // A forked child has a different pid, so its copy leaves shared things such as files to the
    // parent.
    if (todo_.empty() || ::getpid() != pid_) return;
    ErrnoGuard keep;
    if (Destruct::in_dangerous_global_destruction()) {
        // The logger may already be gone: the report goes straight to
        // standard error.
        try {
            std::string line = std::string(program_invocation_short_name) + ": a clean-up guard made at " +
                               from_.file_name() + " line " + std::to_string(from_.line()) +
                               " was still pending when the process ended; its clean-up did not run.\n";
            [[maybe_unused]] auto n = ::write(2, line.data(), line.size());
        } catch (...) {
        }
        todo_.clear();
        return;
    }
    while (!todo_.empty()) {
        Function fn = std::move(todo_.front());
        // Taken out before the call, so a function that throws is not run again, and functions
        // added during the run are still reached.
        todo_.pop_front();
        try {
            if (fn) fn();
        } catch (...) {
            try {
                Debug::log_warn("A clean-up function failed: " + Exception::get_string(std::current_exception()));
            } catch (...) {
            }
        }
    }
}

}  // namespace Orvane

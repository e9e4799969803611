// Orvane::ProcessTitle: the title that ps and /proc/PID/cmdline show for
// this process.
//
// As servers do on Linux, the title is written over the process's argument
// area: init() saves the arguments and moves the environment strings to the
// heap, which frees the area from argv[0] to the end of the last environment
// string; set() writes the title there (cut to fit: the area never grows) and
// gives the kernel's short name (comm, 15 bytes) through prctl(PR_SET_NAME).
// program_invocation_name and program_invocation_short_name are pointed at
// saved copies, so messages keep naming the program. A program that never
// calls init() keeps its title: set() changes nothing then.
//
//   int main(int argc, char** argv) {
//       Orvane::ProcessTitle::init(argc, argv);
//       ...
//       Orvane::ProcessTitle::Scoped note(Orvane::ProcessTitle::get() + " - waiting");
//   }
#pragma once

#include <string>
#include <string_view>

namespace Orvane::ProcessTitle {

// Takes over the argument area of main's `argv` (once; later calls do
// nothing). Call it first in main, before any thread starts and before
// anything keeps pointers into the environment. Never throws.
void init(int argc, char** argv) noexcept;

// True once init() took over an argument area.
bool initialised() noexcept;

// The current title: the last one set, else the arguments joined by spaces,
// else (no init) program_invocation_name. Never throws (except
// std::bad_alloc).
std::string get();

// Makes `title` the process's title. Returns false, changing nothing,
// before init(). Never throws.
bool set(std::string_view title) noexcept;

// Sets a title for a scope and puts the one before it back at its end (in
// the process that made it only). Does nothing before init().
class Scoped {
public:
    explicit Scoped(std::string_view title);
    ~Scoped();
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

private:
    std::string previous_;
    int pid_;
    bool active_;
};

}  // namespace Orvane::ProcessTitle

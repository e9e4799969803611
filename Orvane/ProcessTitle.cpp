#include "Orvane/ProcessTitle.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace Orvane::ProcessTitle {
namespace {

struct State {
    char* area = nullptr;  // where argv[0] was
    std::size_t size = 0;  // bytes up to the end of the last string of the area
    std::string title;     // the current title
    // The copies of the arguments and of the environment: kept for the
    // process, also once setenv(3) has given environ a new array.
    char** arguments = nullptr;
    char** environment = nullptr;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void init(int argc, char** argv) noexcept {
    State& s = state();
    if (s.area || argc <= 0 || !argv || !argv[0]) return;
    try {
        // The area: the argument strings, then the environment strings that
        // directly follow them, as the kernel lays them out.
        char* const start = argv[0];
        char* end = start;
        std::string joined;
        for (int i = 0; i < argc && argv[i] == end; ++i) {
            end = argv[i] + std::strlen(argv[i]) + 1;
            if (!joined.empty()) joined += ' ';
            joined += argv[i];
        }
        std::size_t count = 0;
        while (environ && environ[count]) ++count;
        // Copies first: on a failed allocation nothing has changed.
        char** moved = static_cast<char**>(std::calloc(count + 1, sizeof(char*)));
        char** args = static_cast<char**>(std::calloc(static_cast<std::size_t>(argc), sizeof(char*)));
        if (!moved || !args) {
            std::free(moved);
            std::free(args);
            return;
        }
        s.environment = moved;
        s.arguments = args;
        for (std::size_t i = 0; i < count; ++i) {
            if (environ[i] == end) end = environ[i] + std::strlen(environ[i]) + 1;
            if (!(moved[i] = ::strdup(environ[i]))) return;
        }
        for (int i = 0; i < argc && argv[i]; ++i)
            if (!(args[i] = ::strdup(argv[i]))) return;

        // Names that point into the area keep naming the program.
        ::program_invocation_name = args[0];
        const char* slash = std::strrchr(args[0], '/');
        ::program_invocation_short_name = const_cast<char*>(slash ? slash + 1 : args[0]);
        for (int i = 0; i < argc && argv[i]; ++i) argv[i] = args[i];
        environ = moved;
        s.area = start;
        s.size = static_cast<std::size_t>(end - start);
        s.title = std::move(joined);
    } catch (...) {
    }
}

bool initialised() noexcept { return state().area != nullptr; }

std::string get() {
    const State& s = state();
    if (s.area) return s.title;
    return ::program_invocation_name ? ::program_invocation_name : "";
}

bool set(std::string_view title) noexcept {
    State& s = state();
    if (!s.area || s.size == 0) return false;
    try {
        s.title.assign(title);
    } catch (...) {
        return false;
    }
    const std::size_t n = std::min(title.size(), s.size - 1);
    std::memcpy(s.area, title.data(), n);
    std::memset(s.area + n, 0, s.size - n);
    char comm[16] = {};
    std::memcpy(comm, title.data(), std::min(title.size(), sizeof comm - 1));
    ::prctl(PR_SET_NAME, comm, 0, 0, 0);
    return true;
}

Scoped::Scoped(std::string_view title) : pid_(::getpid()), active_(initialised()) {
    if (!active_) return;
    previous_ = get();
    set(title);
}

Scoped::~Scoped() {
    if (active_ && ::getpid() == pid_) set(previous_);
}

}  // namespace Orvane::ProcessTitle

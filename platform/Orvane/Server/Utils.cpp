/*
 * Decides whether the current process runs below the web service by walking up its parents through
 * /proc. A value in SUBPROCESS_OF_OVSRVD takes precedence; otherwise the result of the walk is
 * cached together with the process id it was found for. The registered component calls the same
 * function, so both ways of asking share the setting and the cache.
 */
#include "platform/Orvane/Server/Utils.hpp"

#include <unistd.h>

#include <fstream>
#include <string>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Server::Utils {

std::optional<bool> SUBPROCESS_OF_OVSRVD;

namespace {

constexpr int MAX_ANCESTORS = 64;

// The parent process id and the name of `pid`, from /proc/PID/stat
// ("PID (NAME) STATE PPID ..."; the name may hold spaces and parentheses).
bool read_stat(pid_t pid, pid_t& parent, std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return false;
    auto open = line.find('(');
    // The last ')' ends the name, which may hold some itself: "12 (my (x)) S 7" gives the name "my
    // (x)" and the parent 7.
    auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = line.substr(open + 1, close - open - 1);
    std::size_t pos = close + 2;  // ") " then the state letter
    if (pos + 2 > line.size()) return false;
    pos = line.find(' ', pos);
    if (pos == std::string::npos) return false;
    try {
        parent = static_cast<pid_t>(std::stol(line.substr(pos + 1)));
    } catch (...) {
        return false;
    }
    return true;
}

bool has_service_ancestor() {
    pid_t pid = ::getppid();
    // Process 1 and a parent of 0 end the walk untested; the cap bounds it whatever /proc reports.
    for (int i = 0; i < MAX_ANCESTORS && pid > 1; ++i) {
        pid_t parent = 0;
        std::string name;
        if (!read_stat(pid, parent, name)) return false;
        if (name == SERVICE_PROCESS_NAME) return true;
        pid = parent;
    }
    return false;
}

const bool registered = Registry::add(
    {"Orvane::Server::Utils", {}, {}, ServerUtilsInterface{[] { return is_subprocess_of_ovsrvd(); }}});

}  // namespace

bool is_subprocess_of_ovsrvd() {
    if (SUBPROCESS_OF_OVSRVD) return *SUBPROCESS_OF_OVSRVD;
    ErrnoGuard keep;
    static pid_t checked_pid = 0;
    static bool answer = false;
    // A forked child inherits both statics but has another id, so it walks its own ancestry again.
    // The initial 0 matches no caller and forces the first walk.
    if (checked_pid != ::getpid()) {
        answer = has_service_ancestor();
        checked_pid = ::getpid();
    }
    return answer;
}

}  // namespace Orvane::Server::Utils

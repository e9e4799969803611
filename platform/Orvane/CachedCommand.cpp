#include "platform/Orvane/CachedCommand.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/GlobalCache.hpp"
#include "Orvane/HiRes.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::CachedCommand {

namespace {

struct Remembered {
    std::string output;
    double when = 0;           // the time of the run
    double program_mtime = 0;  // the program's modification time then
};

std::map<std::vector<std::string>, Remembered>& remembered() {
    static std::map<std::vector<std::string>, Remembered> m;
    return m;
}

std::vector<std::string> key_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> key{program};
    key.insert(key.end(), args.begin(), args.end());
    return key;
}

double program_mtime(const std::string& program) {
    const auto st = HiRes::stat(program);
    return st ? st->mtime : 0;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

std::optional<std::string> remember(const std::string& program, const std::vector<std::string>& args) {
    auto out = run(program, args);
    if (out) remembered()[key_of(program, args)] = {*out, HiRes::time(), program_mtime(program)};
    return out;
}

const bool registered = Registry::add(
    {"Orvane::CachedCommand", {}, {}, CachedCommandInterface{cachedcommand, cachedmcommand}});

}  // namespace

std::optional<std::string> run(const std::string& program, const std::vector<std::string>& args) {
    ErrnoGuard keep;
    if (program.empty() || program.front() != '/') return std::nullopt;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    FileUtils::Fd read_end(fds[0]), write_end(fds[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, write_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char path_env[] = "PATH=/usr/bin:/bin";
    char lang_env[] = "LANG=C";
    char* envp[] = {path_env, lang_env, nullptr};

    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    write_end.reset();
    if (rc != 0) return std::nullopt;

    std::string output;
    bool failed = false;
    const double deadline = HiRes::time() + RUN_TIMEOUT;
    char buf[65536];
    for (;;) {
        const double left = deadline - HiRes::time();
        if (left <= 0) {
            failed = true;
            break;
        }
        struct pollfd p = {read_end.get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            failed = true;
            break;
        }
        const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = n < 0;
            break;
        }
        output.append(buf, static_cast<std::size_t>(n));
        if (output.size() > MAX_OUTPUT) {
            failed = true;
            break;
        }
    }
    if (failed) ::kill(pid, SIGKILL);
    const int status = wait_for(pid);
    if (failed || status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

std::optional<std::string> cachedcommand(const std::string& program, const std::vector<std::string>& args) {
    auto it = remembered().find(key_of(program, args));
    if (it != remembered().end() && it->second.program_mtime == program_mtime(program)) return it->second.output;
    return remember(program, args);
}

std::optional<std::string> cachedmcommand(double max_age, const std::string& program,
                                          const std::vector<std::string>& args) {
    auto it = remembered().find(key_of(program, args));
    if (max_age > 0 && it != remembered().end() && HiRes::time() - it->second.when < max_age)
        return it->second.output;
    return remember(program, args);
}

void clearcache() { remembered().clear(); }

}  // namespace Orvane::CachedCommand

#include "Orvane/SafeRun/Object.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Orvane/AccessIds/ReducedPrivileges.hpp"
#include "Orvane/AccessIds/SetUids.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Env.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FHUtils/CloseFrom.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/ForkAsync.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Sys/Setsid/Fast.hpp"

extern char** environ;

namespace Orvane::Exception {
std::string ProcessFailedTimeout::fields_phrase(Args& args) const {
    args.push_back(get("process_name"));
    args.push_back(get("timeout"));
    return "“[_1]” did not finish within [_2] seconds and was ended.";
}
}  // namespace Orvane::Exception

namespace Orvane::Exception::SafeRun {
std::string ProgramNotFound::fields_phrase(Args& args) const {
    args.push_back(get("program"));
    return "The program “[_1]” does not exist.";
}
}  // namespace Orvane::Exception::SafeRun

namespace Orvane::SafeRun {

using FileUtils::Fd;
using Clock = std::chrono::steady_clock;

struct Object::Outcome {
    std::string program;
    std::vector<std::string> args;
    std::string command;
    int status = 0;
    bool exec_failed = false;
    pid_t pid = 0;
    std::optional<std::string> out;
    std::optional<std::string> err;
    std::optional<double> timed_out;
};

namespace {

constexpr std::string_view NULL_DEVICE = "/dev/null";
constexpr int SIGNALS_RESET[] = {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

// A signal handling changed for the length of a run, then put back.
class SignalScope {
public:
    SignalScope(int signo, void (*handler)(int)) : signo_(signo) {
        struct sigaction sa {};
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        ::sigaction(signo, &sa, &old_);
    }
    ~SignalScope() { ::sigaction(signo_, &old_, nullptr); }
    SignalScope(const SignalScope&) = delete;
    SignalScope& operator=(const SignalScope&) = delete;

private:
    int signo_;
    struct sigaction old_ {};
};

// A descriptor of the caller that may stand below 3: a duplicate above 2,
// so placing the child's standard streams cannot overwrite it.
Fd dup_above_stderr(int fd) {
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        const int error = errno;
        throw Exception::IO::DupError({{"error", error}, {"fd", fd}});
    }
    return Fd(copy);
}

bool is_open_descriptor(int fd) { return fd >= 0 && ::fcntl(fd, F_GETFD) != -1; }

struct Pipe {
    Fd read;
    Fd write;
};

Pipe make_pipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        const int error = errno;
        throw Exception::IO::PipeError(Exception::Fields{{"error", error}});
    }
    return {Fd(ends[0]), Fd(ends[1])};
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

// One output stream of the child as the parent sees it.
struct Stream {
    Fd read;                     // the parent's end (none: nothing to drain)
    std::string* text = nullptr;  // collected here
    std::ostream* sink = nullptr;  // or copied here
};

// The child's environment.
std::vector<std::string> child_environment(bool keep_env, const std::string& user, const std::string& home) {
    std::vector<std::string> env;
    auto has = [&](std::string_view name) {
        for (const auto& e : env)
            if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=') return true;
        return false;
    };
    if (keep_env) {
        for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
    } else {
        env.push_back("PATH=" + Env::get_safe_path());
        for (const auto& name : Env::safe_env_var_names()) {
            if (name == "PATH") continue;
            const char* v = std::getenv(name.c_str());
            if (v && *v && std::string_view(v) != "0") env.push_back(name + "=" + v);
        }
    }
    if (!has("HOME")) env.push_back("HOME=" + home);
    if (!has("USER")) env.push_back("USER=" + user);
    if (!has("TMP")) env.push_back("TMP=" + home + "/tmp");
    if (!has("TEMP")) env.push_back("TEMP=" + home + "/tmp");
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

std::string exec_failed_message(int error) {
    return std::string(EXEC_FAILED_TEXT) + ": " + std::strerror(error) + "\n";
}

int wait_blocking(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return status;
}

// Waits for `pid` until `deadline`; the status, or nothing at the deadline.
std::optional<int> wait_until(pid_t pid, Clock::time_point deadline) {
    Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        if (r < 0 && errno != EINTR) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return std::nullopt;
        if (pidfd) {
            pollfd p{pidfd.get(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
        } else {
            ::usleep(static_cast<useconds_t>(std::min<long long>(left, 20) * 1000));
        }
    }
}

int kill_child(pid_t pid) {
    try {
        const auto& k = Registry::provided<KillInterface>(KILL_MODULE);
        if (k.safekill_single_pid) return k.safekill_single_pid(pid, SAFEKILL_TIMEOUT);
    } catch (...) {
    }
    ::kill(pid, SIGKILL);
    return wait_blocking(pid);
}

// The input as the feeding loop sees it.
struct Feeder {
    Fd write;
    std::string_view text;      // what is left of a text
    std::istream* stream = nullptr;
    std::string block;          // the block read from the stream
    std::size_t offset = 0;     // into block
    bool stream_done = false;

    bool active() const { return write.is_open(); }
    // The bytes to write next; refills from the stream. Empty: all written.
    std::string_view pending(const std::string& command) {
        if (!stream) return text;
        if (offset < block.size()) return std::string_view(block).substr(offset);
        if (stream_done) return {};
        block.resize(CHUNK_SIZE);
        stream->read(block.data(), static_cast<std::streamsize>(CHUNK_SIZE));
        block.resize(static_cast<std::size_t>(stream->gcount()));
        offset = 0;
        if (stream->bad()) {
            throw Exception::IO::FileReadError(
                {{"error", errno ? errno : EIO}, {"length", CHUNK_SIZE}, {"command", command}});
        }
        if (stream->eof() || block.empty()) stream_done = true;
        return block;
    }
    void advance(std::size_t n) {
        if (stream)
            offset += n;
        else
            text.remove_prefix(n);
    }
    std::size_t left() const { return stream ? block.size() - offset : text.size(); }
};

// The poll loop: feeds the input and drains the outputs until both are done
// or a time-out strikes. Returns the time-out that struck.
std::optional<double> pump(Feeder& feed, std::vector<Stream*>& streams, Clock::time_point start, double timeout,
                           double read_timeout, const std::string& command) {
    auto last_progress = Clock::now();
    std::vector<char> buf(CHUNK_SIZE);
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Stream*> polled;
        if (feed.active()) {
            if (feed.pending(command).empty()) {
                feed.write.close();
            } else {
                fds.push_back({feed.write.get(), POLLOUT, 0});
            }
        }
        const bool feeding = feed.active();
        for (auto* s : streams)
            if (s->read) {
                fds.push_back({s->read.get(), POLLIN, 0});
                polled.push_back(s);
            }
        if (fds.empty()) return std::nullopt;

        int wait_ms = -1;
        const auto now = Clock::now();
        auto consider = [&](double limit, Clock::time_point from) {
            if (limit <= 0) return;
            const auto end = from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
            const long long ms = std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1);
            if (wait_ms < 0 || ms < wait_ms) wait_ms = static_cast<int>(std::min<long long>(ms, 1 << 30));
        };
        consider(timeout, start);
        consider(read_timeout, last_progress);

        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            throw Exception::IO::PollError(Exception::Fields{{"error", error}});
        }
        if (ready == 0) {
            // Struck only once the limit has really passed.
            const auto t = Clock::now();
            if (timeout > 0 && t - start >= std::chrono::duration<double>(timeout)) return timeout;
            if (read_timeout > 0 && t - last_progress >= std::chrono::duration<double>(read_timeout)) return read_timeout;
            continue;
        }

        std::size_t i = 0;
        if (feeding) {
            const short rev = fds[0].revents;
            ++i;
            if (rev & (POLLERR | POLLHUP | POLLNVAL)) {
                feed.write.close();  // the program closed its input
            } else if (rev & POLLOUT) {
                const auto chunk = feed.pending(command);
                const ssize_t n = ::write(feed.write.get(), chunk.data(), std::min(chunk.size(), CHUNK_SIZE));
                if (n > 0) {
                    feed.advance(static_cast<std::size_t>(n));
                    last_progress = Clock::now();
                } else if (n < 0 && errno == EPIPE) {
                    feed.write.close();
                } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                    const int error = errno;
                    throw Exception::IO::FileWriteError(
                        {{"error", error}, {"length", feed.left()}, {"command", command}});
                }
            }
        }
        for (std::size_t k = 0; k < polled.size(); ++k, ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL))) continue;
            Stream* s = polled[k];
            const ssize_t n = ::read(s->read.get(), buf.data(), buf.size());
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                s->read.close();
                continue;
            }
            last_progress = Clock::now();
            if (s->sink) {
                s->sink->write(buf.data(), n);
            } else if (s->text) {
                s->text->append(buf.data(), static_cast<std::size_t>(n));
            }
        }
    }
}

bool same_output(const Output& a, const Output& b) {
    if (const auto* d = std::get_if<Descriptor>(&a))
        if (const auto* e = std::get_if<Descriptor>(&b)) return d->fd == e->fd;
    if (const auto* s = std::get_if<std::ostream*>(&a))
        if (const auto* t = std::get_if<std::ostream*>(&b)) return *s == *t && *s != nullptr;
    return false;
}

}  // namespace

Object::Outcome Object::run(const Options& o) {
    Outcome out;
    if (o.program.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "program"}});
    out.program = o.program;
    out.args = o.args;
    out.command = o.program;
    for (const auto& a : o.args) out.command += " " + a;
    const double timeout = o.timeout.value_or(DEFAULT_TIMEOUT);
    const double read_timeout = o.read_timeout.value_or(DEFAULT_READ_TIMEOUT);
    if (!std::isfinite(timeout) || timeout < 0 || !std::isfinite(read_timeout) || read_timeout < 0)
        throw Exception::InvalidParameter(Exception::Fields{{"name", "timeout"}, {"value", timeout}});

    std::optional<std::string> path;
    if (o.program.find('/') != std::string::npos) {
        struct stat st {};
        if (::stat(o.program.c_str(), &st) != 0)
            throw Exception::SafeRun::ProgramNotFound(Exception::Fields{{"program", o.program}});
        path = o.program;
    } else {
        path = Env::find_program(o.program);
    }

    // Who the child is.
    std::string user, home;
    {
        std::optional<PwCache::Entry> me;
        if (!o.user || !o.homedir) me = PwCache::getpwuid_noshadow(::geteuid());
        user = o.user ? *o.user : (me ? me->name : "");
        home = o.homedir ? *o.homedir : (me ? me->dir : "");
        if (user.empty() || home.empty())
            throw Exception::Generic("The system could not find the user name and home directory of the user id “[_1]”.",
                                     {::geteuid()});
    }
    std::vector<std::string> env = child_environment(o.keep_env, user, home);

    // Outputs.
    Stream out_stream, err_stream;
    Fd child_out, child_err;  // the descriptors the child gets as 1 and 2
    bool merged = same_output(o.output, o.error_output);
    auto setup = [&](const Output& spec, Stream& stream, Fd& child_end, std::optional<std::string>& text) {
        if (const auto* d = std::get_if<Descriptor>(&spec)) {
            if (!is_open_descriptor(d->fd))
                throw Exception::InvalidParameter(Exception::Fields{{"name", "output"}, {"value", d->fd}});
            child_end = dup_above_stderr(d->fd);
            return;
        }
        Pipe p = make_pipe();
        set_nonblocking(p.read.get());
        stream.read = std::move(p.read);
        child_end = std::move(p.write);
        if (const auto* s = std::get_if<std::ostream*>(&spec); s && *s) {
            stream.sink = *s;
        } else {
            text.emplace();
        }
    };
    setup(o.output, out_stream, child_out, out.out);
    if (!merged) setup(o.error_output, err_stream, child_err, out.err);
    if (out.out) out_stream.text = &*out.out;
    if (out.err) err_stream.text = &*out.err;
    const int child_err_fd = merged ? child_out.get() : child_err.get();

    // Input.
    Feeder feed;
    Fd child_in;
    InputWriter writer;
    std::visit(
        [&](const auto& in) {
            using T = std::decay_t<decltype(in)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                child_in = Fd(::open(std::string(NULL_DEVICE).c_str(), O_RDONLY | O_CLOEXEC));
            } else if constexpr (std::is_same_v<T, Descriptor>) {
                if (!is_open_descriptor(in.fd))
                    throw Exception::InvalidParameter(Exception::Fields{{"name", "input"}, {"value", in.fd}});
                child_in = dup_above_stderr(in.fd);
            } else {
                std::string_view text;
                if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) text = in;
                if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) {
                    if (text.empty()) {
                        child_in = Fd(::open(std::string(NULL_DEVICE).c_str(), O_RDONLY | O_CLOEXEC));
                        return;
                    }
                }
                Pipe p = make_pipe();
                child_in = std::move(p.read);
                feed.write = std::move(p.write);
                set_nonblocking(feed.write.get());
                if constexpr (std::is_same_v<T, std::istream*>) feed.stream = in;
                if constexpr (std::is_same_v<T, InputWriter>) writer = in;
                feed.text = text;
            }
        },
        o.input);
    if (!child_in) {
        const int error = errno;
        throw Exception::IO::FileOpenError({{"path", std::string(NULL_DEVICE)}, {"error", error}});
    }

    SignalScope chld(SIGCHLD, SIG_DFL);
    SignalScope pipe_ignored(SIGPIPE, SIG_IGN);

    const bool reduced = AccessIds::ReducedPrivileges::privileges_reduced();
    const auto start = Clock::now();
    std::vector<std::string> argv_text{o.program};
    argv_text.insert(argv_text.end(), o.args.begin(), o.args.end());

    if (!o.before_exec && !reduced) {
        // Fast road.
        if (!path) {
            out.status = ENOENT << 8;
            out.exec_failed = true;
            if (out.out) out.out->clear();
            if (out.err) *out.err = exec_failed_message(ENOENT);
            return out;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, child_in.get(), 0);
        posix_spawn_file_actions_adddup2(&actions, child_out.get(), 1);
        posix_spawn_file_actions_adddup2(&actions, child_err_fd, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t def, none;
        sigemptyset(&def);
        for (int s : SIGNALS_RESET) sigaddset(&def, s);
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attr, &def);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        auto argv = pointers(argv_text);
        auto envp = pointers(env);
        ForkAsync::flush_standard_streams();
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, path->c_str(), &actions, &attr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (rc != 0) {
            out.status = (rc & 0xff) << 8;
            out.exec_failed = true;
            if (out.out) out.out->clear();
            if (out.err) *out.err = exec_failed_message(rc);
            return out;
        }
        out.pid = pid;
    } else {
        // Fork road.
        uid_t reduced_uid = ::geteuid();
        gid_t reduced_gid = ::getegid();
        const int in_fd = child_in.get(), out_fd = child_out.get();
        out.pid = ForkAsync::do_in_child([&] {
            if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(child_err_fd, 2) < 0) {
                const int error = errno;
                throw Exception::IO::DupError(Exception::Fields{{"error", error}});
            }
            if (reduced) {
                const auto& rp = Registry::provided<AccessIds::ReducedPrivileges::Interface>(
                    AccessIds::ReducedPrivileges::MODULE);
                rp._restore_privileges(0, 0);
                Sys::Setsid::Fast::fast_setsid();
                AccessIds::SetUids::setuids(AccessIds::Normalize::Ids{reduced_uid, {reduced_gid}});
            }
            if (o.before_exec) o.before_exec();
            for (int s : SIGNALS_RESET) ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            int error = ENOENT;
            if (path) {
                auto argv = pointers(argv_text);
                auto envp = pointers(env);
                FHUtils::CloseFrom::close_from(3);
                ::execve(path->c_str(), argv.data(), envp.data());
                error = errno;
            }
            const std::string msg = exec_failed_message(error);
            [[maybe_unused]] auto n = ::write(2, msg.data(), msg.size());
            ::_exit(2);
        });
    }

    if (o.after_fork) {
        try {
            o.after_fork(out.pid);
        } catch (...) {
            out.status = kill_child(out.pid);
            throw;
        }
    }

    // The child's ends belong to the child now.
    child_in.close();
    child_out.close();
    child_err.close();

    std::vector<Stream*> streams{&out_stream};
    if (!merged) streams.push_back(&err_stream);
    try {
        if (writer) {
            writer(feed.write.get());
            feed.write.close();
        }
        out.timed_out = pump(feed, streams, start, timeout, read_timeout, out.command);
    } catch (...) {
        out.status = kill_child(out.pid);
        throw;
    }
    feed.write.close();

    if (!out.timed_out) {
        ErrnoGuard keep;
        if (timeout > 0) {
            // The outputs are closed; the program may still be running.
            auto status = wait_until(out.pid, start + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(timeout)));
            if (status) {
                out.status = *status;
            } else {
                out.timed_out = timeout;
            }
        } else {
            out.status = wait_blocking(out.pid);
        }
    }
    if (out.timed_out) out.status = kill_child(out.pid);

    if (!out.timed_out && ((out.status >> 8) & 0xff) == 2 && (out.status & 0x7f) == 0 && out.err &&
        out.err->find(EXEC_FAILED_TEXT) != std::string::npos)
        out.exec_failed = true;
    return out;
}

Object::Object(Outcome o)
    : ChildErrorStringifier(o.status, o.command),
      program_(std::move(o.program)),
      args_(std::move(o.args)),
      child_pid_(o.pid),
      stdout_(std::move(o.out)),
      stderr_(std::move(o.err)),
      timed_out_after_(o.timed_out) {
    _exec_failed = o.exec_failed;
}

Object::Object(const Options& options) : Object(run(options)) {}

Object Object::new_or_die(const Options& options) {
    Object o(options);
    o.die_if_error();
    return o;
}

const std::string& Object::stdout_r() const {
    if (!stdout_) throw Exception::Generic("The standard output of “[_1]” was not collected.", {command_text()});
    return *stdout_;
}

const std::string& Object::stderr_r() const {
    if (!stderr_) throw Exception::Generic("The standard error of “[_1]” was not collected.", {command_text()});
    return *stderr_;
}

std::string Object::command_text() const {
    std::string out = program_;
    for (const auto& a : args_) out += " " + a;
    return out;
}

Exception::Fields Object::_extra_error_args_for_die_if_error() const {
    return {{"pid", child_pid_}, {"stdout", stdout()}, {"stderr", stderr()}};
}

std::vector<ChildErrorStringifier::Phrase> Object::_additional_phrases_for_autopsy() const {
    if (!timed_out_after_) return {};
    return {{"The system ended the process after [_1] seconds.", {*timed_out_after_}}};
}

Exception::Ptr Object::to_exception() const {
    if (timed_out_after_) {
        return std::make_shared<Exception::ProcessFailedTimeout>(Exception::Fields{
            {"process_name", command_text()},
            {"pid", child_pid_ ? Exception::json(child_pid_) : Exception::json()},
            {"timeout", *timed_out_after_},
            {"stdout", stdout()},
            {"stderr", stderr()}});
    }
    return ChildErrorStringifier::to_exception();
}

const Object& Object::die_if_error() const {
    if (auto e = to_exception()) e->rethrow();
    return *this;
}

}  // namespace Orvane::SafeRun

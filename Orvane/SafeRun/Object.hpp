// Orvane::SafeRun::Object: running an external program.
//
// One object per run: the constructor starts the program from an argv (never
// a shell string; a bare name is looked up in the safe PATH only), feeds its
// standard input while it drains its standard output and standard error in
// one poll loop, under an overall time-out that covers the input too, waits
// for it and keeps the outcome. A program that cannot be started, a failed
// exit, a signal or a time-out are kept in the object, not thrown;
// new_or_die() and die_if_error() turn them into exceptions.
//
// Unless keep_env is set, the program gets only the safe environment
// variables (Orvane::Env), HOME, USER, TMP and TEMP; the identity comes from
// the password cache, never from the C library. Every pipe is close-on-exec.
//
//   Orvane::SafeRun::Options o;
//   o.program = "sha256sum";
//   o.input = std::string_view(data);
//   auto run = Orvane::SafeRun::Object::new_or_die(o);
//   use(run.stdout());
#pragma once

#include <sys/types.h>

#include <functional>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Orvane/ChildErrorStringifier.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane::Exception {
// The run did not end within its time-out. Fields: process_name, pid,
// timeout, stdout, stderr.
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(ProcessFailedTimeout, ProcessFailed, "ProcessFailed::Timeout");
}  // namespace Orvane::Exception

namespace Orvane::Exception::SafeRun {
// A program given as a path does not exist. Fields: program.
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(ProgramNotFound, Error, "SafeRun::ProgramNotFound");
}  // namespace Orvane::Exception::SafeRun

namespace Orvane::SafeRun {

// What the runner needs from the installation's process-kill component
// (registered as KILL_MODULE): end the child `pid` with TERM, wait up to
// `grace` seconds, then KILL; give its wait status.
struct KillInterface {
    std::function<int(pid_t pid, double grace)> safekill_single_pid;
};
inline constexpr std::string_view KILL_MODULE = "Orvane::Kill::Single";

// An open descriptor of the caller.
struct Descriptor {
    int fd = -1;
};
// Called with the writing end of the input pipe (non-blocking); it must not
// block, and it does not close the descriptor.
using InputWriter = std::function<void(int fd)>;

// Standard input: none (the null device); a text (copied) or a view of a
// text that outlives the run; a descriptor given to the child as it is; a
// stream copied in CHUNK_SIZE blocks; a writer.
using Input = std::variant<std::monostate, std::string, std::string_view, Descriptor, std::istream*, InputWriter>;
// Standard output or error: collected in the object; a descriptor the child
// writes to directly; a stream the output is copied to. The same descriptor
// or stream for both merges them.
using Output = std::variant<std::monostate, Descriptor, std::ostream*>;

inline constexpr double DEFAULT_TIMEOUT = 600;      // seconds for the whole run
inline constexpr double DEFAULT_READ_TIMEOUT = 0;   // seconds without progress (0: no limit)
inline constexpr double SAFEKILL_TIMEOUT = 1;       // grace given to the kill component
inline constexpr std::size_t CHUNK_SIZE = 65536;
// Recognisable inside standard error when the program could not be started.
inline constexpr std::string_view EXEC_FAILED_TEXT = "The system failed to start the program";

struct Options {
    std::string program;
    std::vector<std::string> args;
    Input input;
    Output output;
    Output error_output;
    std::optional<double> timeout;       // DEFAULT_TIMEOUT when unset; 0: none
    std::optional<double> read_timeout;  // DEFAULT_READ_TIMEOUT when unset
    bool keep_env = false;               // the child keeps the whole environment
    std::optional<std::string> user;     // USER for the child (default: the effective uid's name)
    std::optional<std::string> homedir;  // HOME for the child (default: that user's home)
    std::function<void()> before_exec;   // run in the child right before the program
    std::function<void(pid_t)> after_fork;  // run in the parent with the child's pid
};

class Object : public ChildErrorStringifier {
public:
    // Runs the program (see the package comment) and returns the finished
    // object. Throws Exception::MissingParameter without a program,
    // Exception::SafeRun::ProgramNotFound for a program path that does not
    // exist, Exception::InvalidParameter for an output descriptor that is not
    // open, Exception::Generic when the user's name or home directory is
    // unknown, Exception::IO::PipeError / ForkError when the run cannot be set
    // up, Exception::IO::FileWriteError (error, length = bytes left,
    // command) when feeding the input fails other than by the program
    // closing it, Exception::IO::FileReadError (error, length, command) when
    // reading the input stream fails. A child still running is ended before
    // anything is thrown.
    explicit Object(const Options& options);
    // The same, then die_if_error().
    static Object new_or_die(const Options& options);

    // The collected texts ("" for a stream that went to the caller).
    std::string stdout() const { return stdout_ ? *stdout_ : std::string(); }
    std::string stderr() const { return stderr_ ? *stderr_ : std::string(); }
    // The collected texts by reference. Throw Exception::Generic (with a
    // stack trace) when that output went to the caller instead.
    const std::string& stdout_r() const;
    const std::string& stderr_r() const;

    pid_t child_pid() const { return child_pid_; }
    const std::string& program() const { return program_; }
    const std::vector<std::string>& args() const { return args_; }
    // The time-out that struck, or nothing.
    std::optional<double> timed_out() const { return timed_out_after_; }

    // The time-out exception after a time-out; otherwise the base class's
    // exception (with pid, stdout and stderr), or nullptr for a clean exit.
    Exception::Ptr to_exception() const;
    const Object& die_if_error() const;

    // The program followed by its arguments, separated by single spaces.
    std::string command_text() const;

protected:
    Exception::Fields _extra_error_args_for_die_if_error() const override;
    std::vector<Phrase> _additional_phrases_for_autopsy() const override;

private:
    struct Outcome;
    explicit Object(Outcome outcome);
    static Outcome run(const Options& options);

    std::string program_;
    std::vector<std::string> args_;
    pid_t child_pid_ = 0;
    std::optional<std::string> stdout_;
    std::optional<std::string> stderr_;
    std::optional<double> timed_out_after_;
};

}  // namespace Orvane::SafeRun

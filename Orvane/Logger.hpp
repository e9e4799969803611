// Orvane::Logger: the program's log lines.
//
// Each line goes to a log file (STD_LOG_FILE unless the logger names another),
// the panic, invalid and deprecated levels also go to PANIC_LOG_FILE, and a
// line may be echoed to standard output or standard error. Every line is one
// write() on a descriptor opened O_APPEND|O_CLOEXEC, so lines of concurrent
// processes never interleave. Control characters of logged text are escaped
// (a visitor-typed name cannot forge a line). Standard output is the page's
// HTTP response: a line is echoed there only when the logger has use_stdout
// or standard output is a terminal. The die and panic levels throw after the
// line is written; no other write throws.
//
// Loggers are cached per process by their options: every caller that asks for
// a logger with the same options shares one object and one open file.
//
//   auto log = Orvane::Logger::create();
//   log->warn("The file “" + path + "” is damaged.");
//   Orvane::Logger::ovlog("Queue is full", "warn", "acctrevive", true);
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane {

// What the logger needs from the web-service component "Orvane::Server::Utils"
// (registered by its stand-in): whether this process descends from the
// panel's web service, whose standard error is the standard log already.
struct ServerUtilsInterface {
    std::function<bool()> is_subprocess_of_ovsrvd;
};

// The options of Logger::create().
struct LoggerOptions {
    bool open_now = false;            // open the log file at construction
    bool use_no_files = false;        // never write to a file
    bool no_load_from_cache = false;  // always make a fresh logger
    std::string alternate_logfile;    // instead of Logger::STD_LOG_FILE (a path of the installation)
    std::optional<bool> backtrace;    // append a stack trace to each line
    bool log_pid = false;             // put the process id into each file line
    bool timestamp_prefix = false;    // put the time in front of echoed lines
    bool use_stdout = false;          // echo level-1 output even when stdout is no terminal
};

// One log request of Logger::logger(). `output`: 0 none, 1 standard output, 2 standard error, 3 both.
struct LoggerRequest {
    std::string message;
    std::string level;
    std::string service;  // empty: Logger::find_progname()
    int output = 0;
    std::optional<bool> backtrace;  // unset: the logger's get_backtrace()
    bool die = false;               // throw after logging
    bool use_no_files = false;
    bool use_fullmsg = false;       // echo the whole file line
    std::string subject;            // for notifications
};

// The options of Logger::debug().
struct LoggerDebugOptions {
    int output = 1;
    bool backtrace = false;
    bool force = false;  // log even when Orvane::Debug::level is 0
};

class Logger {
public:
    // Fixed locations (resolved through Orvane::Paths).
    static constexpr std::string_view STD_LOG_FILE = "/var/orvane/logs/error_log";
    static constexpr std::string_view PANIC_LOG_FILE = "/var/orvane/logs/panic_log";
    // When this file exists, loggers append a stack trace to each line.
    static constexpr std::string_view BACKTRACE_MARKER_FILE = "/var/orvane/log_backtrace";
    static constexpr std::string_view VERSION = "1.3";

    // When set, overrides every logger's backtrace setting.
    static inline std::optional<bool> ENABLE_BACKTRACE;
    // When true, nothing is echoed to standard output or standard error.
    static inline bool DISABLE_OUTPUT = false;
    // When true, every write goes to standard error instead of a file.
    static inline bool ALWAYS_OUTPUT_TO_STDERR = false;

    using Options = LoggerOptions;
    using Request = LoggerRequest;
    using DebugOptions = LoggerDebugOptions;

    // The text thrown by the die and panic levels: "<level> [<pid>] <message>".
    class Died : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The logger for `options`: the cached one (its `cloned` count goes up)
    // unless no_load_from_cache is set or none is cached yet. A new logger with
    // open_now opens its file at once.
    // Throws Exception::InvalidParameter when open_now and use_no_files are
    // both set.
    static std::shared_ptr<Logger> create(const Options& options = {});
    // Forgets every cached logger.
    static void clear_singleton_stash();

    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Writes one request. Returns false when a file write or an echo failed.
    // Throws Died for the die and panic levels and for `die` requests.
    bool logger(Request request);
    bool logger(std::string_view message);

    // The levels. Each returns what logger() returns.
    bool info(std::string_view message);     // echo 0 with open_now, else 1
    bool out(std::string_view message) { return info(message); }
    bool success(std::string_view message) { return info(message); }
    bool warn(std::string_view message);     // echo 2 when stdin is a terminal
    bool warning(std::string_view message) { return warn(message); }
    bool error(std::string_view message);    // echo 2 when stdin is a terminal
    [[noreturn]] void die(std::string_view message);    // throws Died
    [[noreturn]] void fatal(std::string_view message) { die(message); }
    [[noreturn]] void panic(std::string_view message);  // echo 2, panic log; throws Died
    bool invalid(std::string_view message);     // panic log, no echo
    bool deprecated(std::string_view message);  // panic log, no echo
    bool raw(std::string_view message);         // the message alone, no prefix

    // A debugging line, written only with options.force or a non-zero
    // Orvane::Debug::level. A null message names the caller's file and line;
    // an object or array is dumped with that prefix; a plain number (digits,
    // optionally a point and digits) gets a fixed prefix. Returns the request
    // that was logged, or nothing when the line was not written.
    std::optional<Request> debug(const nlohmann::json& message, const DebugOptions& options = {},
                                 std::source_location where = std::source_location::current());

    // The log descriptor (-1 before the first open), and its replacement.
    // A descriptor given to set_fh is not closed by the logger.
    int get_fh() const { return fd_; }
    bool set_fh(int fd);

    // ENABLE_BACKTRACE when set, else this logger's setting.
    bool get_backtrace() const;

    // Sends a notice about a logged problem through "Orvane::Notify" when it
    // can be loaded, else writes subject and notice as a warning.
    void notify(std::string_view call, const Request& request);

    // True when this logger's lines go to standard error (opening its log
    // file first when it has none open).
    bool writes_to_stderr();

    const Options& options() const { return options_; }
    int cloned() const { return cloned_; }
    bool usingstderr() const { return usingstderr_; }

    // The message followed by a stack trace (Orvane::Carp::safe_longmess),
    // leaving the logger's and the facade's own frames out.
    static std::string backtrace(std::string_view message);

    // The name of the running program: its last path component, cut at the
    // first '.' and the first space. Cached per process id.
    static std::string find_progname();

    // Logs `message` at `level` as `service` through a logger made with no
    // options; echo 1 unless `no_echo`. Returns what logger() returns.
    static bool ovlog(std::string_view message, std::string_view level = "info",
                      std::string_view service = "", bool no_echo = false);

    // Reopens standard error onto STD_LOG_FILE. Returns false when the file
    // cannot be opened (standard error is then unchanged).
    static bool redirect_stderr_to_error_log();

    // Development-host tests: always false in this system.
    static bool is_sandbox() { return false; }
    static bool is_smoker() { return false; }

    // `text` with every control character (below 0x20, and 0x7f) written as
    // \n, \r, \t or \xHH, so it stays on one line. Other bytes are unchanged.
    static std::string escape_control_characters(std::string_view text);

private:
    explicit Logger(const Options& options);
    void open_log();
    void close_owned();
    bool has_usable_fh() const;

    Options options_;
    int fd_ = -1;
    bool owns_fd_ = false;
    bool usingstderr_ = false;
    int cloned_ = 0;
    bool backtrace_ = false;
};

}  // namespace Orvane

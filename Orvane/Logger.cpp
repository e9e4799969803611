/*
 * Formats messages as log lines and sends them to a log descriptor, to the panic log for some
 * levels, and to the standard streams on request. The level methods fill in a Request and pass it
 * to logger(Request), which does the writing and throws Died for the fatal levels. Loggers come
 * from create(), which shares them by a signature of their options. The log is opened at creation
 * or at the first write that needs it, and standard error takes its place when it cannot be
 * opened.
 */
#include "Orvane/Logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <vector>

#include "Orvane/Carp.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Notify.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Time/Local.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

constexpr std::string_view SERVER_UTILS_MODULE = "Orvane::Server::Utils";
constexpr std::string_view DEFAULT_SIGNATURE = "__DEFAULT__";
constexpr std::string_view DEFAULT_MESSAGE = "Something is wrong";
constexpr std::string_view NUMBER_PREFIX = "Debug number: ";
// O_APPEND moves every write to the end of the file, so processes that share a log do not
// overwrite each other's lines.
constexpr int LOG_OPEN_FLAGS = O_WRONLY | O_APPEND | O_CREAT;
constexpr mode_t LOG_PERMISSIONS = 0600;

// The map shares ownership, so a logger lives on here after its callers have dropped it, until the
// stash is cleared or its entry replaced.
std::map<std::string, std::shared_ptr<Logger>, std::less<>>& stash() {
    static std::map<std::string, std::shared_ptr<Logger>, std::less<>> loggers;
    return loggers;
}

// The cache key for a set of options. Flags that are off are left out, so default options give
// DEFAULT_SIGNATURE; log_pid with use_stdout gives "log_pid=1" and "use_stdout=1" joined by the
// separator.
std::string signature(const Logger::Options& o) {
    // Key and value of every option that is set, sorted by key.
    std::vector<std::string> parts;
    auto flag = [&](const char* key, bool v) {
        if (v) parts.push_back(std::string(key) + "=1");
    };
    if (!o.alternate_logfile.empty()) parts.push_back("alternate_logfile=" + o.alternate_logfile);
    // Unset, false and true are three different states with three different signatures, because an
    // unset value lets the marker file decide.
    if (o.backtrace) parts.push_back(std::string("backtrace=") + (*o.backtrace ? "1" : "0"));
    flag("log_pid", o.log_pid);
    // Being part of the key, this option stores such a logger apart from the ordinary one with
    // otherwise equal options.
    flag("no_load_from_cache", o.no_load_from_cache);
    flag("open_now", o.open_now);
    flag("timestamp_prefix", o.timestamp_prefix);
    flag("use_no_files", o.use_no_files);
    flag("use_stdout", o.use_stdout);
    if (parts.empty()) return std::string(DEFAULT_SIGNATURE);
    std::string sig;
    for (const auto& p : parts) {
        if (!sig.empty()) sig += "\x1f";
        sig += p;
    }
    return sig;
}

// Only the file's existence counts, not its content; any failure of stat reads as no marker.
bool backtrace_marker_exists() {
    ErrnoGuard keep;
    struct stat st {};
    return ::stat(Paths::resolve(Logger::BACKTRACE_MARKER_FILE).c_str(), &st) == 0;
}

bool is_terminal(int fd) {
    ErrnoGuard keep;
    return ::isatty(fd) == 1;
}

// Writes all of `text`: one write() normally, continued after a short write.
bool write_out(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            // Interrupted before a byte was written, so the same text is tried again.
            if (errno == EINTR) continue;
            return false;
        }
        // Without this, a write that makes no progress would repeat forever.
        if (n == 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string without_trailing_newlines(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    return std::string(text);
}

// Accepts digits with an optional fraction: "12" and "1.5" pass, while "", "-3", "1.", ".5" and
// "1e3" do not.
bool is_plain_number(std::string_view s) {
    std::size_t i = 0;
    auto digits = [&] {
        std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (!digits()) return false;
    if (i == s.size()) return true;
    if (s[i] != '.') return false;
    ++i;
    return digits() && i == s.size();
}

bool is_subprocess_of_web_service() {
    try {
        const auto& utils = Registry::provided<ServerUtilsInterface>(SERVER_UTILS_MODULE);
        // The function object may be empty, so it is tested before the call.
        return utils.is_subprocess_of_ovsrvd && utils.is_subprocess_of_ovsrvd();
    } catch (...) {
        // Any exception counts as no, so that logging goes on with the file.
        return false;
    }
}

}  // namespace

// Keeps a message on one line and control codes visible. Bytes from 0x80 up pass unchanged, so
// UTF-8 text stays readable.
std::string Logger::escape_control_characters(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    // The byte must be unsigned: as a negative char, a UTF-8 byte would fail the range test and
    // give a wrong index into hex.
    for (unsigned char c : text) {
        if (c >= 0x20 && c != 0x7f) {
            out.push_back(static_cast<char>(c));
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            // High half first, then the low half: 0x1b has the halves 1 and 11 and becomes "\x1b".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

Logger::Logger(const Options& options) : options_(options) {}

Logger::~Logger() { close_owned(); }

std::shared_ptr<Logger> Logger::create(const Options& options) {
    // The two options contradict each other; refused before the cache is touched.
    if (options.open_now && options.use_no_files) {
        throw Exception::Error::raw<Exception::InvalidParameter>(
            "A logger cannot both open its log file at once and use no files.");
    }
    const std::string sig = signature(options);
    std::shared_ptr<Logger> log;
    auto& cache = stash();
    auto it = cache.find(sig);
    if (it != cache.end() && !options.no_load_from_cache) {
        log = it->second;
        // A count above zero marks a reused logger, which keeps open_now from opening its log
        // again below.
        ++log->cloned_;
    } else {
        log = std::shared_ptr<Logger>(new Logger(options));
        cache[sig] = log;
    }
    if (log->cloned_ == 0 && options.open_now && !options.use_no_files) log->open_log();
    // The process-wide setting wins, then the caller's option, then the marker file. This is
    // decided on every call, so a shared logger also picks up a change.
    if (ENABLE_BACKTRACE)
        log->backtrace_ = *ENABLE_BACKTRACE;
    else if (options.backtrace)
        log->backtrace_ = *options.backtrace;
    else
        log->backtrace_ = backtrace_marker_exists();
    return log;
}

// Loggers that callers still hold stay usable; the next create() makes new ones.
void Logger::clear_singleton_stash() { stash().clear(); }

// Closes only a descriptor that this logger opened itself, and never a standard stream. The
// descriptor is forgotten in either case.
void Logger::close_owned() {
    if (owns_fd_ && fd_ > 2) {
        ErrnoGuard keep;
        ::close(fd_);
    }
    owns_fd_ = false;
    fd_ = -1;
}

// The caller keeps ownership of fd: close_owned has cleared the ownership flag, so this logger
// will not close it.
bool Logger::set_fh(int fd) {
    close_owned();
    fd_ = fd;
    usingstderr_ = fd == 2;
    return true;
}

// F_GETFD fails on a closed descriptor, which shows when other code in the process has closed it
// behind the logger's back.
bool Logger::has_usable_fh() const {
    if (fd_ < 0) return false;
    ErrnoGuard keep;
    return ::fcntl(fd_, F_GETFD) != -1;
}

void Logger::open_log() {
    ErrnoGuard keep;
    close_owned();
    // Stored in the options, so a later reopening uses the same path.
    if (options_.alternate_logfile.empty()) options_.alternate_logfile = std::string(STD_LOG_FILE);
    // Applies to the standard log only: a subprocess of the web service writes to its standard
    // error, while a logger with another file still opens that file.
    if (options_.alternate_logfile == STD_LOG_FILE && is_subprocess_of_web_service()) {
        fd_ = 2;
        usingstderr_ = true;
        return;
    }
    int fd = FileUtils::Open::sysopen_with_real_perms(Paths::resolve(options_.alternate_logfile), LOG_OPEN_FLAGS,
                                                      LOG_PERMISSIONS);
    if (fd < 0) {
        // With no file to write to, messages go to standard error. The descriptor stays unowned
        // and so is never closed here.
        fd_ = 2;
        usingstderr_ = true;
        return;
    }
    fd_ = fd;
    owns_fd_ = true;
    usingstderr_ = false;
}

// May open the log as a side effect, since the answer depends on where opening leads.
bool Logger::writes_to_stderr() {
    if (options_.use_no_files) return false;
    if (ALWAYS_OUTPUT_TO_STDERR) return true;
    if (!has_usable_fh()) open_log();
    return fd_ == 2;
}

// The process-wide setting is read again here, so a change after create() takes effect at once.
bool Logger::get_backtrace() const { return ENABLE_BACKTRACE ? *ENABLE_BACKTRACE : backtrace_; }

std::string Logger::backtrace(std::string_view message) {
    return Carp::safe_longmess(message, {"Orvane::Logger", "Orvane::Debug"});
}

std::string Logger::find_progname() {
    static pid_t cached_pid = 0;
    static std::string cached;
    const pid_t pid = ::getpid();
    // The cache is tied to the process id, so a forked child works out its own name.
    if (pid == cached_pid) return cached;
    std::string name = program_invocation_name ? program_invocation_name : "";
    // What follows the last '/', when something precedes it.
    if (auto slash = name.rfind('/'); slash != std::string::npos && slash > 0 && slash + 1 < name.size())
        name.erase(0, slash + 1);
    // Cut from the first '.' that has something after it, then from the first space.
    if (auto dot = name.find('.'); dot != std::string::npos && dot + 1 < name.size()) name.erase(dot);
    // Traced with "/usr/sbin/worker.bin -v": the directory goes first, then everything from the
    // dot, which leaves "worker".
    if (auto space = name.find(' '); space != std::string::npos) name.erase(space);
    cached_pid = pid;
    cached = name;
    return cached;
}

bool Logger::logger(std::string_view message) {
    Request r;
    r.message = std::string(message);
    return logger(std::move(r));
}

// The steps run in a fixed order: log, panic log, echo, then the exception. A failed write turns
// the result false but does not stop the later outputs.
bool Logger::logger(Request r) {
    bool ok = true;
    std::string pid_text;
    {
        // Its scope ends before the throw or return below, so the caller's errno is back by then.
        ErrnoGuard keep;
        if (r.message.empty()) r.message = std::string(DEFAULT_MESSAGE);
        // Silences only the echo to the standard streams; the log files are still written.
        if (DISABLE_OUTPUT) r.output = 0;
        const bool with_trace = r.backtrace ? *r.backtrace : get_backtrace();
        // Escaped before a trace is added, so newlines inside the message become visible text
        // while those of the trace stay real line breaks.
        const std::string text = escape_control_characters(without_trailing_newlines(r.message));
        std::string body = with_trace ? backtrace(text) : text;
        if (body.empty() || body.back() != '\n') body.push_back('\n');

        const std::string stamp = Time::Local::localtime2timestamp();
        const std::string service =
            escape_control_characters(r.service.empty() ? find_progname() : r.service);
        const std::string level = escape_control_characters(r.level);
        pid_text = std::to_string(::getpid());

        std::string line;
        // A raw line has no stamp, level, service or trace.
        if (r.level == "raw") {
            line = text + "\n";
        } else {
            line.reserve(stamp.size() + level.size() + service.size() + body.size() + 24);
            line.append("[").append(stamp).append("] ").append(level).append(" [").append(service).append("] ");
            if (options_.log_pid) line.append("[").append(pid_text).append("] ");
            line.append(body);
        }

        if (!r.use_no_files && !options_.use_no_files) {
            // This lasts beyond the one message: set_fh closes the logger's own log file and
            // leaves it on standard error.
            if (ALWAYS_OUTPUT_TO_STDERR && fd_ != 2) set_fh(2);
            // Opens the log at the first message, or again after its descriptor was closed
            // elsewhere.
            if (!has_usable_fh()) open_log();
            if (!write_out(fd_, line)) ok = false;
        }

        // These levels are also recorded in the panic log, even when use_no_files is set. The file
        // is opened and closed for each message.
        if (r.level == "panic" || r.level == "invalid" || r.level == "deprecated") {
            int fd = FileUtils::Open::sysopen_with_real_perms(Paths::resolve(PANIC_LOG_FILE), LOG_OPEN_FLAGS,
                                                              LOG_PERMISSIONS);
            if (fd >= 0) {
                std::string panic_line = "[" + stamp + "] " + level + " [" + service + "] " + body;
                if (!write_out(fd, panic_line)) ok = false;
                ::close(fd);
            }
        }

        if (r.output != 0) {
            std::string echo;
            // The echo is normally a short form without trace or process id, and with a stamp only
            // when timestamp_prefix is set.
            if (r.use_fullmsg) {
                echo = line;
            } else {
                if (options_.timestamp_prefix) echo.append("[").append(stamp).append("] ");
                echo.append(level).append(" [").append(service).append("] ").append(text).append("\n");
            }
            // Output 1 means standard output, 2 standard error, 3 both. Standard output is used
            // only when it is a terminal or use_stdout asks for it.
            const bool to_stdout = (r.output == 1 || r.output == 3) && (options_.use_stdout || is_terminal(1));
            const bool to_stderr = r.output == 2 || r.output == 3;
            if (to_stdout && !write_out(1, echo)) ok = false;
            if (to_stderr && !write_out(2, echo)) ok = false;
        }
    }
    // Thrown last, so the message has reached its outputs before the caller unwinds. The exception
    // carries the message without escaping.
    if (r.level == "die" || r.level == "panic" || r.die) {
        throw Died(r.level + " [" + pid_text + "] " + r.message);
    }
    return ok;
}

bool Logger::info(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "info";
    // A logger created with open_now does not echo its information messages.
    r.output = options_.open_now ? 0 : 1;
    r.backtrace = false;
    return logger(std::move(r));
}

bool Logger::warn(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "warn";
    // Echoed only when standard input is a terminal, that is, when somebody runs the program by
    // hand.
    r.output = is_terminal(0) ? 2 : 0;
    return logger(std::move(r));
}

bool Logger::error(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "error";
    r.output = is_terminal(0) ? 2 : 0;
    return logger(std::move(r));
}

void Logger::die(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "die";
    r.output = is_terminal(0) ? 2 : 0;
    logger(std::move(r));
    throw Died("die");  // not reached: the die level throws
}

void Logger::panic(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "panic";
    // Echoed to standard error whether or not a terminal is there, unlike die().
    r.output = 2;
    logger(std::move(r));
    throw Died("panic");  // not reached
}

bool Logger::invalid(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "invalid";
    return logger(std::move(r));
}

bool Logger::deprecated(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "deprecated";
    return logger(std::move(r));
}

bool Logger::raw(std::string_view message) {
    Request r;
    r.message = std::string(message);
    r.level = "raw";
    r.backtrace = false;
    return logger(std::move(r));
}

std::optional<Logger::Request> Logger::debug(const nlohmann::json& message, const DebugOptions& options,
                                             std::source_location where) {
    // Tested before any text is built, so a debug call costs little when debugging is off.
    if (!options.force && Debug::level == 0) return std::nullopt;
    const std::string place = std::string(where.file_name()) + " line " + std::to_string(where.line());
    Request r;
    if (message.is_null()) {
        r.message = "debug() called without a message at " + place;
    } else if (message.is_object() || message.is_array()) {
        r.message = "Debug dump at " + place + ": " + JSON::Dump(message);
    } else {
        r.message = Value::to_text(message);
        // The prefix makes a bare value recognisable in the log: 42 is written as "Debug number:
        // 42".
        if (is_plain_number(r.message)) r.message = std::string(NUMBER_PREFIX) + r.message;
    }
    r.level = "debug";
    r.output = options.output;
    r.backtrace = options.backtrace;
    // Passes a copy, because the request is also returned to the caller.
    logger(r);
    return r;
}

void Logger::notify(std::string_view call, const Request& request) {
    const std::string service = request.service;
    const std::string notice = Time::Local::localtime2timestamp() + " " + service + "\n" + backtrace(request.message);
    // Built for the fallback below; the notification itself gets the caller's subject as given,
    // even an empty one.
    const std::string subject =
        request.subject.empty() ? std::string(call) + " from " + (service.empty() ? find_progname() : service)
                                : request.subject;
    try {
        Notify::notification_class(
            {"Logger", "Logger", nullptr, nullptr,
             {{"origin", service},
              {"logger_call", std::string(call)},
              {"subject", request.subject},
              {"attach_files", nlohmann::json::array({{{"name", "log"}, {"content", notice}}})}}});
        // Reached only when the notification raised no exception; any exception leads to the
        // warning below.
        return;
    } catch (...) {
    }
    // logger() escapes the newlines, so subject and notice share one line of the log.
    warn(subject + "\n" + notice);
}

bool Logger::ovlog(std::string_view message, std::string_view level, std::string_view service, bool no_echo) {
    Request r;
    r.message = std::string(message);
    r.level = std::string(level);
    r.service = std::string(service);
    r.output = no_echo ? 0 : 1;
    // Set on the request, so it takes precedence over the trace setting of the shared default
    // logger used next.
    r.backtrace = ENABLE_BACKTRACE ? *ENABLE_BACKTRACE : backtrace_marker_exists();
    return create()->logger(std::move(r));
}

bool Logger::redirect_stderr_to_error_log() {
    ErrnoGuard keep;
    int fd = FileUtils::Open::sysopen_with_real_perms(Paths::resolve(STD_LOG_FILE), LOG_OPEN_FLAGS, LOG_PERMISSIONS);
    // Standard error is still untouched at this point, so it stays as it was when the log cannot
    // be opened.
    if (fd < 0) return false;
    // From here on, whatever the process writes to descriptor 2 is appended to the log, and child
    // processes inherit this.
    bool ok = ::dup2(fd, 2) == 2;
    ::close(fd);
    return ok;
}

}  // namespace Orvane

/*
 * Reports failures and warnings on standard error, with a time, the process id and a stack trace
 * whose sensitive arguments are masked. An escaping exception arrives through run_top_level or,
 * once enable() has run, through the terminate handler; both use report_failure, which runs the
 * callbacks around spew_on_die. Callbacks, counters and the saved handler share one process-wide
 * State. Its suppression counter is raised during each callback and report, so that a problem
 * inside them ends in a short message or an immediate exit instead of another report.
 */
#include "Orvane/Carp.hpp"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <vector>

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Time/Local.hpp"

namespace Orvane::Carp {

namespace {

// A quoted argument whose text holds one of these is a sensitive value's name.
constexpr std::string_view SENSITIVE_KEYS[] = {"pass", "secret", "seccode", "security_code", "token",
                                               "cookie", "salt", "hash", "hmac", "private_key", "api_key"};
// A function whose last name part holds one of these takes sensitive arguments.
constexpr std::string_view SENSITIVE_FUNCTIONS[] = {"password", "passwd", "secret", "seccode", "token",
                                                    "cookie", "salt", "hmac", "crypt"};
constexpr int FAILURE_EXIT_STATUS = 255;

struct State {
    bool enabled = false;
    Callback before_report, before_failure, after_failure;
    std::terminate_handler previous_terminate = nullptr;
    // Failures count whether or not the hooks are enabled, warnings only while they are; nothing
    // here resets it.
    int error_count = 0;
    int suppressed = 0;  // > 0 while a report or a callback runs
};

// Built on first use, so code running during static initialisation can already report.
State& state() {
    static State s;
    return s;
}

// While held, the hooks are off: warnings are dropped and failures get the
// plain default handling, so a report cannot re-enter itself.
class Suppress {
public:
    // A counter, not a flag, because scopes nest: a callback that calls spew_on_die goes 1, 2, 1,
    // and the hooks stay off until the callback itself ends.
    Suppress() { ++state().suppressed; }
    ~Suppress() { --state().suppressed; }
    Suppress(const Suppress&) = delete;
    Suppress& operator=(const Suppress&) = delete;
};

void write_stderr(std::string_view text) noexcept {
    while (!text.empty()) {
        ssize_t n = ::write(2, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take only part: of 100 bytes with 60 written, the last 40 go in the next
        // round.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void run_callback(const Callback& cb) noexcept {
    if (!cb) return;
    Suppress off;
    try {
        cb();
    } catch (...) {
        // Building the message can throw too; leaving this noexcept function that way would
        // terminate the process.
        try {
            write_stderr("A failure report callback failed: " +
                         Logger::escape_control_characters(Exception::get_string(std::current_exception())) + "\n");
        } catch (...) {
        }
    }
}

std::string report_line(std::string_view text) {
    std::string line = "[" + Time::Local::localtime2timestamp() + "] ";
    line.append(DEFAULT_FILE).append(" [").append(std::to_string(::getpid())).append("] ").append(text);
    if (line.empty() || line.back() != '\n') line.push_back('\n');
    return line;
}

// The message of a failure (one line) and the stack trace that goes with it.
std::string failure_text(std::exception_ptr error) {
    try {
        // Rethrowing recovers the error's type. A null pointer must not be rethrown, hence the
        // check and the fixed text after it.
        if (error) std::rethrow_exception(error);
        return safe_longmess("A failure without an error.");
    } catch (const Exception::Error& e) {
        const std::string head = e.to_locale_string();
        const std::string full = e.longmess();
        std::string text = Logger::escape_control_characters(head);
        // Only the head is escaped; the rest of the long message is appended as it is, so the line
        // breaks of its trace survive. When the long message does not start with the head, the
        // head alone is reported.
        if (full.size() > head.size() && full.compare(0, head.size(), head) == 0) {
            text += full.substr(head.size());
        }
        return sanitize_longmess(text);
    } catch (const std::exception& e) {
        // The trace is taken here, so it shows the stack at the time of the report.
        return safe_longmess(Logger::escape_control_characters(e.what()));
    } catch (...) {
        return safe_longmess("An unknown failure.");
    }
}

void report_failure(std::exception_ptr error) noexcept {
    run_callback(state().before_report);
    run_callback(state().before_failure);
    spew_on_die(error);
    run_callback(state().after_failure);
}

[[noreturn]] void terminate_handler() noexcept {
    static bool running = false;
    // An exception that leaves a noexcept function during the report leads back here; exiting at
    // once prevents endless recursion.
    if (running || state().suppressed > 0) ::_exit(FAILURE_EXIT_STATUS);
    running = true;
    // Null when std::terminate was called without an active exception; failure_text accepts that.
    report_failure(std::current_exception());
    // No flush of standard output: a half-written response must not go out.
    ::_exit(FAILURE_EXIT_STATUS);
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Matches substrings and lowers only the text, so the words must be in lower case: "DB_Passwd"
// matches through "pass".
template <std::size_t N>
bool holds_any(std::string_view text, const std::string_view (&words)[N]) {
    const std::string l = lower(text);
    for (auto w : words)
        if (l.find(w) != std::string::npos) return true;
    return false;
}

// The end of the quoted string that starts at `open` (the index after its
// closing quote), honouring backslash escapes; npos when it is not closed.
std::size_t quoted_end(std::string_view line, std::size_t open) {
    const char q = line[open];
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Skips the escaped character: in 'a\'b' the quote at index 3 is passed over and the
            // one at 5 closes the string, giving 6.
            ++i;
        } else if (line[i] == q) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

bool has_sensitive_key(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\'' && line[i] != '"') continue;
        std::size_t end = quoted_end(line, i);
        if (end == std::string_view::npos) return false;
        // The text between the quotes: for "token" opening at 4, end is 11 and the length is 11 -
        // 4 - 2 = 5.
        if (holds_any(line.substr(i + 1, end - i - 2), SENSITIVE_KEYS)) return true;
        // Stops on the closing quote, which the loop then steps past; otherwise it would be taken
        // for an opening one.
        i = end - 1;
    }
    return false;
}

bool is_sensitive_function(std::string_view line) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return false;
    std::size_t paren = line.find('(', start);
    if (paren == std::string_view::npos) return false;
    std::string_view name = line.substr(start, paren - start);
    // Only the last part counts: Foo::check_password matches, while Crypt::encode is looked up as
    // "encode" and does not.
    if (auto sep = name.rfind("::"); sep != std::string_view::npos) name.remove_prefix(sep + 2);
    return !name.empty() && holds_any(name, SENSITIVE_FUNCTIONS);
}

// Masks each closed quoted string, not just the sensitive name, because the value is usually
// another argument: set('token', 'abc') becomes set( MASK , MASK ) without the blanks.
std::string mask_quoted(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\'' || line[i] == '"') {
            std::size_t end = quoted_end(line, i);
            if (end != std::string_view::npos) {
                out.append(MASK);
                i = end - 1;
                continue;
            }
        }
        out.push_back(line[i]);
    }
    return out;
}

}  // namespace

bool enable(Callback before_report, Callback before_failure, Callback after_failure) {
    State& s = state();
    s.before_report = std::move(before_report);
    s.before_failure = std::move(before_failure);
    s.after_failure = std::move(after_failure);
    // Only the first call saves the old handler. A repeated call would save terminate_handler
    // itself, and disable() could no longer restore the original; it just replaces the callbacks.
    if (!s.enabled) s.previous_terminate = std::set_terminate(terminate_handler);
    s.enabled = true;
    return true;
}

void disable() {
    State& s = state();
    if (s.enabled) std::set_terminate(s.previous_terminate);
    s.enabled = false;
    s.before_report = s.before_failure = s.after_failure = nullptr;
}

bool is_enabled() { return state().enabled; }

// Returns the body's own result, or FAILURE_EXIT_STATUS after a report. It works without enable();
// the callbacks are then simply empty.
int run_top_level(const std::function<int()>& body) noexcept {
    try {
        return body();
    } catch (...) {
        ErrnoGuard keep;
        if (state().suppressed > 0) {
            write_stderr("A failure during a failure report.\n");
        } else {
            report_failure(std::current_exception());
        }
        return FAILURE_EXIT_STATUS;
    }
}

void spew_on_die(std::exception_ptr error) noexcept {
    ErrnoGuard keep;
    Suppress off;
    try {
        // Counted before the text is built, so a failure whose report fails is still counted.
        ++state().error_count;
        const std::string text = failure_text(error);
        write_stderr(report_line(text));
        auto log = Debug::logger();
        // A logger that writes to standard error would print the same failure twice. The text
        // already holds its trace, so the logger is asked for none.
        if (!log->writes_to_stderr()) {
            Logger::Request r;
            r.message = text;
            r.level = "error";
            r.backtrace = false;
            log->logger(std::move(r));
        }
    } catch (...) {
        write_stderr("A failure could not be reported.\n");
    }
}

void spew_on_die(std::string_view error) noexcept {
    try {
        // Thrown only to obtain an exception_ptr, so plain text takes the same path as a caught
        // std::exception, escaping and trace included.
        throw std::runtime_error(std::string(error));
    } catch (...) {
        spew_on_die(std::current_exception());
    }
}

void warn(std::string_view text) noexcept {
    ErrnoGuard keep;
    State& s = state();
    // A warning dropped here is not counted either.
    if (s.suppressed > 0) return;
    try {
        // Escaped before the trace is added, whose line breaks must stay.
        const std::string escaped = Logger::escape_control_characters(text);
        if (!s.enabled) {
            write_stderr(escaped + "\n");
            return;
        }
        Suppress off;
        ++s.error_count;
        write_stderr(report_line(safe_longmess(escaped)));
    } catch (...) {
    }
}

std::string safe_longmess(std::string_view message, std::initializer_list<std::string_view> skip) {
    ErrnoGuard keep;
    const std::string trace = Exception::current_stack_trace(1);
    std::string out(message);
    out.push_back('\n');
    std::size_t pos = 0;
    while (pos < trace.size()) {
        std::size_t nl = trace.find('\n', pos);
        if (nl == std::string::npos) nl = trace.size();
        std::string_view frame(trace.data() + pos, nl - pos);
        pos = nl + 1;
        bool own = frame.find("Orvane::Carp::") != std::string_view::npos ||
                   frame.find("Orvane::Exception::current_stack_trace") != std::string_view::npos;
        for (auto name : skip) {
            if (own) break;
            // A skip name matches anywhere in the frame, so "Foo" also drops frames that merely
            // mention Foo:: in an argument type.
            own = frame.find(std::string(name) + "::") != std::string_view::npos;
        }
        if (!own) out.append(frame).push_back('\n');
    }
    return sanitize_longmess(out);
}

// Works line by line and keeps the line breaks as they were. The message lines are checked like
// the frames, so quoted text in them can be masked too.
std::string sanitize_longmess(std::string_view trace) {
    std::string out;
    out.reserve(trace.size());
    std::size_t pos = 0;
    while (true) {
        std::size_t nl = trace.find('\n', pos);
        std::string_view line = trace.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        bool quoted = line.find_first_of("'\"") != std::string_view::npos;
        if (quoted && (has_sensitive_key(line) || is_sensitive_function(line))) {
            out += mask_quoted(line);
        } else {
            out.append(line);
        }
        if (nl == std::string_view::npos) break;
        out.push_back('\n');
        pos = nl + 1;
    }
    return out;
}

int error_count() { return state().error_count; }

}  // namespace Orvane::Carp

// Orvane::Signal::Defer: holding signals back while a critical section runs.
//
//   Signal::Defer deferral({{.signals = Signal::Defer::NORMALLY_DEFERRED_SIGNALS,
//                            .context = "saving the settings"}});
//   ...                                     // the section
//   for (auto& name : deferral.get_deferred()) ...  // act on what came in
//
// While a signal is deferred, its arrival is only recorded (the handler is
// async-signal-safe and restarts interrupted system calls); received signals
// are not raised again: the owner reads get_deferred and acts. A warning
// naming each received signal and the context is logged when the list is
// read or reset, when the handlings are restored, or when the object goes.
// Signals whose handling is "ignore" are left alone. Destruction puts every
// saved handling back (not in a forked child, nor during the process's final
// teardown) and never throws.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace Orvane::Signal {

class Defer {
public:
    // The signals a critical section normally holds back.
    static const std::vector<std::string> NORMALLY_DEFERRED_SIGNALS;

    struct Options {
        std::vector<std::string> signals = NORMALLY_DEFERRED_SIGNALS;
        // A label for the warnings; default: the calling function.
        std::string context;
    };

    // A deferral object; with `defer`, it defers those signals at once
    // (throws as defer()).
    explicit Defer(std::optional<Options> defer = std::nullopt,
                   std::source_location where = std::source_location::current());
    Defer(const Defer&) = delete;
    Defer& operator=(const Defer&) = delete;
    ~Defer();

    // Holds back the named signals ("TERM" or "SIGTERM"), in name order.
    // Throws Orvane::Exception::InvalidParameter for a name that is no
    // signal or one that cannot be caught (KILL, STOP), Generic (with a
    // trace) for a signal this object already defers, IO::SignalError when
    // the handling cannot be changed.
    void defer(const std::vector<std::string>& signals, std::string context = {},
               std::source_location where = std::source_location::current());
    void defer(const Options& options, std::source_location where = std::source_location::current());

    // The names of the signals received since the last reset, in order of
    // arrival (a signal received twice appears twice).
    std::vector<std::string> get_deferred();

    // Forgets the received signals.
    void reset_deferred();

    // Puts every saved handling back; the object defers nothing afterwards.
    void restore_original_signal_handlers();

    // Used by the signal handler: records `signo`. Async-signal-safe.
    void note(int signo) noexcept;

private:
    static constexpr std::size_t kCapacity = 256;

    struct Saved {
        struct sigaction action;
        Defer* previous_owner;
        std::string context;
    };

    void block(sigset_t& old) const;
    void warn_new() noexcept;

    pid_t pid_;
    std::map<int, Saved> original_;  // signal number -> what was there before
    std::array<volatile sig_atomic_t, kCapacity> received_{};
    std::atomic<std::size_t> count_{0};
    std::size_t warned_ = 0;
    std::string default_context_;
};

}  // namespace Orvane::Signal

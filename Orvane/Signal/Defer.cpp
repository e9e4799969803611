/*
 * Replaces signal handlers with one that only records the number, and puts the old ones back
 * later. defer saves each handling and installs record_signal, which finds the object through the
 * static owners table and calls its note. get_deferred, reset_deferred and the restore block the
 * deferred signals while they work on the record, then put the former mask back. warn_new logs
 * what has arrived since its last run and relies on its callers for that blocking.
 */
#include "Orvane/Signal/Defer.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Orvane/Debug.hpp"
#include "Orvane/Destruct.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Signal/Names.hpp"

namespace Orvane::Signal {

const std::vector<std::string> Defer::NORMALLY_DEFERRED_SIGNALS = {"ALRM", "HUP",  "INT",  "QUIT",
                                                                  "TERM", "TSTP", "USR1", "USR2"};

namespace {

// The deferral object that records each signal now, by number.
std::array<std::atomic<Defer*>, NSIG> owners{};

extern "C" void record_signal(int signo) {
    if (signo <= 0 || signo >= NSIG) return;
    if (Defer* d = owners[signo].load(std::memory_order_relaxed)) d->note(signo);
}

}  // namespace

Defer::Defer(std::optional<Options> defer_now, std::source_location where)
    : pid_(::getpid()), default_context_(where.function_name()) {
    if (defer_now) defer(*defer_now, where);
}

Defer::~Defer() {
    if (::getpid() != pid_ || Destruct::in_dangerous_global_destruction()) return;
    ErrnoGuard keep;
    // A destructor is noexcept by default, so an exception leaving it would end the process.
    try {
        restore_original_signal_handlers();
    } catch (...) {
    }
}

void Defer::note(int signo) noexcept {
    // fetch_add claims a slot in one step, so a handler that interrupts another one writes
    // elsewhere. The count runs on past kCapacity, which tells warn_new how many were dropped.
    std::size_t i = count_.fetch_add(1, std::memory_order_relaxed);
    if (i < kCapacity) received_[i] = signo;
}

void Defer::defer(const Options& options, std::source_location where) {
    defer(options.signals, options.context, where);
}

void Defer::defer(const std::vector<std::string>& signals, std::string context, std::source_location where) {
    ErrnoGuard keep;
    if (context.empty()) context = where.function_name();
    std::vector<std::pair<std::string, int>> wanted;
    for (const auto& name : signals) {
        // All names are checked before a handler is changed, so a bad name leaves every handling
        // as it was.
        auto number = Names::number_of(name);
        if (!number || *number == SIGKILL || *number == SIGSTOP)
            throw Exception::InvalidParameter("“[_1]” is not a signal that can be deferred.", {name});
        wanted.emplace_back(Names::name_of(*number), *number);
    }
    std::sort(wanted.begin(), wanted.end());
    for (const auto& [name, signo] : wanted) {
        // Also catches a name given twice in one call, as "TERM" and "SIGTERM" both become "TERM"
        // above.
        if (original_.count(signo)) {
            Exception::Generic e("The signal “[_1]” is already deferred.", {name});
            throw e;
        }
        struct sigaction current {};
        if (::sigaction(signo, nullptr, &current) != 0)
            throw Exception::IO::SignalError({{"error", errno}, {"signal", name}});
        // sa_handler is meaningful only without SA_SIGINFO. An ignored signal gets no entry in
        // original_, so the restore does not touch it.
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;

        Saved saved{current, owners[signo].load(), context};
        // Set before the handler is installed, so a signal arriving at once already finds this
        // object. With nested deferrals the saved previous owner is the outer object, which gets
        // its signal back on restore.
        owners[signo].store(this);
        struct sigaction action {};
        action.sa_handler = record_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        if (::sigaction(signo, &action, nullptr) != 0) {
            int err = errno;
            owners[signo].store(saved.previous_owner);
            throw Exception::IO::SignalError({{"error", err}, {"signal", name}});
        }
        original_.emplace(signo, std::move(saved));
    }
}

void Defer::block(sigset_t& old) const {
    sigset_t set;
    sigemptyset(&set);
    // The old mask is handed out whole, so signals the caller had already blocked stay blocked
    // when it is put back.
    for (const auto& [signo, saved] : original_) sigaddset(&set, signo);
    ::sigprocmask(SIG_BLOCK, &set, &old);
}

void Defer::warn_new() noexcept {
    try {
        std::size_t n = std::min(count_.load(), kCapacity);
        for (; warned_ < n; ++warned_) {
            int signo = received_[warned_];
            auto it = original_.find(signo);
            std::string context = it != original_.end() ? it->second.context : default_context_;
            Debug::log_warn("The signal " + Names::name_of(signo) + " arrived during “" + context +
                            "” and was deferred.");
        }
        // If 260 signals arrived, 256 are logged by name and this line reports 4 more. Raising
        // warned_ to 257 keeps the report from repeating until a reset.
        if (count_.load() > kCapacity && warned_ == kCapacity) {
            Debug::log_warn(std::to_string(count_.load() - kCapacity) +
                            " more deferred signals arrived and were not recorded.");
            ++warned_;
        }
    } catch (...) {
    }
}

// Reading does not clear the record: a second call returns the same names, but warn_new does not
// log them again.
std::vector<std::string> Defer::get_deferred() {
    ErrnoGuard keep;
    sigset_t old;
    block(old);
    std::vector<std::string> names;
    std::size_t n = std::min(count_.load(), kCapacity);
    names.reserve(n);
    for (std::size_t i = 0; i < n; ++i) names.push_back(Names::name_of(received_[i]));
    warn_new();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    return names;
}

void Defer::reset_deferred() {
    ErrnoGuard keep;
    sigset_t old;
    block(old);
    // Has to precede the zeroing, or signals not yet logged would go unreported.
    warn_new();
    count_.store(0);
    warned_ = 0;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void Defer::restore_original_signal_handlers() {
    ErrnoGuard keep;
    if (original_.empty()) return;
    sigset_t old;
    block(old);
    // Runs while original_ still holds the contexts for the messages. The record is kept, so
    // get_deferred still answers after a restore.
    warn_new();
    for (auto& [signo, saved] : original_) {
        ::sigaction(signo, &saved.action, nullptr);
        if (owners[signo].load() == this) owners[signo].store(saved.previous_owner);
    }
    original_.clear();
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace Orvane::Signal

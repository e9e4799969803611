// Orvane::ChildErrorStringifier: the end of a child process in words.
//
// Wraps a wait status (exit code in bits 8-15, terminating signal in bits
// 0-6, core-dump flag bit 7) and the child's program name, and gives the
// numbers, their names, a localisable sentence and an exception. The
// child-process runner derives from it to add its own sentences and fields.
//
// Sentences are bracket-notation phrases formatted through the exception
// family's locale hook (Orvane::Exception::localize): plainly, with the
// placeholders substituted, until the locale handle installs its localiser.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane {

class ChildErrorStringifier {
public:
    // A phrase in bracket notation with its arguments.
    struct Phrase {
        std::string text;
        Exception::Args args;
    };

    explicit ChildErrorStringifier(int wait_status, std::optional<std::string> program = std::nullopt);
    virtual ~ChildErrorStringifier() = default;

    // The wait status as given.
    int CHILD_ERROR() const noexcept { return status_; }

    // The exit code (status >> 8); nothing when the status is 0.
    std::optional<int> error_code() const noexcept;
    // The symbolic error name of the exit code ("EPERM" for 1), or "" when
    // the code is 0 or no error number.
    std::string error_name() const;
    // True when the status is not 0 and bit 7 is set.
    bool dumped_core() const noexcept;
    // The terminating signal (status & 127); nothing when the status is 0.
    std::optional<int> signal_code() const noexcept;
    // The name of that signal ("KILL"), or "" when there is none.
    std::string signal_name() const;
    // True when a derived class recorded that the program could not start.
    bool exec_failed() const noexcept { return _exec_failed; }

    const std::optional<std::string>& program() const noexcept { return program_; }
    void set_program(std::string name) { program_ = std::move(name); }

    // A sentence on how the child ended (the sentences of error or signal,
    // core dump and the derived class's, joined by a space), or nothing when
    // the status is 0.
    std::optional<std::string> autopsy() const;
    // A short text: "signal KILL (9)", "exit 3", or "OK"; " (core dumped)"
    // is appended when a core was written.
    std::string terse_autopsy() const;

    // An exception describing the failure: ProcessFailed::Signal when a
    // signal ended the child, ProcessFailed::Error for a non-zero exit code
    // (fields process_name, signal_code or error_code, and the derived
    // class's fields), else nullptr.
    Exception::Ptr to_exception() const;
    // Throws the exception of to_exception() when there is one; else returns
    // this object.
    const ChildErrorStringifier& die_if_error() const;

protected:
    // More named fields for the exceptions (none here).
    virtual Exception::Fields _extra_error_args_for_die_if_error() const { return {}; }
    // More sentences for autopsy (none here).
    virtual std::vector<Phrase> _additional_phrases_for_autopsy() const { return {}; }

    bool _exec_failed = false;

private:
    int status_;
    std::optional<std::string> program_;
};

}  // namespace Orvane

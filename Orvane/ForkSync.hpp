// Orvane::ForkSync: running code in a forked child and getting its result
// back.
//
// The child runs the code and sends one record over a close-on-exec pipe: a
// Sereal map with "_return" (the list of values) on success, or
// "_exception", "_full_exception_text" and "_structured_exception" on
// failure; then it leaves with _exit (Orvane::ForkAsync). The parent reads
// at most MAX_RECORD_LENGTH bytes, decodes them with the hardened decoder
// (Orvane::Sereal::Decoder: the child may have run as an account user),
// waits for the child and keeps its status. The object is finished when its
// constructor returns.
//
//   Orvane::ForkSync run([] { return Orvane::ForkSync::Values{1, "two"}; });
//   if (!run.had_error()) use(*run.returned());
//
// A child's exception object comes back as an Orvane::UntrustedException
// object of the same class, text, id and plain fields.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/ChildErrorStringifier.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane {

class ForkSync : public ChildErrorStringifier {
public:
    using json = nlohmann::json;
    using Values = std::vector<json>;
    // The code run in the child: it gives the list of its values.
    using Code = std::function<Values()>;

    // The longest record the parent reads; a longer one is a retrieve error.
    static constexpr std::size_t MAX_RECORD_LENGTH = std::size_t{64} << 20;
    // The limit in force (MAX_RECORD_LENGTH unless a test lowers it).
    static inline std::size_t record_limit = MAX_RECORD_LENGTH;

    // Set while a quiet run is made (the failing child reports nothing).
    static inline bool quiet = false;
    // The wait status of the last child that do_in_child ran.
    static inline int last_child_status = 0;

    // Runs `code` in a child and waits for it ("new"). Throws
    // Exception::IO::PipeError when the pipe cannot be made and
    // Exception::IO::ForkError when the fork fails; everything that goes wrong
    // in the child is kept in the object instead.
    explicit ForkSync(const Code& code);
    // The same, with the failing child quiet.
    static ForkSync new_quiet(const Code& code);
    // The same; `parent` runs in the parent while the child works (a throw
    // only warns).
    static ForkSync new_with_parent_callback(const std::function<void()>& parent, const Code& code);

    pid_t pid() const { return pid_; }
    // The record's "_return": the list of values, or nothing on failure.
    const std::optional<json>& returned() const { return return_; }
    // "_exception": the short text of a thrown exception, or the thrown value
    // (text, map or list); null when none.
    const json& exception() const { return exception_; }
    // "_full_exception_text": the text with the child's stack trace; null when none.
    const json& full_exception_text() const { return full_exception_text_; }
    // "_structured_exception": the rebuilt exception object, when the child
    // threw one.
    const Exception::Ptr& structured_exception() const { return structured_exception_; }
    // The raw "_structured_exception" value of the record (a thrown map or
    // list, or the exception's map); null when none.
    const json& structured_exception_data() const { return structured_data_; }
    // The error met while reading or decoding the record; "" when none.
    const std::string& retrieve_error() const { return retrieve_err_; }

    // True when the child's status is not 0, or there is an exception or a
    // retrieve error.
    bool had_error() const;

    // The code's values in a child without any change of ids: all of them
    // (do_in_child_list), or the last one, the value a caller that wants one
    // value gets (do_in_child; null when the list is empty). Nothing on any
    // failure, with the child's wait status in last_child_status.
    static std::optional<Values> do_in_child_list(const Code& code);
    static std::optional<json> do_in_child(const Code& code);

    // The failure record of a thrown value (the keys "_exception",
    // "_full_exception_text", "_structured_exception").
    static json _build_serializable_exception_data(std::exception_ptr failure);

private:
    struct Outcome;
    ForkSync(Outcome outcome);
    static Outcome run(const std::function<void()>* parent, const Code& code, bool be_quiet);

    pid_t pid_ = 0;
    std::optional<json> return_;
    json exception_;
    json full_exception_text_;
    json structured_data_;
    Exception::Ptr structured_exception_;
    std::string retrieve_err_;
};

}  // namespace Orvane

#include "Orvane/ChildErrorStringifier.hpp"

#include "Orvane/Errno.hpp"
#include "Orvane/Signal/Names.hpp"

namespace Orvane {

ChildErrorStringifier::ChildErrorStringifier(int wait_status, std::optional<std::string> program)
    : status_(wait_status), program_(std::move(program)) {}

std::optional<int> ChildErrorStringifier::error_code() const noexcept {
    if (status_ == 0) return std::nullopt;
    return (status_ >> 8) & 0xff;
}

std::string ChildErrorStringifier::error_name() const {
    auto code = error_code();
    if (!code) return "";
    return Errno::get_name_for_errno_number(*code).value_or("");
}

bool ChildErrorStringifier::dumped_core() const noexcept { return status_ != 0 && (status_ & 128) != 0; }

std::optional<int> ChildErrorStringifier::signal_code() const noexcept {
    if (status_ == 0) return std::nullopt;
    return status_ & 127;
}

std::string ChildErrorStringifier::signal_name() const {
    auto sig = signal_code();
    return sig ? Signal::Names::name_of(*sig) : "";
}

std::optional<std::string> ChildErrorStringifier::autopsy() const {
    if (status_ == 0) return std::nullopt;
    std::vector<Phrase> phrases;
    const int code = *error_code();
    const int sig = *signal_code();
    if (code != 0) {
        if (program_)
            phrases.push_back({"“[_1]” reported error code “[_2]” when it ended.", {*program_, code}});
        else
            phrases.push_back({"The subprocess reported error code “[_1]” when it ended.", {code}});
    } else if (program_) {
        phrases.push_back({"“[_1]” ended prematurely because it received the “[_2]” ([_3]) signal.",
                           {*program_, signal_name(), sig}});
    } else {
        phrases.push_back(
            {"The subprocess ended prematurely because it received the “[_1]” ([_2]) signal.", {signal_name(), sig}});
    }
    if (dumped_core()) phrases.push_back({"The subprocess dumped a core file.", {}});
    for (auto& p : _additional_phrases_for_autopsy()) phrases.push_back(std::move(p));

    std::string out;
    for (const auto& p : phrases) {
        if (!out.empty()) out += ' ';
        out += Exception::localize(p.text, p.args);
    }
    return out;
}

std::string ChildErrorStringifier::terse_autopsy() const {
    std::string out;
    const int sig = status_ & 127;
    const int code = (status_ >> 8) & 0xff;
    if (sig != 0)
        out = "signal " + signal_name() + " (" + std::to_string(sig) + ")";
    else if (code != 0)
        out = "exit " + std::to_string(code);
    else
        out = "OK";
    if (dumped_core()) out += " (core dumped)";
    return out;
}

Exception::Ptr ChildErrorStringifier::to_exception() const {
    const int sig = status_ & 127;
    const int code = (status_ >> 8) & 0xff;
    if (sig == 0 && code == 0) return nullptr;
    Exception::Fields fields;
    fields.emplace_back("process_name", program_ ? Exception::json(*program_) : Exception::json());
    if (sig != 0)
        fields.emplace_back("signal_code", sig);
    else
        fields.emplace_back("error_code", code);
    for (auto& f : _extra_error_args_for_die_if_error()) fields.push_back(std::move(f));
    if (sig != 0) return std::make_shared<Exception::ProcessFailedSignal>(std::move(fields));
    return std::make_shared<Exception::ProcessFailedError>(std::move(fields));
}

const ChildErrorStringifier& ChildErrorStringifier::die_if_error() const {
    if (auto e = to_exception()) e->rethrow();
    return *this;
}

}  // namespace Orvane

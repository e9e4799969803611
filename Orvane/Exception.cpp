#include "Orvane/Exception.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Exception {

int LOCALIZE_STRINGS = 1;
bool IN_EXCEPTION_CREATION = false;

namespace {

Localizer& localizer() {
    static Localizer fn;
    return fn;
}

int& suppress_depth() {
    static int depth = 0;
    return depth;
}

std::map<std::string, Ptr (*)(), std::less<>>& registry() {
    static std::map<std::string, Ptr (*)(), std::less<>> classes;
    return classes;
}

constexpr std::string_view kRoot = "Orvane::Exception";

// "IO::X" and "Orvane::Exception::IO::X" name the same class.
std::string full_name(std::string_view name) {
    if (name == kRoot) return std::string(name);
    if (name.size() > kRoot.size() + 2 && name.substr(0, kRoot.size()) == kRoot &&
        name.substr(kRoot.size(), 2) == "::")
        return std::string(name);
    std::string out(kRoot);
    out.append("::").append(name);
    return out;
}

std::string new_id() {
    static std::mt19937_64 gen{std::random_device{}()};
    static constexpr char digits[] = "abcdefghijkmnpqrstuvwxyz23456789";
    std::string id;
    std::uint64_t v = gen();
    for (int i = 0; i < 8; ++i) {
        id.push_back(digits[v % 32]);
        v /= 32;
    }
    return id;
}

std::string demangle_frame(const char* symbol) {
    // glibc frames look like "binary(mangled+0x1f) [0x...]".
    std::string line(symbol);
    auto open = line.find('(');
    auto plus = line.find('+', open == std::string::npos ? 0 : open);
    if (open == std::string::npos || plus == std::string::npos || plus <= open + 1) return line;
    std::string mangled = line.substr(open + 1, plus - open - 1);
    int status = 0;
    char* name = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
    if (status != 0 || name == nullptr) return line;
    std::string out = line.substr(0, open + 1) + name + line.substr(plus);
    std::free(name);
    return out;
}

std::string format_frames(void* const* frames, int count) {
    std::string out;
    char** symbols = backtrace_symbols(frames, count);
    if (symbols == nullptr) return out;
    for (int i = 0; i < count; ++i) {
        out.append("\t").append(demangle_frame(symbols[i])).append("\n");
    }
    std::free(symbols);
    return out;
}

}  // namespace

void set_localizer(Localizer fn) { localizer() = std::move(fn); }
void _reset_locale() { localizer() = nullptr; }

std::string localize(std::string_view phrase, const Args& args, bool english) {
    ErrnoGuard keep;
    const auto& fn = localizer();
    if (fn && LOCALIZE_STRINGS) {
        try {
            return fn(phrase, args, english);
        } catch (...) {
        }
    }
    return format_plain(phrase, args);
}

std::string format_plain(std::string_view phrase, const Args& args) {
    auto arg_text = [&](std::string_view token) -> std::string {
        if (token == "_*") {
            std::string all;
            for (std::size_t i = 0; i < args.size(); ++i) {
                if (i) all += ", ";
                all += Value::to_text(args[i]);
            }
            return all;
        }
        if (token.size() >= 2 && token[0] == '_') {
            bool digits = true;
            for (char c : token.substr(1)) digits = digits && c >= '0' && c <= '9';
            if (digits && token.size() < 8) {
                std::size_t n = std::stoul(std::string(token.substr(1)));
                if (n >= 1 && n <= args.size()) return Value::to_text(args[n - 1]);
                return "";
            }
        }
        return std::string(token);
    };

    std::string out;
    out.reserve(phrase.size());
    for (std::size_t i = 0; i < phrase.size(); ++i) {
        char c = phrase[i];
        if (c == '~' && i + 1 < phrase.size() &&
            (phrase[i + 1] == '[' || phrase[i + 1] == ']' || phrase[i + 1] == ',' || phrase[i + 1] == '~')) {
            out.push_back(phrase[++i]);
            continue;
        }
        if (c != '[') {
            out.push_back(c);
            continue;
        }
        // A bracket group: split on unescaped commas up to the closing bracket.
        std::vector<std::string> parts(1);
        std::size_t j = i + 1;
        bool closed = false;
        for (; j < phrase.size(); ++j) {
            char d = phrase[j];
            if (d == '~' && j + 1 < phrase.size()) {
                parts.back().push_back(phrase[++j]);
            } else if (d == ',') {
                parts.emplace_back();
            } else if (d == ']') {
                closed = true;
                break;
            } else {
                parts.back().push_back(d);
            }
        }
        if (!closed) {
            out.append(phrase.substr(i));
            break;
        }
        i = j;
        if (parts.size() == 1) {
            out += arg_text(parts[0]);
        } else {
            std::string joined;
            for (std::size_t k = 1; k < parts.size(); ++k) {
                std::string t = arg_text(parts[k]);
                if (t.empty()) continue;
                if (!joined.empty()) joined += ' ';
                joined += t;
            }
            out += joined;
        }
    }
    return out;
}

namespace detail {

std::vector<std::string> extend(const std::vector<std::string>& parent, std::string_view name) {
    std::vector<std::string> out;
    out.reserve(parent.size() + 1);
    out.push_back(full_name(name));
    out.insert(out.end(), parent.begin(), parent.end());
    return out;
}

bool register_class(std::string_view name, Ptr (*factory)()) {
    registry()[full_name(name)] = factory;
    return true;
}

}  // namespace detail

// ---- Error -------------------------------------------------------------

Error::Error() { capture_trace(); }

Error::Error(Fields fields) : fields_(std::move(fields)) { capture_trace(); }

Error::Error(Phrase phrase, Args args, Fields fields)
    : fields_(std::move(fields)), phrase_(std::move(phrase.text)), args_(std::move(args)), has_phrase_(true) {
    capture_trace();
}

Error::Error(const Error&) = default;
Error& Error::operator=(const Error&) = default;
Error::~Error() = default;

const std::vector<std::string>& Error::static_lineage() {
    static const std::vector<std::string> l{std::string(kRoot)};
    return l;
}

void Error::capture_trace() {
    if (suppress_depth() > 0) return;
    ErrnoGuard keep;
    void* frames[48];
    int n = backtrace(frames, 48);
    trace_.assign(frames, frames + n);
}

std::string Error::class_name() const {
    if (!dynamic_class_.empty()) return dynamic_class_;
    return lineage().front();
}

bool Error::isa(std::string_view name) const {
    std::string want = full_name(name);
    if (!dynamic_class_.empty() && dynamic_class_ == want) return true;
    for (const auto& n : lineage())
        if (n == want) return true;
    return false;
}

const json& Error::get(std::string_view name) const {
    static const json null_value;
    for (const auto& [k, v] : fields_)
        if (k == name) return v;
    return null_value;
}

bool Error::has(std::string_view name) const {
    for (const auto& kv : fields_)
        if (kv.first == name) return true;
    return false;
}

void Error::set(std::string_view name, json value) {
    for (auto& [k, v] : fields_) {
        if (k == name) {
            v = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::move(value));
}

const std::string& Error::id() const {
    if (id_.empty()) id_ = new_id();
    return id_;
}

void Error::set_id(std::string id) { id_ = std::move(id); }

void Error::set_message(std::string phrase, Args args) {
    phrase_ = std::move(phrase);
    args_ = std::move(args);
    raw_ = false;
    has_phrase_ = true;
}

void Error::set_raw_message(std::string text) {
    phrase_ = std::move(text);
    args_.clear();
    raw_ = true;
    has_phrase_ = true;
}

std::string Error::phrase() const {
    if (has_phrase_) return phrase_;
    Args ignored;
    return fields_phrase(ignored);
}

Args Error::phrase_args() const {
    if (has_phrase_) return args_;
    Args args;
    fields_phrase(args);
    return args;
}

std::string Error::fields_phrase(Args& args) const {
    if (fields_.empty()) return "An unknown error occurred.";
    // Classes without a message of their own list their fields.
    std::string phrase = "An error occurred:";
    for (const auto& [k, v] : fields_) {
        args.push_back(v);
        phrase += " " + k + "=[_" + std::to_string(args.size()) + "]";
    }
    return phrase;
}

std::string Error::errno_text(std::string_view field) const {
    const json& v = get(field);
    if (v.is_number()) return std::strerror(static_cast<int>(Value::to_integer(v)));
    return Value::to_text(v);
}

std::string Error::text(bool localised, bool with_id) const {
    ErrnoGuard keep;
    std::string body;
    if (raw_) {
        body = phrase_;
    } else {
        Args args;
        std::string p = has_phrase_ ? phrase_ : fields_phrase(args);
        const Args& a = has_phrase_ ? args_ : args;
        const auto& fn = localizer();
        if (fn && LOCALIZE_STRINGS) {
            try {
                body = fn(p, a, !localised);
            } catch (...) {
                body = format_plain(p, a);
            }
        } else {
            body = format_plain(p, a);
        }
    }
    if (!with_id) return body;
    return "(EID " + id() + ") " + body;
}

std::string Error::to_string() const { return text(true, true); }
std::string Error::to_string_no_id() const { return text(true, false); }
std::string Error::to_locale_string() const { return text(true, true); }
std::string Error::to_locale_string_no_id() const { return text(true, false); }
std::string Error::to_en_string() const { return text(false, true); }
std::string Error::to_en_string_no_id() const { return text(false, false); }

std::string Error::longmess() const {
    std::string out = to_string();
    if (!trace_.empty()) out += "\n" + format_frames(trace_.data(), static_cast<int>(trace_.size()));
    return out;
}

const char* Error::what() const noexcept {
    try {
        what_ = to_string();
    } catch (...) {
        return "exception";
    }
    return what_.c_str();
}

void Error::add_auxiliary_exception(Ptr aux) { auxiliary_.push_back(std::move(aux)); }

// ---- Shared classes' messages -----------------------------------------

std::string InvalidParameter::fields_phrase(Args& args) const {
    if (has("name")) {
        args.push_back(get("name"));
        args.push_back(get("value"));
        return "The value “[_2]” is not valid for “[_1]”.";
    }
    return "Invalid parameter.";
}

std::string MissingParameter::fields_phrase(Args& args) const {
    args.push_back(get("name"));
    return "Provide the “[_1]” parameter.";
}

std::string Empty::fields_phrase(Args& args) const {
    if (has("name")) {
        args.push_back(get("name"));
        return "“[_1]” cannot be empty.";
    }
    return "This value cannot be empty.";
}

std::string Timeout::fields_phrase(Args& args) const {
    args.push_back(get("timeout"));
    return "The operation timed out after [_1] seconds.";
}

std::string ModuleLoadError::fields_phrase(Args& args) const {
    args.push_back(get("module"));
    args.push_back(get("error"));
    return "The system failed to load the module “[_1]” because of an error: [_2]";
}

std::string ProcessFailedError::fields_phrase(Args& args) const {
    args.push_back(get("process_name"));
    args.push_back(get("error_code"));
    std::string p = "“[_1]” reported error code “[_2]” when it ended";
    if (Value::is_true(get("stderr"))) {
        args.push_back(get("stderr"));
        p += ": [_3]";
    } else {
        p += ".";
    }
    return p;
}

std::string ProcessFailedSignal::fields_phrase(Args& args) const {
    args.push_back(get("process_name"));
    args.push_back(get("signal_code"));
    return "“[_1]” ended prematurely because it received the signal “[_2]”.";
}

namespace IO {
std::string Error::fields_phrase(Args& args) const {
    std::string op = operation();
    std::string error = errno_text("error");
    if (has("path")) {
        args.push_back(get("path"));
        args.push_back(error);
        return "The system failed to " + op + " “[_1]” because of an error: [_2]";
    }
    args.push_back(error);
    return "The system failed to " + op + " because of an error: [_1]";
}
}  // namespace IO

// ---- Facade -------------------------------------------------------------

namespace {
Ptr instantiate(std::string_view cls) {
    std::string name = full_name(cls);
    auto it = registry().find(name);
    if (it != registry().end()) return it->second();
    auto e = std::make_shared<Error>();
    e->set_dynamic_class(name);
    return e;
}

struct CreationScope {
    ErrnoGuard keep;
    bool was = IN_EXCEPTION_CREATION;
    CreationScope() { IN_EXCEPTION_CREATION = true; }
    ~CreationScope() { IN_EXCEPTION_CREATION = was; }
};
}  // namespace

Ptr create(std::string_view cls) {
    CreationScope scope;
    return instantiate(cls);
}

Ptr create(std::string_view cls, Fields fields) {
    CreationScope scope;
    Ptr e = instantiate(cls);
    for (auto& [k, v] : fields) e->set(k, std::move(v));
    return e;
}

Ptr create(std::string_view cls, std::string phrase, Args args, Fields fields) {
    CreationScope scope;
    Ptr e = instantiate(cls);
    for (auto& [k, v] : fields) e->set(k, std::move(v));
    e->set_message(std::move(phrase), std::move(args));
    return e;
}

Ptr create_raw(std::string_view cls, std::string text, Fields fields) {
    CreationScope scope;
    Ptr e = instantiate(cls);
    for (auto& [k, v] : fields) e->set(k, std::move(v));
    e->set_raw_message(std::move(text));
    return e;
}

std::string get_string(const std::exception& e) {
    ErrnoGuard keep;
    if (auto* x = dynamic_cast<const Error*>(&e)) return x->to_string();
    return e.what();
}

std::string get_string_no_id(const std::exception& e) {
    ErrnoGuard keep;
    if (auto* x = dynamic_cast<const Error*>(&e)) return x->to_string_no_id();
    return e.what();
}

std::string get_string(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return get_string(x);
    } catch (...) {
        return "unknown exception";
    }
    return "";
}

std::string get_string_no_id(std::exception_ptr e) {
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return get_string_no_id(x);
    } catch (...) {
        return "unknown exception";
    }
    return "";
}

std::string get_string(std::string_view text) { return std::string(text); }

StackTraceSuppressor::StackTraceSuppressor() { ++suppress_depth(); }
StackTraceSuppressor::~StackTraceSuppressor() { --suppress_depth(); }

std::unique_ptr<StackTraceSuppressor> get_stack_trace_suppressor() {
    return std::make_unique<StackTraceSuppressor>();
}

std::string current_stack_trace(int skip) {
    ErrnoGuard keep;
    void* frames[64];
    int n = backtrace(frames, 64);
    int start = std::min(n, skip + 1);
    return format_frames(frames + start, n - start);
}

}  // namespace Orvane::Exception

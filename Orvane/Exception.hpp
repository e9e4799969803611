// Orvane::Exception: the exception family of the panel library.
//
// Every failure that deep code reports is an object of this family: a C++
// class you can catch by type, which also carries its class name, so that a
// class named in text (one rebuilt from a privileged helper's answer) still
// answers isa(). An exception holds ordered named fields (an error number, a
// path, ...), a message in bracket notation with its arguments or a raw text,
// an identifier and, unless suppressed, a stack trace.
//
//   throw IO::FileOpenError({{"path", p}, {"error", errno}, {"mode", "<"}});
//   throw InvalidParameter("The name “[_1]” is too long.", {name});
//   Exception::create("InvalidParameter", "Bad name “[_1]”.", {name})->rethrow();
//   catch (const Exception::Error& e) { if (e.isa("IO::Error")) ... e.get("error") }
//
// Class names are written relative to the family ("IO::FileOpenError") or in
// full ("Orvane::Exception::IO::FileOpenError"); both forms are accepted by
// create() and isa(). Constructing or creating an exception never changes
// errno. Messages are localised through a hook that the locale layer installs;
// until then "[_N]" placeholders are substituted plainly.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::Exception {

using json = nlohmann::json;
using Fields = std::vector<std::pair<std::string, json>>;  // ordered named fields
using Args = std::vector<json>;                              // message arguments

// While 0, exception texts are made without the locale hook (the locale handle
// sets it while it is being built and an exception is created meanwhile).
extern int LOCALIZE_STRINGS;
// True while an exception object is being built.
extern bool IN_EXCEPTION_CREATION;

// The localisation hook: formats `phrase` (bracket notation) with `args`, in
// the visitor's language, or in English when `english` is set.
using Localizer = std::function<std::string(std::string_view phrase, const Args& args, bool english)>;
void set_localizer(Localizer fn);
// Drops the locale hook, so texts are formatted plainly again.
void _reset_locale();

// The plain formatter used without a locale hook: "[_N]" becomes argument N
// (1-based; a missing one is empty), "[_*]" all arguments joined by ", ",
// "~[", "~]", "~," and "~~" are the literal characters; any other bracket
// group is replaced by its substituted parameters joined by spaces.
std::string format_plain(std::string_view phrase, const Args& args);

// `phrase` formatted with `args` through the locale hook when one is installed
// (and LOCALIZE_STRINGS is set), else by format_plain. A failing hook falls
// back to format_plain. Never throws; errno is unchanged.
std::string localize(std::string_view phrase, const Args& args, bool english = false);

class Error;
using Ptr = std::shared_ptr<Error>;

namespace detail {
std::vector<std::string> extend(const std::vector<std::string>& parent, std::string_view name);
bool register_class(std::string_view name, Ptr (*factory)());
}  // namespace detail

// A message in bracket notation (a code constant, never outside text).
// Only a text converts to it, never a braced list, so `{{"error", e}}` always
// means one named field.
struct Phrase {
    Phrase(const char* t) : text(t) {}
    template <class S>
        requires std::same_as<std::remove_cvref_t<S>, std::string>
    Phrase(S&& t) : text(std::forward<S>(t)) {}
    std::string text;
};

// The root class, "Orvane::Exception".
class Error : public std::exception {
public:
    Error();
    explicit Error(Fields fields);
    Error(Phrase phrase, Args args = {}, Fields fields = {});
    Error(const Error&);
    Error& operator=(const Error&);
    ~Error() override;

    // Builds an exception with a plain message (no bracket formatting).
    template <class T = Error>
    static T raw(std::string text, Fields fields = {}) {
        T e(std::move(fields));
        e.set_raw_message(std::move(text));
        return e;
    }

    static const std::vector<std::string>& static_lineage();
    // Class names from this class up to the root.
    virtual const std::vector<std::string>& lineage() const { return static_lineage(); }

    // The full class name ("Orvane::Exception::IO::FileOpenError").
    std::string class_name() const;
    // True when the object's class is `name` or one of its ancestors.
    bool isa(std::string_view name) const;

    // Named fields, in the order given.
    const json& get(std::string_view name) const;  // null when missing
    bool has(std::string_view name) const;
    void set(std::string_view name, json value);
    const Fields& fields() const { return fields_; }

    // The identifier shown in front of the message.
    const std::string& id() const;
    void set_id(std::string id);

    std::string to_string() const;          // "(EID x) " + localised text
    std::string to_string_no_id() const;
    std::string to_locale_string() const;   // same as to_string
    std::string to_locale_string_no_id() const;
    std::string to_en_string() const;       // English text with the id
    std::string to_en_string_no_id() const;
    std::string longmess() const;           // text and stack trace
    const char* what() const noexcept override;

    // The message before formatting, and its arguments.
    std::string phrase() const;
    Args phrase_args() const;
    bool is_raw() const { return raw_; }

    void add_auxiliary_exception(Ptr aux);
    const std::vector<Ptr>& get_auxiliary_exceptions() const { return auxiliary_; }

    // Throws this object as its own C++ class.
    [[noreturn]] virtual void rethrow() const { throw *this; }
    virtual Ptr clone() const { return std::make_shared<Error>(*this); }

    // For objects whose class is only known by name (rebuilt from text).
    void set_dynamic_class(std::string name) { dynamic_class_ = std::move(name); }
    void set_raw_message(std::string text);
    void set_message(std::string phrase, Args args);

protected:
    // The message of a class that builds it from its fields; `args` receives
    // the placeholder values. Used when no message was given.
    virtual std::string fields_phrase(Args& args) const;
    // Text of an errno-valued field ("No such file or directory").
    std::string errno_text(std::string_view field) const;

private:
    std::string text(bool localised, bool with_id) const;
    void capture_trace();

    Fields fields_;
    std::string phrase_;
    Args args_;
    bool raw_ = false;
    bool has_phrase_ = false;
    mutable std::string id_;
    std::string dynamic_class_;
    std::vector<Ptr> auxiliary_;
    std::vector<void*> trace_;
    mutable std::string what_;
};

// Declares an exception class `Cpp` deriving from `Parent` with the family
// name `Name` (relative, e.g. "IO::FileOpenError"). Classes that build their
// message from their fields use ORVANE_EXCEPTION_CLASS_WITH_MESSAGE and define
// `std::string Cpp::fields_phrase(Args&) const` in a source file.
#define ORVANE_EXCEPTION_CLASS_BODY(Cpp, Parent, Name)                                            \
public:                                                                                           \
    using parent_type = Parent;                                                                   \
    using parent_type::parent_type;                                                               \
    Cpp() = default;                                                                              \
    static const std::vector<std::string>& static_lineage() {                                     \
        static const std::vector<std::string> l =                                                 \
            ::Orvane::Exception::detail::extend(Parent::static_lineage(), Name);                  \
        return l;                                                                                 \
    }                                                                                             \
    const std::vector<std::string>& lineage() const override { return static_lineage(); }        \
    [[noreturn]] void rethrow() const override { throw *this; }                                   \
    ::Orvane::Exception::Ptr clone() const override { return std::make_shared<Cpp>(*this); }     \
    inline static const bool registered_ = ::Orvane::Exception::detail::register_class(           \
        Name, []() -> ::Orvane::Exception::Ptr { return std::make_shared<Cpp>(); });

#define ORVANE_EXCEPTION_CLASS(Cpp, Parent, Name) \
    class Cpp : public Parent {                   \
        ORVANE_EXCEPTION_CLASS_BODY(Cpp, Parent, Name) \
    }

#define ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(Cpp, Parent, Name)                 \
    class Cpp : public Parent {                                               \
        ORVANE_EXCEPTION_CLASS_BODY(Cpp, Parent, Name)                        \
    protected:                                                                \
        std::string fields_phrase(::Orvane::Exception::Args& args) const override; \
    }

// The classes the library shares. Packages declare their own beside them.
ORVANE_EXCEPTION_CLASS(Generic, Error, "Generic");
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(InvalidParameter, Error, "InvalidParameter");
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(MissingParameter, Error, "MissingParameter");
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(Empty, Error, "Empty");
ORVANE_EXCEPTION_CLASS(Unsupported, Error, "Unsupported");
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(Timeout, Error, "Timeout");
ORVANE_EXCEPTION_CLASS(ContextError, Error, "ContextError");
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(ModuleLoadError, Error, "ModuleLoadError");
ORVANE_EXCEPTION_CLASS(AdminError, Error, "AdminError");
ORVANE_EXCEPTION_CLASS(Collection, Error, "Collection");
ORVANE_EXCEPTION_CLASS(DatabaseError, Error, "Database::Error");
ORVANE_EXCEPTION_CLASS(JSONParseError, Error, "JSONParseError");
ORVANE_EXCEPTION_CLASS(ProcessFailed, Error, "ProcessFailed");
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(ProcessFailedError, ProcessFailed, "ProcessFailed::Error");
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(ProcessFailedSignal, ProcessFailed, "ProcessFailed::Signal");

namespace IO {
// Every I/O class takes the fields "error" (an errno value) and usually "path";
// the message names the operation, the path and the error's text.
class Error : public ::Orvane::Exception::Error {
    ORVANE_EXCEPTION_CLASS_BODY(Error, ::Orvane::Exception::Error, "IO")
protected:
    std::string fields_phrase(Args& args) const override;
    // The operation in words ("open the file"); overridden per class.
    virtual std::string operation() const { return "complete an I/O operation"; }
};

#define ORVANE_IO_EXCEPTION_CLASS(Cpp, Name, Operation)           \
    class Cpp : public Error {                                    \
        ORVANE_EXCEPTION_CLASS_BODY(Cpp, Error, "IO::" Name)      \
    protected:                                                    \
        std::string operation() const override { return Operation; } \
    }

ORVANE_IO_EXCEPTION_CLASS(FileOpenError, "FileOpenError", "open the file");
ORVANE_IO_EXCEPTION_CLASS(FileCreateError, "FileCreateError", "create the file");
ORVANE_IO_EXCEPTION_CLASS(FileReadError, "FileReadError", "read from the file");
ORVANE_IO_EXCEPTION_CLASS(FileWriteError, "FileWriteError", "write to the file");
ORVANE_IO_EXCEPTION_CLASS(FileCloseError, "FileCloseError", "close the file");
ORVANE_IO_EXCEPTION_CLASS(FileTruncateError, "FileTruncateError", "truncate the file");
ORVANE_IO_EXCEPTION_CLASS(FileSeekError, "FileSeekError", "seek in the file");
ORVANE_IO_EXCEPTION_CLASS(FileSyncError, "FileSyncError", "flush the file to disk");
ORVANE_IO_EXCEPTION_CLASS(FlockError, "FlockError", "lock the file");
ORVANE_IO_EXCEPTION_CLASS(FcntlError, "FcntlError", "change the descriptor's flags of");
ORVANE_IO_EXCEPTION_CLASS(StatError, "StatError", "read the attributes of");
ORVANE_IO_EXCEPTION_CLASS(ChmodError, "ChmodError", "change the permissions of");
ORVANE_IO_EXCEPTION_CLASS(ChownError, "ChownError", "change the ownership of");
ORVANE_IO_EXCEPTION_CLASS(UtimeError, "UtimeError", "change the times of");
ORVANE_IO_EXCEPTION_CLASS(RenameError, "RenameError", "rename");
ORVANE_IO_EXCEPTION_CLASS(UnlinkError, "UnlinkError", "remove");
ORVANE_IO_EXCEPTION_CLASS(LinkError, "LinkError", "create a hard link to");
ORVANE_IO_EXCEPTION_CLASS(SymlinkCreateError, "SymlinkCreateError", "create the symbolic link");
ORVANE_IO_EXCEPTION_CLASS(SymlinkReadError, "SymlinkReadError", "read the symbolic link");
ORVANE_IO_EXCEPTION_CLASS(DirectoryOpenError, "DirectoryOpenError", "open the directory");
ORVANE_IO_EXCEPTION_CLASS(DirectoryReadError, "DirectoryReadError", "read the directory");
ORVANE_IO_EXCEPTION_CLASS(DirectoryCreateError, "DirectoryCreateError", "create the directory");
ORVANE_IO_EXCEPTION_CLASS(DirectoryDeleteError, "DirectoryDeleteError", "remove the directory");
ORVANE_IO_EXCEPTION_CLASS(ChdirError, "ChdirError", "change into the directory");
ORVANE_IO_EXCEPTION_CLASS(PipeError, "PipeError", "create a pipe");
ORVANE_IO_EXCEPTION_CLASS(ForkError, "ForkError", "start a child process");
ORVANE_IO_EXCEPTION_CLASS(ExecError, "ExecError", "run the program");
ORVANE_IO_EXCEPTION_CLASS(WaitError, "WaitError", "wait for the child process");
ORVANE_IO_EXCEPTION_CLASS(PollError, "PollError", "wait for input or output on");
ORVANE_IO_EXCEPTION_CLASS(SocketOpenError, "SocketOpenError", "create a socket");
ORVANE_IO_EXCEPTION_CLASS(SocketConnectError, "SocketConnectError", "connect to the socket");
ORVANE_IO_EXCEPTION_CLASS(SocketBindError, "SocketBindError", "bind the socket");
ORVANE_IO_EXCEPTION_CLASS(SocketListenError, "SocketListenError", "listen on the socket");
ORVANE_IO_EXCEPTION_CLASS(SocketAcceptError, "SocketAcceptError", "accept a connection on the socket");
ORVANE_IO_EXCEPTION_CLASS(SocketReadError, "SocketReadError", "read from the socket");
ORVANE_IO_EXCEPTION_CLASS(SocketWriteError, "SocketWriteError", "write to the socket");
ORVANE_IO_EXCEPTION_CLASS(SocketShutdownError, "SocketShutdownError", "shut down the socket");
ORVANE_IO_EXCEPTION_CLASS(DupError, "DupError", "duplicate the descriptor of");
ORVANE_IO_EXCEPTION_CLASS(SignalError, "SignalError", "change the handling of the signal");
ORVANE_IO_EXCEPTION_CLASS(KillError, "KillError", "send a signal to the process");
ORVANE_IO_EXCEPTION_CLASS(SetuidError, "SetuidError", "change the user identity to");
ORVANE_IO_EXCEPTION_CLASS(SetgidError, "SetgidError", "change the group identity to");
ORVANE_IO_EXCEPTION_CLASS(SetgroupsError, "SetgroupsError", "set the supplementary groups to");
ORVANE_IO_EXCEPTION_CLASS(SetsidError, "SetsidError", "start a new session");
ORVANE_IO_EXCEPTION_CLASS(RlimitError, "RlimitError", "change the resource limit");
ORVANE_IO_EXCEPTION_CLASS(InotifyError, "InotifyError", "watch the file");
}  // namespace IO

// The facade: build an exception of a class named in text. An unknown name
// gives a root-class object that carries the name (and answers isa for it).
Ptr create(std::string_view cls);
Ptr create(std::string_view cls, Fields fields);
Ptr create(std::string_view cls, std::string phrase, Args args = {}, Fields fields = {});
Ptr create_raw(std::string_view cls, std::string text, Fields fields = {});

// Text of any caught value.
std::string get_string(const std::exception& e);
std::string get_string(std::exception_ptr e);
std::string get_string(std::string_view text);
std::string get_string_no_id(const std::exception& e);
std::string get_string_no_id(std::exception_ptr e);

// While held, exceptions are created without a stack trace.
class StackTraceSuppressor {
public:
    StackTraceSuppressor();
    ~StackTraceSuppressor();
    StackTraceSuppressor(const StackTraceSuppressor&) = delete;
    StackTraceSuppressor& operator=(const StackTraceSuppressor&) = delete;
};
[[nodiscard]] std::unique_ptr<StackTraceSuppressor> get_stack_trace_suppressor();

// The current stack as text, one frame a line (demangled where possible).
std::string current_stack_trace(int skip = 0);

}  // namespace Orvane::Exception

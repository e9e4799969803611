/*
 * Runs a callable in a forked child and carries its values or its exception back through a pipe.
 * The public constructors and factories go through run, which forks, reads one encoded record to
 * its end, reaps the child and returns an Outcome that the private constructor moves into the
 * object. In the child, the record is written before the failure is rethrown, so the parent gets
 * the details as well as the wait status. In the parent the order is fixed: close the write end,
 * read, close the read end, then wait.
 */
#include "Orvane/ForkSync.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "Orvane/Autodie.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/ForkAsync.hpp"
#include "Orvane/Sereal/Decoder.hpp"
#include "Orvane/UntrustedException.hpp"
#include "sereal/Encoder.hpp"

namespace Orvane {

// Carries what run collected to the private constructor, which needs the status for its base class
// before it can fill its own members. The defaults describe a child that sent nothing: null json
// values, no return list and no error text.
struct ForkSync::Outcome {
    int status = 0;
    pid_t pid = 0;
    std::optional<json> return_;
    json exception;
    json full_exception_text;
    json structured_data;
    Exception::Ptr structured;
    std::string retrieve_err;
};

namespace {

using json = nlohmann::json;

// Reads `fd` to its end, at most `limit` bytes. Returns "" or the reason it
// stopped early.
std::string read_record(int fd, std::string& out, std::size_t limit) {
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::string("The system failed to read the child’s result: ") + std::strerror(errno);
        if (n == 0) return "";
        // The limit is tested before the append, so `out` never grows past it. With a limit of 10,
        // a record of 10 bytes passes and an 11th byte gives the error.
        if (out.size() + static_cast<std::size_t>(n) > limit)
            return "The child’s result is larger than " + std::to_string(limit) + " bytes.";
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Repeats the wait when a signal interrupts it. The -1 given for a failed wait is not 0, so
// had_error reports it like a bad child status.
int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

// A forked child's exception as plain data.
json structured_map(const Exception::Error& e) {
    std::map<std::string, json> sorted;
    // Nested maps and lists are left out: the metadata holds plain values alone.
    for (const auto& [k, v] : e.fields())
        if (!v.is_structured()) sorted[k] = v;
    json metadata = json::object();
    for (auto& [k, v] : sorted) metadata[k] = v;
    json map = {{"class", e.class_name()},
                {"string", e.to_string()},
                {"longmess", e.longmess()},
                {"metadata", metadata}};
    // A non-zero integer "error" is sent a second time beside the metadata. The parent's run
    // copies it back into metadata before it rebuilds the exception, so the number is there even
    // if the metadata map itself is not.
    if (metadata.contains("error") && metadata["error"].is_number_integer() && metadata["error"].get<long>() != 0)
        map["metadata_errno"] = metadata["error"];
    return map;
}

}  // namespace

// Rethrows the pointer to find the type of the thrown value and gives the record for it. A null
// pointer gives an empty map, as nothing is thrown.
json ForkSync::_build_serializable_exception_data(std::exception_ptr failure) {
    json record = json::object();
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const Exception::Error& e) {
        record["_exception"] = e.to_string();
        record["_full_exception_text"] = e.longmess();
        record["_structured_exception"] = structured_map(e);
    } catch (const json& j) {
        record["_exception"] = j;
        record["_full_exception_text"] = nullptr;
        // A thrown map or list travels as structured data with a null full text; a thrown scalar
        // does the reverse. So {"a":1} fills "_structured_exception", while "x" appears as both
        // "_exception" and "_full_exception_text".
        record["_structured_exception"] = j.is_structured() ? j : json();
        if (!j.is_structured()) record["_full_exception_text"] = j;
    } catch (const std::exception& e) {
        record["_exception"] = e.what();
        record["_full_exception_text"] = e.what();
    } catch (...) {
        record["_exception"] = "unknown exception";
        record["_full_exception_text"] = "unknown exception";
    }
    return record;
}

ForkSync::Outcome ForkSync::run(const std::function<void()>* parent, const Code& code, bool be_quiet) {
    // The wait below collects the status itself: SIGCHLD must not be ignored.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGCHLD, &dfl, nullptr);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        const int error = errno;
        throw Exception::IO::PipeError(Exception::Fields{{"error", error}});
    }
    FileUtils::Fd reader(ends[0]);
    FileUtils::Fd writer(ends[1]);
    const auto decoder = Sereal::Decoder::create();

    auto child = [&] {
        // The child drops its copy of the read end. If it kept one, its own writes would still
        // have a reader after the parent closed the pipe, and a large write could block for good.
        reader.close();
        json record = json::object();
        std::exception_ptr failure;
        try {
            Values values = code();
            record["_return"] = json(std::move(values));
        } catch (...) {
            failure = std::current_exception();
            record = _build_serializable_exception_data(failure);
        }
        std::string document;
        try {
            document = sereal::encode(record);
        } catch (const std::exception&) {
            // Values that cannot be encoded turn into a failure record that tells of the encoding
            // error, so the parent still gets a document. If the code itself had thrown, that
            // first exception stays the one rethrown below.
            json fallback = _build_serializable_exception_data(std::current_exception());
            if (!failure) failure = std::current_exception();
            document = sereal::encode(fallback);
        }
        if (!Autodie::write_all_or_false(writer.get(), document)) {
            const int error = errno;
            throw Exception::IO::FileWriteError({{"error", error}, {"length", document.size()}});
        }
        writer.close();
        // Rethrown after the record is out and the pipe is closed, so the way ForkAsync ends a
        // failing child has no effect on what the parent can read.
        if (failure) std::rethrow_exception(failure);
    };

    Outcome out;
    // Set before the fork so that the child inherits it: a ForkSync built inside the child's code
    // then takes the same quiet setting. The parent clears its own copy on both ways out of the
    // fork call.
    ForkSync::quiet = be_quiet;
    try {
        out.pid = be_quiet ? ForkAsync::do_in_child_quiet(child) : ForkAsync::do_in_child(child);
    } catch (...) {
        ForkSync::quiet = false;
        throw;
    }
    ForkSync::quiet = false;
    // The parent must close its write end before it reads. While any write end is open,
    // read_record would never see the end of the stream.
    if (writer.close() != 0) Debug::log_warn(std::string("The system failed to close a pipe: ") + std::strerror(errno));

    // Runs before the pipe is read, so a child with a large record may block in its write until
    // the callback returns. A throw is logged and goes no further, because the child must still be
    // read and reaped.
    if (parent && *parent) {
        try {
            (*parent)();
        } catch (const std::exception& e) {
            Debug::log_warn(Exception::get_string(e));
        } catch (...) {
            Debug::log_warn("The parent’s callback failed.");
        }
    }

    std::string document;
    // Reading comes before waiting. A record larger than the pipe's buffer keeps the child in its
    // write, and a parent already in waitpid would then wait for ever.
    out.retrieve_err = read_record(reader.get(), document, record_limit);
    reader.close();  // a child still writing gets EPIPE and ends
    if (out.retrieve_err.empty()) {
        try {
            json record = decoder.decode(document);
            if (!record.is_object()) throw Exception::Generic("The child’s result is not a map.");
            // A "_return" that is not a list is ignored, which lets do_in_child_list convert the
            // value to Values without another type check.
            if (record.contains("_return") && record["_return"].is_array()) out.return_ = record["_return"];
            out.exception = record.value("_exception", json());
            out.full_exception_text = record.value("_full_exception_text", json());
            out.structured_data = record.value("_structured_exception", json());
        } catch (const std::exception& e) {
            out.retrieve_err = Exception::get_string(e);
        }
    }

    {
        ErrnoGuard keep;
        out.status = wait_for(out.pid);
    }

    // A map with a "class" key is rebuilt as an exception object. A map without it, or a thrown
    // list, remains available as raw data alone.
    if (out.structured_data.is_object() && out.structured_data.contains("class")) {
        // Works on a copy, so structured_exception_data still gives the map as the child sent it.
        json map = out.structured_data;
        if (map.contains("metadata_errno") && map["metadata_errno"].is_number_integer()) {
            if (!map.contains("metadata") || !map["metadata"].is_object()) map["metadata"] = json::object();
            map["metadata"]["error"] = map["metadata_errno"];
        }
        out.structured = UntrustedException::from_map(map);
    }
    return out;
}

ForkSync::ForkSync(Outcome o)
    : ChildErrorStringifier(o.status),
      pid_(o.pid),
      return_(std::move(o.return_)),
      exception_(std::move(o.exception)),
      full_exception_text_(std::move(o.full_exception_text)),
      structured_data_(std::move(o.structured_data)),
      structured_exception_(std::move(o.structured)),
      retrieve_err_(std::move(o.retrieve_err)) {}

ForkSync::ForkSync(const Code& code) : ForkSync(run(nullptr, code, quiet)) {}

ForkSync ForkSync::new_quiet(const Code& code) { return ForkSync(run(nullptr, code, true)); }

ForkSync ForkSync::new_with_parent_callback(const std::function<void()>& parent, const Code& code) {
    return ForkSync(run(&parent, code, quiet));
}

bool ForkSync::had_error() const {
    return CHILD_ERROR() != 0 || !exception_.is_null() || !retrieve_err_.empty();
}

std::optional<ForkSync::Values> ForkSync::do_in_child_list(const Code& code) {
    ForkSync run(code);
    // Stored before the checks, so the caller finds the status of this child after a failure too.
    last_child_status = run.CHILD_ERROR();
    if (!run.retrieve_error().empty() || !run.returned() || run.CHILD_ERROR() != 0) return std::nullopt;
    return run.returned()->get<Values>();
}

std::optional<nlohmann::json> ForkSync::do_in_child(const Code& code) {
    auto values = do_in_child_list(code);
    if (!values) return std::nullopt;
    // An empty list gives a json null, while a failure gives nothing, so a caller can tell the two
    // apart. The list {1, "two"} gives "two".
    return values->empty() ? json() : values->back();
}

}  // namespace Orvane

/*
 * Turns a web request's body and query string into a ParsedForm of ordered fields and error texts,
 * and streams uploads into temporary files below the account's home. parse drives it:
 * Parser::read_body lends itself the process alarm, reads a first chunk and takes the multipart or
 * the plain path by that chunk's first line. Multipart parts go straight into the form through
 * begin_part, part_data and end_part, while a plain body is joined to the query string and parsed
 * as pairs. A stored upload is two entries, one for its path and one, with a suffix, for its form
 * field; the lookup functions depend on that pairing. The latest form is kept for the process and
 * serves the overloads that take no form.
 */
#include "Orvane/Form.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Orvane/Debug.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/Form/MultiPartReader.hpp"
#include "Orvane/Form/Utils.hpp"
#include "Orvane/HTTP/QueryString/Legacy.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/TimeHiRes.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Form {

namespace {

constexpr std::int64_t MIB = 1024 * 1024;
constexpr std::int64_t DEFAULT_MUST_LEAVE = 5242880;        // 5 MiB
constexpr std::int64_t MAX_MUST_LEAVE = 10737418240;        // 10 GiB
// Times MIB this is more than an int64 can hold, so saturating_mul turns it into INT64_MAX: no
// upload is too large.
constexpr std::int64_t UNLIMITED_MAX_MIB = 999999999999999;
constexpr std::int64_t DEFAULT_MAX_UPLOAD = 99999999999999;  // bytes, not MiB
constexpr std::string_view QUOTA_MODULE = "Orvane::Quota";
constexpr std::size_t MAX_TRACKER_NAME = 255;

// Error texts of the form (bracket notation, localised through maketext).
constexpr std::string_view MSG_SPACE =
    "The upload “[_1]” was refused: [_2] bytes of disk space are left, and [_3] bytes must stay free.";
constexpr std::string_view MSG_SIZE = "The upload “[_1]” is larger than the largest upload allowed ([_2] bytes).";
constexpr std::string_view MSG_EARLY = "The upload “[_1]” ended before it was complete.";
constexpr std::string_view MSG_STORE = "The upload “[_1]” could not be stored.";
constexpr std::string_view MSG_BODY = "The request body is larger than [_1] bytes; it was discarded.";
constexpr std::string_view MSG_KEPT = "The request body is larger than [_1] bytes; its copy was not kept.";
constexpr std::string_view MSG_PART = "The form field “[_1]” is larger than [_2] bytes; it was discarded.";
constexpr std::string_view MSG_HEADER =
    "A part of the request body has a header block larger than [_1] bytes; the rest of the body was discarded.";
constexpr std::string_view MSG_BOUNDARY = "The request body has an empty multipart boundary; it was discarded.";
constexpr std::string_view MSG_INCOMPLETE = "The request body ended before it was complete.";
constexpr std::string_view MSG_FIELDS = "The request has more than [_1] form fields; the rest were discarded.";
constexpr std::string_view MSG_TIMEOUT = "The request body did not arrive in time; it was discarded.";

// One slot for the process: null until a first parse finishes, then replaced by each later one.
FormPtr& last_form() {
    static FormPtr form;
    return form;
}

// Clamps in place of overflowing: operands of different signs give INT64_MIN, others INT64_MAX.
// Large limits from the settings stay large instead of wrapping to negative numbers.
std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
    return r;
}

std::string maketext(std::string_view phrase, Exception::Args args) {
    return Hooks::get().maketext(phrase, args);
}

void log_info_with_user(std::string_view message) {
    std::string user = Hooks::get().username();
    Debug::log_info("Form (user “" + user + "”): " + std::string(message));
}

// Accepts an optional minus sign, at least one digit and an optional fraction: "-5", "3.25" and
// "12." pass, while "", "-", ".5" and "1e3" do not.
bool is_decimal_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == digits) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    return i == s.size();
}

// The caller's alarm, lent to the body reads and given back afterwards.
class AlarmLoan {
public:
    explicit AlarmLoan(int timeout) {
        // alarm gives back the seconds left on the caller's alarm while it sets the new one. A
        // timeout of 0 or less becomes 1, since alarm(0) would cancel the alarm.
        const unsigned left = ::alarm(static_cast<unsigned>(timeout > 0 ? timeout : 1));
        if (left > 0) {
            deadline_ = TimeHiRes::time() + left;
            // The caller's alarm wins when it is due sooner. With a timeout of 360 and 100 seconds
            // left, the alarm is set back to 100; with 1000 left, it stays at 360 and the deadline
            // remembers the rest.
            if (static_cast<int>(left) < timeout) ::alarm(left);
        }
    }
    ~AlarmLoan() {
        // With no alarm to give back, the one set here is cancelled so that it cannot go off in
        // the caller's later work.
        if (!deadline_) {
            ::alarm(0);
            return;
        }
        // Time spent reading is taken off the caller's alarm. A deadline 40.3 seconds away gives
        // 41, and one already past gives 1, because 0 would cancel the alarm the caller expects.
        const double left = std::ceil(*deadline_ - TimeHiRes::time());
        ::alarm(left >= 1 ? static_cast<unsigned>(left) : 1);
    }
    AlarmLoan(const AlarmLoan&) = delete;
    AlarmLoan& operator=(const AlarmLoan&) = delete;
    std::optional<double> deadline() const { return deadline_; }

private:
    std::optional<double> deadline_;
};

// Reads up to `want` bytes, repeating short reads; fewer only at the end of
// the stream (or on an error, which counts as its end).
std::size_t read_full(int fd, std::string& out, std::size_t want, int timeout, std::optional<double> deadline) {
    const std::size_t start = out.size();
    // Grows the buffer by the full amount and trims it to what arrived at the end. Text already in
    // `out` stays in front, so callers can append chunk after chunk.
    out.resize(start + want);
    std::size_t got = 0;
    while (got < want) {
        MultiPartReader::arm_read_alarm(timeout, deadline);
        ssize_t n = ::read(fd, out.data() + start + got, want - got);
        // A signal other than the read alarm just repeats the read. Once the alarm has gone off,
        // the loop ends and read_body finds the timeout.
        if (n < 0 && errno == EINTR && !MultiPartReader::ReadAlarm::timed_out()) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(start + got);
    return got;
}

// The first line of the chunk when it ends in CR LF: the multipart boundary.
std::optional<std::string> multipart_boundary(std::string_view chunk) {
    const std::size_t lf = chunk.find('\n');
    // Nothing means that the body is not multipart, while an empty string means a boundary line
    // with no text, which is an error of its own. "--abc\r\n" gives "--abc", dashes included;
    // "a=1&b=2" gives nothing. The test for 0 keeps chunk[lf - 1] inside the text.
    if (lf == std::string_view::npos || lf == 0 || chunk[lf - 1] != '\r') return std::nullopt;
    return std::string(chunk.substr(0, lf - 1));
}

// The value of the quoted parameter `name` in a part's header block: the
// text between the quotes of the first `name="..."` that stands as a
// parameter of its own (so name= never matches inside filename=).
std::optional<std::string> header_param(std::string_view headers, std::string_view name) {
    const std::string needle = std::string(name) + "=\"";
    std::size_t from = 0;
    while (true) {
        const std::size_t at = headers.find(needle, from);
        if (at == std::string_view::npos) return std::nullopt;
        from = at + 1;
        if (at > 0) {
            const unsigned char before = static_cast<unsigned char>(headers[at - 1]);
            if (std::isalnum(before) || before == '_' || before == '-') continue;
        }
        const std::size_t open = at + needle.size();
        const std::size_t close = headers.find_first_of("\"\r\n", open);
        // A value that meets a line end before its closing quote does not count, and the search
        // moves on to the next match.
        if (close == std::string_view::npos || headers[close] != '"') continue;
        return std::string(headers.substr(open, close - open));
    }
}

void write_quietly(int fd, std::string_view text) {
    try {
        FileUtils::Write::write_all(fd, text);
    } catch (const std::exception&) {
        // Progress files are advisory.
    }
}

// Both limits are in bytes, although the settings they come from are counted in MiB.
struct Limits {
    std::int64_t must_leave;
    std::int64_t max_bytes;
};

// Builds the upload limits from the server settings, starting from the defaults. Settings that
// cannot be read cause a warning and leave the defaults in force, so an upload is not refused for
// that reason.
Limits read_limits() {
    nlohmann::json conf;
    try {
        conf = Hooks::get().loadovconf();
    } catch (const std::exception& e) {
        Debug::log_warn("The upload limits keep their defaults: the server settings could not be read: " +
                        Exception::get_string(e));
    }
    const auto setting = [&conf](const char* key) -> std::string {
        if (!conf.is_object()) return {};
        auto it = conf.find(key);
        return it == conf.end() ? std::string() : Value::to_text(*it);
    };
    Limits l{DEFAULT_MUST_LEAVE, DEFAULT_MAX_UPLOAD};
    const std::string must = setting("file_upload_must_leave_bytes");
    if (Value::is_true(must)) {
        // The number is in MiB, whatever the setting's name says: 100 means 104857600 bytes. The
        // unlimited value means that no space has to stay free.
        const std::int64_t mib = must == UNLIMITED ? 0 : Value::to_integer(must);
        l.must_leave = saturating_mul(mib, MIB);
    }
    // A value above the maximum falls back to the default and is not clamped. A setting of 20000
    // MiB is 20971520000 bytes, more than 10 GiB, so 5 MiB must stay free; 10240 MiB is exactly
    // the maximum and is kept.
    if (l.must_leave > MAX_MUST_LEAVE) l.must_leave = DEFAULT_MUST_LEAVE;
    const std::string max = setting("file_upload_max_bytes");
    // Tested for being empty rather than for being true, unlike the setting above: an explicit 0
    // is a limit of 0 bytes, not a request for the default.
    if (!max.empty()) {
        const std::int64_t mib = max == UNLIMITED ? UNLIMITED_MAX_MIB : Value::to_integer(max);
        l.max_bytes = saturating_mul(mib, MIB);
    }
    return l;
}

// Gives the free space in bytes. Each case without a usable quota (root, no quota module, quota
// not enabled, an unreadable remainder, a limit of 0) gives MAX_FILE_SIZE, so the space check does
// not turn down an upload for want of a quota.
std::int64_t read_space_left() {
    if (Hooks::get().running_as_root()) return MAX_FILE_SIZE;
    const QuotaInterface* quota = nullptr;
    try {
        quota = &Registry::provided<QuotaInterface>(QUOTA_MODULE);
    } catch (const std::exception& e) {
        Debug::log_warn("The quota module could not be loaded: " + Exception::get_string(e));
        return MAX_FILE_SIZE;
    }
    if (!quota->displayquota) return MAX_FILE_SIZE;
    const QuotaReport q = quota->displayquota();
    if (q.used == quota->not_enabled || !is_decimal_number(q.remaining)) return MAX_FILE_SIZE;
    if (Value::to_number(std::string_view(q.limit)) == 0) return MAX_FILE_SIZE;
    // The remainder is in MiB and may have a fraction: "12.5" gives 13107200 bytes. It may also be
    // negative for an account over its quota, and then the space check fails even when nothing has
    // to stay free.
    const double bytes = Value::to_number(std::string_view(q.remaining)) * static_cast<double>(MIB);
    // Capped while still a double, because converting a double that does not fit an int64 is
    // undefined.
    if (bytes > static_cast<double>(MAX_FILE_SIZE)) return MAX_FILE_SIZE;
    return static_cast<std::int64_t>(bytes);
}

// The home directory of the account, as a path of this host.
std::string resolved_homedir(std::string_view given) {
    std::string home = given.empty() ? Hooks::get().homedir() : std::string(given);
    // An empty home is passed back as it is; Tracker::open and gettmpfile both test for it before
    // they build a path.
    if (home.empty()) return home;
    return Paths::resolve(home);
}

bool usable_tracker_name(std::string_view name) {
    // The name must be a single directory entry. A NUL byte is refused because c_str() would end
    // the name there, and another file would be opened than the one checked.
    return !name.empty() && name != "." && name != ".." && name.size() <= MAX_TRACKER_NAME &&
           name.find('\0') == std::string_view::npos;
}

// The upload progress file of one request.
class Tracker {
public:
    bool open(std::string value, std::int64_t content_length) {
        // Slashes are removed before the name is checked, so the order matters: "../" becomes ".."
        // and is refused, while "../x" becomes the plain file name "..x".
        std::erase(value, '/');
        if (!usable_tracker_name(value)) {
            Debug::log_warn("The upload progress name was refused.");
            return false;
        }
        const std::string home = resolved_homedir({});
        if (home.empty()) return false;
        const std::string dir = home + "/" + std::string(TRACKING_DIR);
        // A failure here is logged but not final: the open that follows decides whether the
        // directory can be used.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            Debug::log_warn("The upload progress directory “" + dir + "” could not be made: " +
                            std::string(std::strerror(errno)));
        FileUtils::Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dfd) return false;
        // The file is opened relative to the directory's descriptor, so it lands in the directory
        // opened above even if the path changes in between. A file left by an earlier request with
        // the same name is emptied first.
        fd_.reset(::openat(dfd.get(), value.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd_) return false;
        line("<upload content_length=\"" + std::to_string(content_length) + "\">\n");
        return true;
    }
    bool is_open() const { return fd_.is_open(); }
    // Leaves the file element open. Progress lines follow inside it, and file_size or failure
    // writes its end tag.
    void file_start(std::string_view name, std::string_view path) {
        line("<file name=\"" + Encoder::Tiny::safe_xml_encode_str(name) + "\" path=\"" +
             Encoder::Tiny::safe_xml_encode_str(path) + "\">\n");
    }
    void file_size(std::int64_t size) { line("<size>" + std::to_string(size) + "</size></file>\n"); }
    void failure(std::string_view text) {
        line("<error>" + Encoder::Tiny::safe_xml_encode_str(text) + "</error></file>\n");
    }
    void progress(std::int64_t bytes, std::int64_t speed) {
        line("<progress bytes=\"" + std::to_string(bytes) + "\" speed=\"" + std::to_string(speed) + "\"/>\n");
    }
    void close() {
        // Does nothing when no progress file was opened, so read_multipart can call it for every
        // body.
        if (!fd_) return;
        line("</upload>\n");
        fd_.reset();
    }

private:
    void line(std::string_view text) {
        if (fd_) write_quietly(fd_.get(), text);
    }
    FileUtils::Fd fd_;
};

// One parse of one request.
class Parser {
public:
    // `form` and `saved` must outlive the parser, which writes to them as it reads. A null `saved`
    // means that no copy of the body is wanted, and a negative `formdatafh` that none is written
    // to a descriptor.
    Parser(ParsedForm& form, int fh, int formdatafh, std::string* saved)
        : form_(form), fh_(fh), formdatafh_(formdatafh), saved_(saved) {}
    // A parse cut short by an exception leaves no upload behind.
    ~Parser() {
        // `completed_` is set on the last step of read_body, so an exception on the way lands here
        // with it still false. When read_body was never called the list of uploads is empty and
        // nothing happens.
        if (!completed_) remove_uploads();
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // Reads the body; gives the text that goes through the query-string
    // parse (the body when it is not multipart).
    std::string read_body(std::int64_t content_length) {
        content_length_ = content_length;
        MultiPartReader::ReadAlarm mark_timeout;
        // Made after mark_timeout and so destroyed before it. The alarm covers the whole read, and
        // the caller's own alarm is set going again on return or on a throw.
        AlarmLoan alarm(read_timeout);
        deadline_ = alarm.deadline();
        std::string text = read_any_body();
        if (MultiPartReader::ReadAlarm::timed_out()) {
            // A timeout also discards uploads that were already complete, not just the one in
            // progress.
            remove_uploads();
            // A read cut off by the alarm looks like an early end of the body and may have been
            // reported as such. That entry is found by its translated text and removed, so the
            // user sees the timeout as the reason; other errors stay.
            form_.errors.erase(std::remove(form_.errors.begin(), form_.errors.end(), maketext(MSG_INCOMPLETE, {})),
                               form_.errors.end());
            error(maketext(MSG_TIMEOUT, {}));
            text.clear();
        }
        completed_ = true;
        return text;
    }

    // Whether the field cap leaves room for one more field; past it, the
    // error entry is made once.
    bool room_for_field() {
        // Counts entries of the form, not parts of the body: a stored upload takes two of them.
        if (form_.fields.size() < max_fields) return true;
        if (!fields_capped_) error(maketext(MSG_FIELDS, {max_fields}));
        fields_capped_ = true;
        return false;
    }
    bool fields_capped() const { return fields_capped_; }

private:
    std::string read_any_body() {
        std::string chunk;
        // Never asks for more than the declared length. On a connection that stays open, a read
        // past the body would wait until the alarm.
        const std::size_t first =
            content_length_ < static_cast<std::int64_t>(read_buffer_size) ? static_cast<std::size_t>(content_length_)
                                                                         : read_buffer_size;
        read_full(fh_, chunk, first, read_timeout, deadline_);
        // Decided once, before the first part, so every part of a request is treated alike.
        uploads_possible_ = file_uploads_allowed && !Hooks::get().is_demo_account();
        if (auto bound = multipart_boundary(chunk)) {
            if (bound->empty()) {
                error(maketext(MSG_BOUNDARY, {}));
                return {};
            }
            // The multipart path stores its fields itself and gives back an empty text, so parse
            // has no body to add to the query string.
            read_multipart(std::move(chunk), std::move(*bound));
            return {};
        }
        return read_urlencoded(std::move(chunk));
    }

    // Ignored is the state between parts and for parts without a usable name; their bytes are read
    // and counted but not stored.
    enum class PartType { Ignored, File, Value };

    void error(std::string text) { _add_form_error(form_, std::move(text)); }

    // Every chunk of the body as it is handed out.
    void handed_out(std::string_view chunk) {
        // Must run before a chunk is handled, because file_data works out the size of an upload
        // from `bytes_` with the current chunk already in it.
        bytes_ += static_cast<std::int64_t>(chunk.size());
        // File content has its own size and space limits and is left out of this count. Headers
        // and delimiters do count, since begin_part has not yet run, or end_part has already reset
        // the type, when they come through.
        if (type_ != PartType::File) counted_ += static_cast<std::int64_t>(chunk.size());
        if (formdatafh_ >= 0) FileUtils::Write::write_all(formdatafh_, chunk);
        keep(chunk);
    }

    void keep(std::string_view chunk) {
        if (!saved_ || saved_dropped_) return;
        // The copy is whole or absent, never cut short. With a cap of 100 bytes, 90 saved and a
        // chunk of 20, the 90 are dropped, one error is added, and the flag turns away later
        // chunks. The parse goes on.
        if (saved_->size() + chunk.size() > max_body_bytes) {
            saved_dropped_ = true;
            saved_->clear();
            saved_->shrink_to_fit();
            error(maketext(MSG_KEPT, {max_body_bytes}));
            return;
        }
        saved_->append(chunk);
    }

    std::string read_urlencoded(std::string body) {
        const std::int64_t limit = static_cast<std::int64_t>(max_body_bytes);
        while (static_cast<std::int64_t>(body.size()) < content_length_ && static_cast<std::int64_t>(body.size()) <= limit) {
            const std::int64_t missing = content_length_ - static_cast<std::int64_t>(body.size());
            // Allows one byte past the limit, which is enough to prove that the body is too large.
            // With a limit of 1000 and a declared length of 5000, a full 1000 bytes leaves room
            // for 1 more; at 1001 the loop ends and the body is refused.
            const std::int64_t room = limit + 1 - static_cast<std::int64_t>(body.size());
            const auto want = static_cast<std::size_t>(std::min({missing, room, static_cast<std::int64_t>(read_buffer_size)}));
            if (read_full(fh_, body, want, read_timeout, deadline_) < want) break;
        }
        // Returns before either copy is made, so a refused body reaches neither the descriptor nor
        // the saved text.
        if (static_cast<std::int64_t>(body.size()) > limit) {
            error(maketext(MSG_BODY, {max_body_bytes}));
            return {};
        }
        if (static_cast<std::int64_t>(body.size()) < content_length_) {
            // The last value may have been cut: only whole pairs are kept.
            incomplete();
            // If "a=1&b=2&c=3" stops after "c", the text is cut back to "a=1&b=2". Without any "&"
            // nothing is known to be whole, and the body becomes empty.
            const std::size_t amp = body.rfind('&');
            body.resize(amp == std::string::npos ? 0 : amp);
        }
        if (formdatafh_ >= 0) FileUtils::Write::write_all(formdatafh_, body);
        keep(body);
        return body;
    }

    void read_multipart(std::string first_chunk, std::string bound) {
        MultiPartReader reader({std::move(first_chunk), fh_, std::move(bound), content_length_, read_buffer_size,
                                read_timeout, deadline_});
        reader_ = &reader;
        speed_mark_ = TimeHiRes::gettimeofday();
        bool stopped = false;
        // Each turn handles one piece by the reader's state: a header block, a delimiter or a
        // chunk of data. `stopped` means that the reason has already been reported, and the rest
        // of the body stays unread.
        while (!stopped && reader.has_bytes_left()) {
            if (reader.inheaders()) {
                auto block = reader.read_header_block(max_header_bytes);
                if (!block) {
                    error(maketext(MSG_HEADER, {max_header_bytes}));
                    stopped = true;
                    break;
                }
                handed_out(*block);
                if (!block->ends_with("\r\n")) {  // the body ended inside the header block
                    incomplete();
                    break;
                }
                // Asked for each part before begin_part, so no field or temporary file is made
                // once the form is full.
                if (!room_for_field()) {
                    stopped = true;
                    break;
                }
                begin_part(*block);
                // Without this, the next turn would read the part's data as another header block.
                reader.set_inheaders(false);
            } else if (reader.end_of_part()) {
                // end_part runs before the delimiter is handed out. The other way round, the
                // delimiter's bytes would be added to the size of the upload.
                end_part();
                handed_out(reader.next_part());
            } else {
                std::string chunk = reader.read_part();
                handed_out(chunk);
                stopped = !part_data(chunk);
            }
            // A limit on the total outside uploads, which the limit per part does not give: many
            // small values can pass max_part_bytes one by one and still end the parse here.
            if (!stopped && counted_ > static_cast<std::int64_t>(max_body_bytes)) {
                error(maketext(MSG_BODY, {max_body_bytes}));
                stopped = true;
            }
        }
        // A part still open here never reached its delimiter.
        if (type_ == PartType::File && !skip_ && file_.fd) fail_upload(MSG_EARLY);
        // end_part resets the type, so a part still marked as a value was cut off. Its empty
        // placeholder must go, or the field would look as if it had been sent empty.
        if (type_ == PartType::Value && !skip_) drop_value();
        // Skipped after a deliberate stop, where unread bytes are expected and the cause is
        // already among the errors.
        if (!stopped && (reader.unterminated() || reader.early_eof())) incomplete();
        tracker_.close();
        reader_ = nullptr;
    }

    void incomplete() {
        // Several places can notice the same early end; the flag keeps it to one entry in the
        // form.
        if (incomplete_reported_) return;
        incomplete_reported_ = true;
        error(maketext(MSG_INCOMPLETE, {}));
    }

    void begin_part(std::string_view headers) {
        type_ = PartType::Ignored;
        const auto filename = header_param(headers, "filename");
        // With uploads switched off, a part that has a filename goes on below as an ordinary
        // value, under its field name and the limit for values.
        if (filename && uploads_possible_) {
            begin_file(*filename, header_param(headers, "name").value_or(std::string()));
            return;
        }
        auto name = header_param(headers, "name");
        if (!name) return;
        // Asks the form for names already in use, so a repeated field gets a key of its own and
        // does not replace the earlier value.
        const std::string key = value_numbering_.unique(*name, [this](const std::string& k) {
            return form_.fields.exists(k);
        });
        // Keys with the upload prefix and the errors key are reserved. If a client could send them
        // as plain values, the lookup functions would take its text for the path of a stored file.
        // The part stays Ignored and its data is dropped.
        if (key.starts_with(FILE_PREFIX) || key == ERRORS_KEY) return;
        type_ = PartType::Value;
        skip_ = false;
        value_key_ = key;
        value_.clear();
        // An empty entry holds the field's place in the order and in the count while its data
        // arrives. end_part puts the real value in, and drop_value takes the entry out again.
        form_.fields.store(key, std::string());
    }

    void begin_file(const std::string& filename, const std::string& field) {
        type_ = PartType::File;
        skip_ = false;
        // Two files with the same name must not share entries, so a name is free when neither its
        // path key nor its field key exists.
        upload_name_ = upload_numbering_.unique(filename, [this](const std::string& c) {
            const std::string k = std::string(FILE_PREFIX) + c;
            return form_.fields.exists(k) || form_.fields.exists(k + std::string(FILE_KEY_SUFFIX));
        });
        // Settings and quota are read at the first upload and kept for the rest of the request.
        // end_part lowers the space left after each stored file, so later uploads see what earlier
        // ones used.
        if (!limits_) limits_ = read_limits();
        if (!space_left_) space_left_ = read_space_left();
        try {
            file_ = gettmpfile();
        } catch (const std::exception& e) {
            Debug::log_warn("An upload could not be stored: " + Exception::get_string(e));
            file_ = {};
            fail_upload(MSG_STORE);
            return;
        }
        // The entry with the suffix keeps the form field's name, and the entry without it the
        // path. A part without a name parameter is stored with an empty field name.
        form_.fields.store(file_key() + std::string(FILE_KEY_SUFFIX), field);
        form_.fields.store(file_key(), file_.path);
        // Listed at once, so that a later exception or timeout can remove the file.
        uploads_.emplace_back(file_key(), file_.path);
        if (tracker_.is_open()) tracker_.file_start(upload_name_, file_.path);
        // The header block has already been counted, so `bytes_` now stands at the first byte of
        // the file's content.
        file_start_ = bytes_;
    }

    std::string file_key() const { return std::string(FILE_PREFIX) + upload_name_; }

    // Handles one chunk of part data; false when the rest of the body is to
    // be discarded.
    bool part_data(const std::string& chunk) {
        switch (type_) {
            case PartType::Ignored:
                return true;
            case PartType::Value:
                return value_data(chunk);
            case PartType::File:
                file_data(chunk);
                return true;
        }
        return true;
    }

    bool value_data(const std::string& chunk) {
        if (skip_) return true;
        // Checked before the append, so a value in memory never passes the limit. An oversized
        // value loses its field, but the parts after it are still read.
        if (value_.size() + chunk.size() > max_part_bytes) {
            error(maketext(MSG_PART, {value_key_, max_part_bytes}));
            drop_value();
            return true;
        }
        value_ += chunk;
        // Data without a closing delimiter may be cut anywhere, so the value is discarded rather
        // than stored short.
        if (reader_->unterminated()) {
            incomplete();
            drop_value();
        }
        return true;
    }

    void drop_value() {
        value_.clear();
        value_.shrink_to_fit();
        form_.fields.erase(value_key_);
        // Makes value_data pass over the rest of this part and keeps end_part from storing the
        // erased field again.
        skip_ = true;
    }

    void file_data(const std::string& chunk) {
        if (skip_ || !uploads_possible_ || !file_.fd) return;
        const std::int64_t upload_bytes = bytes_ - file_start_;
        // Checked before the chunk is written, with its bytes already counted. With 10485760 bytes
        // left and 5242880 to stay free, an upload may reach 5242880 bytes; one more leaves
        // 5242879, and it fails.
        if (*space_left_ - upload_bytes < limits_->must_leave) {
            log_info_with_user("The upload “" + upload_name_ + "” needs more space: " +
                               std::to_string(*space_left_) + " bytes are left and " +
                               std::to_string(limits_->must_leave) + " must stay free.");
            fail_upload(MSG_SPACE);
            return;
        }
        if (upload_bytes > limits_->max_bytes) {
            log_info_with_user("The upload “" + upload_name_ + "” is larger than the largest upload allowed.");
            fail_upload(MSG_SIZE);
            return;
        }
        if (reader_->unterminated()) {
            log_info_with_user("The upload “" + upload_name_ + "” ended before it was complete.");
            // The upload's own error already says that the body ended early, so the general
            // message is held back.
            incomplete_reported_ = true;
            fail_upload(MSG_EARLY);
            return;
        }
        try {
            FileUtils::Write::write_all(file_.fd.get(), chunk, file_.path);
        } catch (const std::exception& e) {
            // The cause of the failed write goes to the log; the form's error just says that the
            // upload could not be stored.
            log_info_with_user("The upload “" + upload_name_ + "” could not be written: " + Exception::get_string(e));
            fail_upload(MSG_STORE);
            return;
        }
        // Speed is measured while a progress file is open. Without one, the reader keeps the
        // buffer size and timeout it was built with.
        if (tracker_.is_open()) update_speed(upload_bytes);
    }

    // Takes an upload back: the file is closed and unlinked, both entries are erased, and the same
    // text goes to the form and the progress file. `skip_` makes file_data ignore the chunks still
    // to come, while the parse moves on to the next part.
    void fail_upload(std::string_view phrase) {
        Exception::Args args{upload_name_};
        // Arguments are chosen by comparing the phrase's text, and each list must fit the phrase's
        // bracket numbers. A new phrase with more than the name needs its own case here.
        if (phrase == MSG_SPACE) args = {upload_name_, *space_left_, limits_->must_leave};
        if (phrase == MSG_SIZE) args = {upload_name_, limits_->max_bytes};
        if (file_.fd) {
            file_.fd.reset();
            ::unlink(file_.path.c_str());
        }
        const std::string text = maketext(phrase, args);
        error(text);
        form_.fields.erase(file_key());
        form_.fields.erase(file_key() + std::string(FILE_KEY_SUFFIX));
        skip_ = true;
        if (tracker_.is_open()) tracker_.failure(text);
    }

    void end_part() {
        if (type_ == PartType::File && uploads_possible_ && !skip_ && file_.fd) {
            // Correct because the closing delimiter has not been counted yet. The same size is
            // taken off the space left, so several uploads in one request share one quota reading.
            const std::int64_t size = bytes_ - file_start_;
            if (tracker_.is_open()) tracker_.file_size(size);
            file_.fd.reset();
            *space_left_ -= size;
        } else if (type_ == PartType::Value && !skip_) {
            // The line break before the delimiter belongs to the multipart format, not to the
            // value: "two\r\n" is stored as "two". One break is removed, so a value that ends in a
            // line break of its own keeps it.
            if (value_.ends_with("\r\n")) value_.resize(value_.size() - 2);
            // The value of this field names the progress file. It has to come before the file
            // parts in the body, since uploads handled earlier find no open tracker. Once one is
            // open, a further field of this kind does not replace it.
            if (value_key_ == TRACKING_FIELD && !Hooks::get().running_as_root() && uploads_possible_ &&
                !tracker_.is_open())
                tracker_.open(value_, content_length_);
            form_.fields.store(value_key_, std::move(value_));
            value_.clear();
        }
        type_ = PartType::Ignored;
    }

    // Removes every file this parse stored, and its entries.
    void remove_uploads() {
        // Closes the upload in progress, then unlinks each listed path and erases its entries. The
        // list is emptied at the end, so a second call has nothing left to remove.
        if (file_.fd) file_.fd.reset();
        for (const auto& [key, path] : uploads_) {
            ::unlink(path.c_str());
            form_.fields.erase(key);
            form_.fields.erase(key + std::string(FILE_KEY_SUFFIX));
        }
        uploads_.clear();
    }

    void update_speed(std::int64_t upload_bytes) {
        const TimeHiRes::TimeOfDay now = TimeHiRes::gettimeofday();
        // The small constant keeps the division below from meeting 0 when two chunks arrive at the
        // same clock reading.
        const double elapsed = static_cast<double>(now.seconds - speed_mark_.seconds) +
                               static_cast<double>(now.microseconds - speed_mark_.microseconds) / 1000000.0 + 0.0001;
        const double speed = static_cast<double>(bytes_ - speed_bytes_) / elapsed;
        std::size_t size = 65535;
        // Tested from the fastest down, so the first match is the largest fitting buffer. 1048576
        // bytes in half a second come to about 2096732 bytes per second, just short of the top
        // step, and give a buffer of 1048560 and a timeout of 720.
        if (speed > 2097120) size = 2097120;
        else if (speed > 1048560) size = 1048560;
        else if (speed >= 524280) size = 524280;
        else if (speed >= 262140) size = 262140;
        else if (speed >= 131070) size = 131070;
        reader_->set_read_buffer_size(size);
        reader_->set_read_timeout(speed > 131070 ? 720 : 360);
        // The first measurement is not written; progress lines begin with the second.
        if (++speed_updates_ >= 2) tracker_.progress(upload_bytes, static_cast<std::int64_t>(speed));
        speed_mark_ = now;
        speed_bytes_ = bytes_;
    }

    ParsedForm& form_;
    int fh_;
    int formdatafh_;
    std::string* saved_;
    bool saved_dropped_ = false;
    std::int64_t content_length_ = 0;
    std::optional<double> deadline_;
    bool uploads_possible_ = false;
    // Points to a local of read_multipart and is set for the length of that call alone. The
    // functions that handle part data rely on it.
    MultiPartReader* reader_ = nullptr;

    std::int64_t bytes_ = 0;  // bytes handed out so far
    std::int64_t counted_ = 0;  // bytes handed out outside uploaded files
    bool completed_ = false;
    bool fields_capped_ = false;
    std::vector<std::pair<std::string, std::string>> uploads_;  // form key, path
    PartType type_ = PartType::Ignored;
    // True once the current part has failed or been dropped. begin_part and begin_file clear it
    // when a new value or file starts.
    bool skip_ = false;
    bool incomplete_reported_ = false;
    std::string value_key_;
    std::string value_;
    Utils::RepeatNumbering value_numbering_{0, false};
    Utils::RepeatNumbering upload_numbering_{2, true};

    std::string upload_name_;
    Hooks::TempFile file_;
    std::int64_t file_start_ = 0;
    // Both stay empty until begin_file fills them, which it does before any file data arrives;
    // file_data and fail_upload read them without a test of their own.
    std::optional<Limits> limits_;
    std::optional<std::int64_t> space_left_;

    Tracker tracker_;
    TimeHiRes::TimeOfDay speed_mark_{};
    std::int64_t speed_bytes_ = 0;
    int speed_updates_ = 0;
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The first `n` non-empty "&"-separated pieces of `text`; `cut` tells
// whether any piece was left out.
std::string_view first_pieces(std::string_view text, std::size_t n, bool& cut) {
    // Cuts the text without copying, so the result points into `text` and must not outlive it.
    cut = false;
    std::size_t start = 0, count = 0;
    while (start < text.size()) {
        std::size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        // Empty pieces are not counted, because the counter moves only when the first test holds.
        // For "a=1&&b=2&c=3" and n = 2, "c=3" is the third counted piece, and the result is
        // "a=1&&b=2&" with `cut` set.
        if (amp > start && count++ == n) {
            cut = true;
            return text.substr(0, start);
        }
        start = amp + 1;
    }
    return text;
}

FormPtr parse(int fh, bool cleanhtml, int formdatafh, std::string* saved) {
    auto form = std::make_shared<ParsedForm>();
    if (fh == -1) fh = STDIN_FILENO;
    std::string body;
    const std::int64_t content_length = Value::to_integer(env("CONTENT_LENGTH"));
    std::optional<Parser> parser;
    parser.emplace(*form, fh, formdatafh, saved);
    // A length of 0 or 1 has no body worth reading, and then the query string is the form's one
    // source. The parser exists all the same, as it is asked about the field cap below.
    if (content_length > 1) body = parser->read_body(content_length);

    std::string query = env("QUERY_STRING");
    if (!body.empty()) {
        // The query string goes in front of the body, so its pairs are parsed first: "a=1" and a
        // body "b=2" become "a=1&b=2".
        if (!query.empty()) query += '&';
        query += body;
    }
    body.clear();
    if (!query.empty()) {
        bool cut = false;
        // Multipart fields are already in the form and use up part of the cap. The comparison
        // comes first because the form can be past the cap, and the unsigned subtraction would
        // then wrap to a huge number.
        const std::size_t room = max_fields > form->fields.size() ? max_fields - form->fields.size() : 0;
        const std::string_view kept = first_pieces(query, room, cut);
        // The parser may have reported the cap for the body; it is not reported again for the
        // query string.
        if (cut && !parser->fields_capped()) _add_form_error(*form, maketext(MSG_FIELDS, {max_fields}));
        const IxHash pairs = HTTP::QueryString::Legacy::legacy_parse_query_string_sr(kept);
        for (const auto& [k, v] : pairs) {
            // The same reserved keys that begin_part turns away are refused here, so upload
            // entries come from begin_file alone.
            if (k.starts_with(FILE_PREFIX) || k == ERRORS_KEY) continue;
            form->fields.store(k, v);
        }
    }
    if (cleanhtml) *form = html_encode_form(*form);
    // Set when everything has succeeded, so a parse that throws leaves the previous form in place.
    // The caller gets the same object, and a change to it shows in the overloads without a form
    // argument.
    last_form() = form;
    return form;
}

// Lets the overloads without a form argument work before any parse. The reference follows the last
// form and can dangle after a new parse, so it is not for keeping.
const ParsedForm& last_or_empty() {
    static const ParsedForm empty;
    return last_form() ? *last_form() : empty;
}

}  // namespace

FormPtr parseform(int fh, bool cleanhtml, int formdatafh) { return parse(fh, cleanhtml, formdatafh, nullptr); }

// The saved text is the body without the query string. It is empty when the body passed the limit
// for copies, and an incomplete plain body is saved cut back to whole pairs.
std::pair<FormPtr, std::string> parseform_saveformdata(int fh, bool cleanhtml, int formdatafh) {
    std::string saved;
    FormPtr form = parse(fh, cleanhtml, formdatafh, &saved);
    return {std::move(form), std::move(saved)};
}

FormPtr last_parsed_form() { return last_form(); }

// Builds a new form and leaves the given one as it is. Keys, values and error texts are all
// encoded, the entries of uploads included.
ParsedForm html_encode_form(const ParsedForm& form) {
    ParsedForm out;
    for (const auto& [k, v] : form.fields)
        out.fields.store(Encoder::Tiny::safe_html_encode_str(k), Encoder::Tiny::safe_html_encode_str(v));
    out.errors.reserve(form.errors.size());
    for (const auto& e : form.errors) out.errors.push_back(Encoder::Tiny::safe_html_encode_str(e));
    return out;
}

std::vector<std::string> get_errors(const ParsedForm& form) { return form.errors; }
std::vector<std::string> get_errors() { return get_errors(last_or_empty()); }

std::vector<Upload> get_uploaded_files_ar(const ParsedForm& form) {
    IxHash::ModeGuard plain(IxHash::PLAIN);
    std::vector<Upload> out;
    for (const auto& [k, v] : form.fields) {
        // The length test matters for short keys in which prefix and suffix could overlap; without
        // it the subtraction below would wrap around.
        if (!k.starts_with(FILE_PREFIX) || !k.ends_with(FILE_KEY_SUFFIX) ||
            k.size() < FILE_PREFIX.size() + FILE_KEY_SUFFIX.size())
            continue;
        std::string name = k.substr(FILE_PREFIX.size(), k.size() - FILE_PREFIX.size() - FILE_KEY_SUFFIX.size());
        // An entry for the field name without its matching path entry is passed over.
        if (const std::string* path = form.fields.raw(std::string(FILE_PREFIX) + name))
            out.push_back({std::move(name), v, *path});
    }
    return out;
}
std::vector<Upload> get_uploaded_files_ar() { return get_uploaded_files_ar(last_or_empty()); }

bool has_uploaded_files(const ParsedForm& form) { return !get_uploaded_files_ar(form).empty(); }
bool has_uploaded_files() { return has_uploaded_files(last_or_empty()); }

std::optional<std::pair<std::string, std::string>> get_upload_name_and_path(std::string_view field,
                                                                            const ParsedForm& form) {
    // The first upload of the field in form order is the one returned, even if the field sent
    // several files.
    std::optional<std::pair<std::string, std::string>> found;
    for (auto k = form.fields.firstkey(); k && !found; k = form.fields.nextkey()) {
        if (!k->starts_with(FILE_PREFIX) || !k->ends_with(FILE_KEY_SUFFIX) ||
            k->size() < FILE_PREFIX.size() + FILE_KEY_SUFFIX.size() || *form.fields.raw(*k) != field)
            continue;
        std::string name = k->substr(FILE_PREFIX.size(), k->size() - FILE_PREFIX.size() - FILE_KEY_SUFFIX.size());
        if (const std::string* path = form.fields.raw(std::string(FILE_PREFIX) + name))
            found.emplace(std::move(name), *path);
    }
    // The walk uses the form's own iterator although the form is const. A caller in the middle of
    // a firstkey and nextkey loop over the same form loses its place.
    form.fields.firstkey();  // restart the iteration for the caller
    return found;
}
std::optional<std::pair<std::string, std::string>> get_upload_name_and_path(std::string_view field) {
    return get_upload_name_and_path(field, last_or_empty());
}

std::optional<std::string> get_uploaded_file_temp_path(std::string_view field, const ParsedForm& form) {
    auto found = get_upload_name_and_path(field, form);
    if (!found) return std::nullopt;
    return found->second;
}
std::optional<std::string> get_uploaded_file_temp_path(std::string_view field) {
    return get_uploaded_file_temp_path(field, last_or_empty());
}

std::optional<FileUtils::Fd> open_uploaded_file(std::string_view field, const ParsedForm& form) {
    // Uploads without a name parameter are stored with an empty field name; an empty argument must
    // not match them.
    if (field.empty()) return std::nullopt;
    auto path = get_uploaded_file_temp_path(field, form);
    if (!path) return std::nullopt;
    // A last path component that is a symbolic link is refused. No upload and a failed open give
    // the same empty result; a descriptor that is returned belongs to the caller.
    FileUtils::Fd fd(::open(path->c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    return fd;
}
std::optional<FileUtils::Fd> open_uploaded_file(std::string_view field) {
    return open_uploaded_file(field, last_or_empty());
}

Hooks::TempFile gettmpfile(std::string_view homedir) {
    const std::string home = resolved_homedir(homedir);
    // Without a home there is no place for the file. Inside a parse, begin_file catches this
    // exception and turns it into a form error, while a direct caller has to handle it.
    if (home.empty()) throw Exception::IO::FileCreateError({{"path", std::string(UPLOAD_DIR)}, {"error", ENOENT}});
    const std::string dir = home + "/" + std::string(UPLOAD_DIR);
    // A directory that already exists is the normal case after the first upload; any other failure
    // throws before a file is made.
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
        throw Exception::IO::DirectoryCreateError({{"path", dir}, {"error", errno}});
    return Hooks::get().tmpfile(dir);
}

std::string getranddata(std::size_t length) { return Hooks::get().random_text(length); }

void _add_form_error(ParsedForm& form, std::string text) { form.errors.push_back(std::move(text)); }

}  // namespace Orvane::Form

// Orvane::Form::MultiPartReader: cuts a multipart request body into header
// blocks and part data while reading it from the request stream in bounded
// chunks.
//
// The form parser makes one reader per multipart body, after it has read the
// first chunk and taken the body's first line as the boundary. The reader
// starts at the end of a (non-existent) part, so the parser's first call is
// next_part(), which consumes the opening boundary line. Then, per part: one
// read_header_block(), read_part() until end_of_part(), next_part(). A part's
// data ends at the delimiter CR LF + boundary; the CR LF belongs to the
// delimiter and is never handed out as data. While no delimiter is in the
// buffer, its last boundary-length + 1 bytes stay buffered, so a delimiter
// split across reads cannot leak into the data. The buffer never grows far
// beyond read_buffer_size plus one read.
//
// Every read of the stream arms the process alarm with the read time-out (or
// the seconds left to the caller's deadline, when that is sooner). While a
// ReadAlarm is in scope the alarm only marks the time-out, and a read cut
// short by it counts as the end of the stream; without one, a stalled client
// ends by the alarm.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Form {

class MultiPartReader {
public:
    struct Options {
        std::string formdata;             // the bytes the parser read already
        int fh = -1;                      // the request stream
        std::string bound;                // the boundary line without its CR LF
        std::int64_t content_length = 0;  // bytes of the whole body
        std::size_t read_buffer_size = 0; // most bytes asked for in one read
        int read_timeout = 360;           // seconds one read may take
        std::optional<double> end_time;   // the caller's deadline (epoch seconds)
    };

    // Throws Exception::InvalidParameter when read_buffer_size is 0; an empty
    // boundary or a missing stream is reported through Debug::log_panic
    // (which throws).
    explicit MultiPartReader(Options options);

    // True while bytes are left in the stream or in the buffer and the
    // closing delimiter has not been passed.
    bool has_bytes_left() const;
    // True when the stream ended before the content length was read.
    bool early_eof() const { return early_eof_; }
    // True when the current part ended without its delimiter (the body ended
    // inside it, or its boundary line was malformed).
    bool unterminated() const { return unterminated_; }
    // True once the closing delimiter (boundary + "--") has been read.
    bool finished() const { return finished_; }

    bool inheaders() const { return inheaders_; }
    void set_inheaders(bool on) { inheaders_ = on; }
    bool end_of_part() const { return end_of_part_; }

    std::size_t read_buffer_size() const { return read_buffer_size_; }
    void set_read_buffer_size(std::size_t n) { read_buffer_size_ = n == 0 ? 1 : n; }
    int read_timeout() const { return read_timeout_; }
    void set_read_timeout(int seconds) { read_timeout_ = seconds; }

    // The next bytes up to and including `separator`, or what is left of the
    // body when it never comes; nullopt when `limit` bytes are buffered
    // without it (they stay buffered).
    std::optional<std::string> readline(std::string_view separator = "\n",
                                        std::size_t limit = static_cast<std::size_t>(-1));

    // A part's header block, up to and including the blank line that ends it
    // ("\r\n" alone for a part without headers); nullopt past `limit` bytes.
    std::optional<std::string> read_header_block(std::size_t limit);

    // The next chunk of the current part's data (possibly empty); sets
    // end_of_part() when the delimiter (or the end of the body) is reached.
    std::string read_part();

    // Steps past the delimiter and the rest of its boundary line and enters
    // header mode; gives the bytes it consumed (CR LF, boundary, line end). After the closing delimiter the rest of
    // the body is discarded and has_bytes_left() turns false.
    std::string next_part();

    // Bytes handed out by the last stream read (0 at its end).
    std::size_t bytes_read() const { return bytes_read_; }

    // Arms the process alarm for one read: the seconds left to `end_time`
    // when that is sooner than `read_timeout`, else `read_timeout` (at least
    // 1 second).
    static void arm_read_alarm(int read_timeout, std::optional<double> end_time);

    // For its scope, SIGALRM (without restarting system calls) marks the
    // time-out; the earlier handling comes back at its end. Never throws.
    class ReadAlarm {
    public:
        ReadAlarm() noexcept;
        ~ReadAlarm();
        ReadAlarm(const ReadAlarm&) = delete;
        ReadAlarm& operator=(const ReadAlarm&) = delete;
        // True once the alarm went off in this scope.
        static bool timed_out() noexcept;

    private:
        struct sigaction previous_ {};
        bool installed_ = false;
    };

private:
    // Reads once from the stream into the buffer; false when nothing came.
    bool fill();
    std::size_t holdback() const { return delimiter_.size() - 1; }

    std::string buffer_;
    int fh_;
    std::string bound_;
    std::string delimiter_;  // CR LF + bound
    std::int64_t bytes_left_to_read_;
    std::size_t read_buffer_size_;
    int read_timeout_;
    std::optional<double> end_time_;
    bool inheaders_ = false;
    bool end_of_part_ = true;
    bool early_eof_ = false;
    bool unterminated_ = false;
    bool finished_ = false;
    bool at_start_ = true;
    std::size_t bytes_read_ = 0;
};

}  // namespace Orvane::Form

#include "Orvane/Form/MultiPartReader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/TimeHiRes.hpp"

namespace Orvane::Form {

namespace {

constexpr std::string_view CRLF = "\r\n";
// Room after the boundary on its line: "--", transport padding, CR LF.
constexpr std::size_t BOUNDARY_LINE_SLACK = 1024;

volatile sig_atomic_t alarm_went_off = 0;

extern "C" void note_read_alarm(int) { alarm_went_off = 1; }

}  // namespace

MultiPartReader::ReadAlarm::ReadAlarm() noexcept {
    alarm_went_off = 0;
    struct sigaction action {};
    action.sa_handler = note_read_alarm;
    sigemptyset(&action.sa_mask);
    installed_ = ::sigaction(SIGALRM, &action, &previous_) == 0;
}

MultiPartReader::ReadAlarm::~ReadAlarm() {
    if (installed_) ::sigaction(SIGALRM, &previous_, nullptr);
}

bool MultiPartReader::ReadAlarm::timed_out() noexcept { return alarm_went_off != 0; }

void MultiPartReader::arm_read_alarm(int read_timeout, std::optional<double> end_time) {
    long seconds = read_timeout;
    if (end_time) {
        const double left = std::ceil(*end_time - TimeHiRes::time());
        if (left < seconds) seconds = static_cast<long>(left);
    }
    if (seconds < 1) seconds = 1;
    ::alarm(static_cast<unsigned>(seconds));
}

MultiPartReader::MultiPartReader(Options o)
    : buffer_(std::move(o.formdata)),
      fh_(o.fh),
      bound_(std::move(o.bound)),
      bytes_left_to_read_(0),
      read_buffer_size_(o.read_buffer_size),
      read_timeout_(o.read_timeout),
      end_time_(o.end_time) {
    if (read_buffer_size_ == 0)
        Exception::Error::raw<Exception::InvalidParameter>("The multipart reader needs a read buffer size.").rethrow();
    if (bound_.empty()) Debug::log_panic("The multipart reader needs a boundary.");
    if (fh_ < 0) Debug::log_panic("The multipart reader needs a stream to read.");
    delimiter_ = std::string(CRLF) + bound_;
    const auto have = static_cast<std::int64_t>(buffer_.size());
    bytes_left_to_read_ = o.content_length > have ? o.content_length - have : 0;
}

bool MultiPartReader::has_bytes_left() const {
    return !finished_ && (bytes_left_to_read_ > 0 || !buffer_.empty());
}

bool MultiPartReader::fill() {
    bytes_read_ = 0;
    if (bytes_left_to_read_ <= 0) return false;
    const std::size_t want = bytes_left_to_read_ < static_cast<std::int64_t>(read_buffer_size_)
                                 ? static_cast<std::size_t>(bytes_left_to_read_)
                                 : read_buffer_size_;
    arm_read_alarm(read_timeout_, end_time_);
    const std::size_t old = buffer_.size();
    buffer_.resize(old + want);
    ssize_t got;
    do {
        got = ::read(fh_, buffer_.data() + old, want);
    } while (got < 0 && errno == EINTR && !ReadAlarm::timed_out());
    if (got <= 0) {
        buffer_.resize(old);
        early_eof_ = true;  // bytes were still expected
        bytes_left_to_read_ = 0;
        return false;
    }
    buffer_.resize(old + static_cast<std::size_t>(got));
    bytes_left_to_read_ -= got;
    bytes_read_ = static_cast<std::size_t>(got);
    return true;
}

std::optional<std::string> MultiPartReader::readline(std::string_view separator, std::size_t limit) {
    std::size_t scan = 0;
    while (true) {
        const std::size_t pos = separator.empty() ? std::string::npos : buffer_.find(separator, scan);
        if (pos != std::string::npos) {
            const std::size_t n = pos + separator.size();
            if (n > limit) return std::nullopt;
            std::string out = buffer_.substr(0, n);
            buffer_.erase(0, n);
            return out;
        }
        if (buffer_.size() >= limit) return std::nullopt;
        scan = buffer_.size() >= separator.size() ? buffer_.size() - separator.size() + 1 : 0;
        if (!fill()) break;
    }
    std::string out = std::move(buffer_);
    buffer_.clear();
    return out;
}

std::optional<std::string> MultiPartReader::read_header_block(std::size_t limit) {
    while (buffer_.size() < CRLF.size() && fill()) {
    }
    if (buffer_.starts_with(CRLF)) {
        buffer_.erase(0, CRLF.size());
        return std::string(CRLF);
    }
    return readline("\r\n\r\n", limit);
}

std::string MultiPartReader::read_part() {
    if (end_of_part_) return {};
    const std::size_t want = std::max(read_buffer_size_, holdback() + 1);
    std::size_t scan = 0;
    while (true) {
        const std::size_t pos = buffer_.find(delimiter_, scan);
        if (pos != std::string::npos) {
            end_of_part_ = true;
            std::string out = buffer_.substr(0, pos);
            buffer_.erase(0, pos);
            return out;
        }
        if (buffer_.size() >= want) break;
        scan = buffer_.size() >= delimiter_.size() ? buffer_.size() - delimiter_.size() + 1 : 0;
        if (!fill()) {
            // The body ended inside the part.
            end_of_part_ = true;
            unterminated_ = true;
            std::string out = std::move(buffer_);
            buffer_.clear();
            return out;
        }
    }
    // No delimiter yet: keep back what could be the start of one.
    const std::size_t n = buffer_.size() - holdback();
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, n);
    return out;
}

std::string MultiPartReader::next_part() {
    end_of_part_ = false;
    inheaders_ = true;
    std::string consumed;
    if (!at_start_) {
        while (buffer_.size() < CRLF.size() && fill()) {
        }
        if (buffer_.starts_with(CRLF)) {
            buffer_.erase(0, CRLF.size());
            consumed = CRLF;
        }
    }
    at_start_ = false;
    auto line = readline("\n", bound_.size() + BOUNDARY_LINE_SLACK);
    if (!line) {
        // A boundary line without its end: nothing after it can be trusted.
        unterminated_ = true;
        finished_ = true;
        line.emplace();
    } else if (line->starts_with(bound_) && line->compare(bound_.size(), 2, "--") == 0) {
        finished_ = true;  // the closing delimiter; the epilogue is not read
    }
    if (finished_) {
        buffer_.clear();
        buffer_.shrink_to_fit();
        bytes_left_to_read_ = 0;
    }
    return consumed + *line;
}

}  // namespace Orvane::Form

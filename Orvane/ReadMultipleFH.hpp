// Orvane::ReadMultipleFH: draining several readable descriptors at once (a
// child's output and error streams, ...) until all reach end of file or a
// time limit passes. Each descriptor's data either collects in a buffer or
// is passed on at once to an output descriptor. The constructor does all
// the work; the object then tells the buffers and how the reading ended.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace Orvane {

class ReadMultipleFH {
public:
    inline static constexpr double DEFAULT_TIMEOUT = 600;
    inline static constexpr std::size_t READ_CHUNK = 131072;

    struct Entry {
        int fd = -1;
        std::string* buffer = nullptr;  // collect here (else in a buffer of the object)
        int output = -1;                // or pass the data on to this descriptor
    };
    struct Options {
        std::vector<Entry> filehandles{};
        double timeout = DEFAULT_TIMEOUT;  // overall seconds; 0: none
        double read_timeout = 0;           // longest wait for any data; 0: none
    };

    // Makes every descriptor non-blocking and reads until the end (see
    // above). Throws Exception::InvalidParameter for an entry without a
    // descriptor or with both a buffer and an output, Exception::IO::PollError
    // when poll fails (other than EINTR), Exception::IO::FileReadError on a
    // read error, and the exceptions of Orvane::IO::Flush::write_all.
    explicit ReadMultipleFH(const Options& options);

    // The buffer of `fd`, or nullptr (none for descriptors passed on).
    const std::string* get_buffer(int fd) const;
    // True when every descriptor reached end of file.
    bool did_finish() const noexcept { return finished_; }
    // The time-out (seconds) that ended the reading, or 0.
    double timed_out() const noexcept { return timed_out_; }

private:
    std::map<int, std::string*> buffers_;
    std::map<int, std::string> own_;
    bool finished_ = false;
    double timed_out_ = 0;
};

}  // namespace Orvane

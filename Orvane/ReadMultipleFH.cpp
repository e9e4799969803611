/*
 * Runs a poll loop over a shrinking list of open descriptors, all inside the constructor. Each
 * round waits for the shorter of the two limits, reads one chunk from each ready descriptor, and
 * either leaves it in the buffer or writes it straight to the output. Descriptors at end of file
 * leave the list, and an empty list means finished. Afterwards get_buffer, did_finish and
 * timed_out only report what the loop left behind.
 */
#include "Orvane/ReadMultipleFH.hpp"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "Orvane/Exception.hpp"
#include "Orvane/FHUtils/Blocking.hpp"
#include "Orvane/IO/Flush.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"

namespace Orvane {

namespace {
using Clock = std::chrono::steady_clock;
}

// Entries are checked and switched to non-blocking one by one, so a bad entry throws after the
// earlier ones have already been switched. The constructor does not switch them back.
ReadMultipleFH::ReadMultipleFH(const Options& o) {
    struct Source {
        int fd;
        std::string* buffer;
        int output;
    };
    std::vector<Source> open;
    for (const auto& e : o.filehandles) {
        if (e.fd < 0) throw Exception::InvalidParameter({{"name", "filehandles"}, {"value", e.fd}});
        if (e.buffer && e.output >= 0)
            throw Exception::InvalidParameter({{"name", "filehandles"}, {"value", "a buffer and an output"}});
        FHUtils::Blocking::set_non_blocking(e.fd);
        // Pointers into own_ stay valid while more entries are added, because std::map does not
        // move its elements.
        std::string* buf = e.buffer ? e.buffer : &own_[e.fd];
        buffers_[e.fd] = buf;
        open.push_back({e.fd, buf, e.output});
    }

    const bool overall = o.timeout > 0;
    // How long a passed-on write may wait for its reader.
    const double output_wait = o.read_timeout > 0 ? o.read_timeout : (overall ? o.timeout : 86400);
    double left = o.timeout;
    while (!open.empty() && (!overall || left > 0)) {
        double wait = -1;
        if (overall && o.read_timeout > 0) wait = std::min(left, o.read_timeout);
        else if (overall) wait = left;
        else if (o.read_timeout > 0) wait = o.read_timeout;

        std::vector<struct pollfd> fds;
        for (const auto& s : open) fds.push_back({s.fd, POLLIN, 0});
        const auto start = Clock::now();
        // Rounds up, so a remainder such as 0.0004 s waits 1 ms instead of becoming a poll of 0
        // that returns at once.
        const int n = ::poll(fds.data(), fds.size(), wait < 0 ? -1 : static_cast<int>(std::ceil(wait * 1000)));
        const double waited = std::chrono::duration<double>(Clock::now() - start).count();
        if (n < 0) {
            // An interrupted poll is not an error; its waiting time is still taken off the overall
            // limit below.
            if (errno != EINTR) throw Exception::IO::PollError(Exception::Fields{{"error", errno}});
        } else if (n == 0) {
            // Tells which limit ran out. With timeout 10 and read_timeout 3, a silent 3 s wait
            // reports 3; once only 2 s are left the wait is 2, and running out reports 10.
            timed_out_ = (o.read_timeout > 0 && wait == o.read_timeout) ? o.read_timeout : o.timeout;
            break;
        } else {
            std::vector<int> ended;
            for (std::size_t i = 0; i < fds.size(); ++i) {
                // Any event leads to a read, including a hang-up without POLLIN, so that end of
                // file or the error is noticed.
                if (!fds[i].revents) continue;
                Source& s = open[i];
                std::size_t got = 0;
                bool again = false;
                try {
                    got = LoadFile::ReadFast::read_fast(s.fd, *s.buffer, READ_CHUNK, s.buffer->size());
                } catch (const Exception::IO::FileReadError& e) {
                    // Readiness can turn out to be false on a non-blocking descriptor; it stays in
                    // the list for the next poll.
                    if (e.get("error") != EAGAIN) throw;
                    again = true;
                }
                if (again) continue;
                if (got == 0) {
                    // Removal waits until the loop is over, because fds[i] and open[i] must keep
                    // matching.
                    ended.push_back(s.fd);
                } else if (s.output >= 0) {
                    std::string out;
                    // Empties the buffer before writing, so the next chunk starts at offset 0 and
                    // nothing is passed on twice.
                    out.swap(*s.buffer);
                    IO::Flush::write_all(s.output, output_wait, out);
                }
            }
            for (int fd : ended)
                open.erase(std::remove_if(open.begin(), open.end(), [fd](const Source& s) { return s.fd == fd; }),
                           open.end());
            if (open.empty()) finished_ = true;
        }
        if (overall) left -= waited;
    }
    for (const auto& e : o.filehandles) {
        if (e.output >= 0) {
            buffers_.erase(e.fd);
            own_.erase(e.fd);
        }
    }
    if (o.filehandles.empty()) finished_ = true;
    // Covers the limit running out between polls, when data kept arriving and no poll itself timed
    // out.
    if (!finished_ && overall && left <= 0 && timed_out_ == 0) timed_out_ = o.timeout;
}

const std::string* ReadMultipleFH::get_buffer(int fd) const {
    const auto it = buffers_.find(fd);
    return it == buffers_.end() ? nullptr : it->second;
}

}  // namespace Orvane

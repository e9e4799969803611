/*
 * Serves random characters through one loop, draw, which stands behind the three getranddata
 * overloads. draw takes what it can from the pool kept for the character set; when that runs
 * short, read_random fetches bytes, map_bytes turns them into characters for the pool, and the
 * loop takes again. read_random tries getrandom first and then the Device that draw built for this
 * call. The pools, the pid that filled them, the verdict on getrandom and the test seams share one
 * process-wide State, so what one call learns carries over to the next.
 */
#include "Orvane/Rand/Get.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "Orvane/Debug.hpp"
#include "Orvane/FileUtils/Fd.hpp"

namespace Orvane::Rand::Get {

namespace {

struct State {
    // The pid that last passed check_owner. It starts at 0, so the first draw records the real
    // pid.
    pid_t owner = 0;
    // Unused characters, keyed by the full text of the set; the same characters in another order
    // have a pool of their own. std::less<> lets find take a string_view without building a
    // string.
    std::map<std::string, std::string, std::less<>> pools;
    // Unset until getrandom has been tried, and then the result of the last try. A false lasts
    // until set_getrandom resets it.
    std::optional<bool> getrandom_usable;
    std::function<long(std::size_t, void*)> getrandom;
    std::optional<std::string> device;
};

State& state() {
    static State s;
    return s;
}

// Position i holds byte value i, so in map_bytes the cutoff is 256 and each random byte maps to
// itself.
const std::string& all_bytes() {
    static const std::string s = [] {
        std::string b(NUMBER_OF_ASCII_CHARS, '\0');
        for (int i = 0; i < NUMBER_OF_ASCII_CHARS; ++i) b[i] = static_cast<char>(i);
        return b;
    }();
    return s;
}

std::string error_text(int e) { return std::strerror(e); }

// The random device for one call: opened on first need, given up for the
// rest of the call after a failure.
class Device {
public:
    explicit Device(std::string path) : path_(std::move(path)) {}

    // Up to `count` bytes appended to `out`; false when the device is given up.
    bool read_into(std::string& out, std::size_t count) {
        // One successful read ends the call even when it is short; draw asks again for the
        // remainder.
        if (given_up_ || !open()) return false;
        std::string buf(count, '\0');
        int failures = 0;
        while (true) {
            ssize_t n = ::read(fd_.get(), buf.data(), count);
            if (n > 0) {
                out.append(buf.data(), static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            // End of file (0) and errors other than EINTR both count as failures. The 40th gives
            // the device up without another wait, so at most 39 waits happen.
            if (++failures >= MAX_FAILED_READS) {
                give_up("it gave no data after " + std::to_string(failures) + " attempts");
                return false;
            }
            struct pollfd p = {fd_.get(), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(RANDOM_DEVICE_WAIT * 1000 + 0.5));
        }
    }

private:
    bool open() {
        if (fd_) return true;
        fd_ = FileUtils::Fd(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd_) {
            give_up(error_text(errno));
            return false;
        }
        // Insists on a character device, so a regular file at that path is not read as if its
        // contents were random.
        struct stat st;
        if (::fstat(fd_.get(), &st) != 0 || !S_ISCHR(st.st_mode)) {
            give_up("it is not a character device");
            return false;
        }
        return true;
    }

    void give_up(const std::string& why) {
        given_up_ = true;
        fd_.reset();
        Debug::log_warn("The random device “" + path_ + "” cannot be used: " + why + ".");
    }

    std::string path_;
    FileUtils::Fd fd_;
    bool given_up_ = false;
};

// Appends up to `count` random bytes to `out`; false when no source gave any.
bool read_random(std::string& out, std::size_t count, Device& device) {
    State& s = state();
    if (s.getrandom_usable.value_or(true)) {
        std::string buf(count, '\0');
        while (true) {
            long n = s.getrandom ? s.getrandom(count, buf.data()) : _getrandom(count, buf.data());
            if (n > 0) {
                // The cap keeps the append inside buf even if a replacement set through
                // set_getrandom reports more bytes than were asked for.
                out.append(buf.data(), static_cast<std::size_t>(std::min<long>(n, static_cast<long>(count))));
                s.getrandom_usable = true;
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            // Saves errno before later calls can change it. A return of 0 leaves errno unset, so
            // it is treated as EAGAIN.
            const int e = n < 0 ? errno : EAGAIN;
            // Later draws skip getrandom and go straight to the device, so the warning below is
            // not repeated on each call. ENOSYS just means the kernel lacks the call and is not
            // logged.
            s.getrandom_usable = false;
            if (e != ENOSYS)
                Debug::log_warn("The getrandom system call failed (" + error_text(e) + "); reading “" +
                                s.device.value_or(RANDOM_DEVICE) + "” instead.");
            break;
        }
    }
    return device.read_into(out, count);
}

void check_owner() {
    State& s = state();
    const pid_t pid = ::getpid();
    // After a fork the child holds a copy of the parent's pools; using them would hand out the
    // same characters in both processes.
    if (s.owner != pid) {
        s.pools.clear();
        s.owner = pid;
    }
}

std::string draw(std::size_t length, std::string_view characters, std::optional<std::size_t> preload) {
    if (characters.empty() || characters.size() > NUMBER_OF_ASCII_CHARS)
        throw Exception::InvalidParameter("A character set must have from 1 to [_1] characters, not [_2].",
                                          {NUMBER_OF_ASCII_CHARS, characters.size()});
    check_owner();
    if (length == 0) length = DEFAULT_LENGTH;
    // By default 4 * 16 = 64. This sizes the refill request, counted in random bytes; the pool
    // gains fewer characters when map_bytes drops some.
    const std::size_t preload_bytes = preload.value_or(DEFAULT_PRELOAD) * 16;

    State& s = state();
    auto it = s.pools.find(characters);
    if (it == s.pools.end()) it = s.pools.emplace(std::string(characters), std::string()).first;
    std::string& pool = it->second;

    Device device(s.device.value_or(RANDOM_DEVICE));
    std::string out;
    out.reserve(length);
    // Characters leave the pool as they are handed out, so none is served twice. With the default
    // set and an empty pool, a request for 16 fetches up to 64 bytes, returns 16 characters and
    // leaves the rest for the next call.
    while (true) {
        const std::size_t take = std::min(pool.size(), length - out.size());
        out.append(pool, 0, take);
        pool.erase(0, take);
        if (out.size() == length) return out;
        // Reaching this point means the pool was emptied above, so the request is the larger of
        // the missing length and the preload. A preload of 0 fetches just what is missing.
        const std::size_t want = std::max(length - out.size(), preload_bytes > pool.size() ? preload_bytes - pool.size() : 0);
        std::string bytes;
        if (!read_random(bytes, want, device))
            throw Exception::Rand::Unavailable(
                Exception::Phrase("No random source is usable: neither the getrandom system call nor “[_1]” gives data."),
                {s.device.value_or(RANDOM_DEVICE)});
        pool += map_bytes(characters, bytes);
    }
}

}  // namespace

// The set must not be empty, since its size is the divisor; draw checks this before calling. The
// 63 default characters give 256 mod 63 = 4 and a cutoff of 252: byte 251 becomes characters[62],
// “z”, while 252 to 255 are dropped, as they would make the first four characters likelier. The
// result can therefore be shorter than the input.
std::string map_bytes(std::string_view characters, std::string_view bytes) {
    const unsigned n = static_cast<unsigned>(characters.size());
    const unsigned cutoff = NUMBER_OF_ASCII_CHARS - (NUMBER_OF_ASCII_CHARS % n);
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // Goes through unsigned char because a plain char may be signed, and a negative value
        // would turn into a huge index.
        const unsigned b = static_cast<unsigned char>(c);
        if (b < cutoff) out += characters[b % n];
    }
    return out;
}

std::string getranddata(std::size_t length, std::string_view characters, std::optional<std::size_t> preload) {
    return draw(length, characters, preload);
}

std::string getranddata(std::size_t length, Binary, std::optional<std::size_t> preload) {
    return draw(length, all_bytes(), preload);
}

std::string getranddata(std::string_view length, std::string_view characters, std::optional<std::size_t> preload) {
    std::size_t n = 0;
    for (char c : length) {
        // The bound is tested before multiplying, so n * 10 + 9 cannot wrap; a number too large
        // for size_t gets the same exception as a non-digit.
        if (c < '0' || c > '9' || n > (SIZE_MAX - 9) / 10)
            throw Exception::InvalidParameter("The length “[_1]” is not a whole number.", {std::string(length)});
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return draw(n, characters, preload);
}

void clear_pool() { state().pools.clear(); }

long _getrandom(std::size_t count, void* buffer) {
    return ::syscall(SYS_getrandom, buffer, count, GRND_NONBLOCK);
}

void set_getrandom(std::function<long(std::size_t, void*)> fn) {
    state().getrandom = std::move(fn);
    state().getrandom_usable.reset();
}

// Read at the start of the next draw. It leaves getrandom_usable alone, so the new path is not
// read while getrandom still works.
void set_random_device(std::optional<std::string> path) { state().device = std::move(path); }

}  // namespace Orvane::Rand::Get

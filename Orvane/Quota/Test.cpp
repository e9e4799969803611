#include "Orvane/Quota/Test.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/PwCache.hpp"

namespace Orvane::Quota::Test {
namespace {

constexpr char FILL = 'x';

class RemoveOnExit {
public:
    explicit RemoveOnExit(std::string path) : path_(std::move(path)) {}
    ~RemoveOnExit() {
        ErrnoGuard keep;
        if (armed_) ::unlink(path_.c_str());
    }
    void arm() { armed_ = true; }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

private:
    std::string path_;
    bool armed_ = false;
};

std::string probe_name(const std::string& dir) {
    std::random_device rd;
    std::uniform_int_distribution<long> dist(0, 99999999);
    return dir + "/.quotatest." + std::to_string(std::time(nullptr)) + "." + std::to_string(::getpid()) + "." +
           std::to_string(dist(rd));
}

Outcome failure(const std::string& file, const char* step, int err) {
    std::string text = Exception::localize(
        "The system could not write a test file of [numf,_1] bytes (“[_2]”) because “[_3]” failed: [_4] (user id [_5]).",
        {TESTSIZE, file, step, std::strerror(err), static_cast<long long>(::geteuid())});
    return {false, text};
}

}  // namespace

Outcome quotatest(const std::optional<std::string>& homedir) {
    std::string dir = homedir.value_or(PwCache::gethomedir().value_or(""));
    if (dir.empty()) return failure("", "home directory", ENOENT);
    std::string file = probe_name(dir);
    RemoveOnExit remove(file);

    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return failure(file, "open", errno);
    remove.arm();

    std::string data(TESTSIZE, FILL);
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return failure(file, "write", err);
        }
        done += static_cast<std::size_t>(n);
        if (done < data.size()) {  // a short write: the quota is reached
            ::close(fd);
            return failure(file, "write", EDQUOT);
        }
    }
    if (::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        return failure(file, "fsync", err);
    }
    if (::close(fd) != 0) return failure(file, "close", errno);
    return {true, ""};
}

int quotatest_or_die(const std::optional<std::string>& homedir) {
    Outcome o = quotatest(homedir);
    if (o) return 1;
    throw Exception::Generic("Quota test failed: [_1]", {o.error});
}

}  // namespace Orvane::Quota::Test

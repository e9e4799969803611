#include "Orvane/Form/Hooks.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Rand/Get.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Form::Hooks {

namespace {

constexpr int TMPFILE_ATTEMPTS = 100;
constexpr std::string_view TMPFILE_PREFIX = "upload-";
constexpr std::size_t TMPFILE_RANDOM_LENGTH = 16;

TempFile default_tmpfile(const std::string& dir) {
    FileUtils::Fd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dfd) throw Exception::IO::FileCreateError({{"path", dir}, {"error", errno}});
    for (int attempt = 0; attempt < TMPFILE_ATTEMPTS; ++attempt) {
        const std::string name = std::string(TMPFILE_PREFIX) + get().random_text(TMPFILE_RANDOM_LENGTH);
        int fd = ::openat(dfd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return {dir + "/" + name, FileUtils::Fd(fd)};
        if (errno != EEXIST) throw Exception::IO::FileCreateError({{"path", dir + "/" + name}, {"error", errno}});
    }
    throw Exception::IO::FileCreateError({{"path", dir}, {"error", EEXIST}});
}

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

}  // namespace

Hooks defaults() {
    Hooks h;
    h.loadovconf = [] { return Config::LoadOvConf::loadovconf_not_copy(); };
    h.is_demo_account = [] {
        return initcp_has_run() && Value::is_true(OVDATA.value("DEMO", nlohmann::json()));
    };
    h.homedir = [] {
        if (initcp_has_run()) return Orvane::homedir.get();
        return PwCache::gethomedir().value_or("");
    };
    h.username = [] {
        if (initcp_has_run()) return Orvane::user;
        return PwCache::getusername().value_or("");
    };
    h.maketext = [](std::string_view phrase, const Exception::Args& args) {
        return Exception::localize(phrase, args);
    };
    h.tmpfile = &default_tmpfile;
    h.random_text = [](std::size_t length) { return Rand::Get::getranddata(length); };
    h.running_as_root = [] { return ::geteuid() == 0; };
    return h;
}

const Hooks& get() { return current(); }

const Hooks& set(const Hooks& h) {
    Hooks& c = current();
    if (h.loadovconf) c.loadovconf = h.loadovconf;
    if (h.is_demo_account) c.is_demo_account = h.is_demo_account;
    if (h.homedir) c.homedir = h.homedir;
    if (h.username) c.username = h.username;
    if (h.maketext) c.maketext = h.maketext;
    if (h.tmpfile) c.tmpfile = h.tmpfile;
    if (h.random_text) c.random_text = h.random_text;
    if (h.running_as_root) c.running_as_root = h.running_as_root;
    return c;
}

void reset() { current() = defaults(); }

}  // namespace Orvane::Form::Hooks

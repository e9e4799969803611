#include "Orvane/Transaction/File/Base.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/Destruct.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Access.hpp"
#include "Orvane/FileUtils/Attr.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/SafeFile/Replace.hpp"
#include "Orvane/Signal/Defer.hpp"

namespace Orvane::Transaction::File {

namespace {

// Sets SafeFile::LOCK_WAIT_TIME for a scope.
class LockWaitScope {
public:
    explicit LockWaitScope(double seconds) : saved_(SafeFile::LOCK_WAIT_TIME) { SafeFile::LOCK_WAIT_TIME = seconds; }
    ~LockWaitScope() { SafeFile::LOCK_WAIT_TIME = saved_; }

private:
    std::optional<double> saved_;
};

// Holds the normally deferred signals back for a scope; when it ends, by
// return or by exception, the handlings come back and a TERM that arrived
// meanwhile is sent again.
class TermResender {
public:
    explicit TermResender(std::string context) : defer_(Signal::Defer::Options{.context = std::move(context)}) {}
    TermResender(const TermResender&) = delete;
    TermResender& operator=(const TermResender&) = delete;
    ~TermResender() {
        if (::getpid() != pid_) return;
        ErrnoGuard keep;
        try {
            const auto arrived = defer_.get_deferred();
            defer_.restore_original_signal_handlers();
            for (const auto& name : arrived) {
                if (name == "TERM" || name == "SIGTERM") {
                    ::kill(::getpid(), SIGTERM);
                    break;
                }
            }
        } catch (...) {
        }
    }

private:
    pid_t pid_ = ::getpid();
    Signal::Defer defer_;
};

Exception::Ptr as_exception(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const Exception::Error& x) {
        return x.clone();
    } catch (const std::exception& x) {
        return std::make_shared<Exception::Generic>(Exception::Generic::raw<Exception::Generic>(x.what()));
    } catch (...) {
        return std::make_shared<Exception::Generic>(Exception::Generic::raw<Exception::Generic>("unknown error"));
    }
}

}  // namespace

Base::Base(const Options& o)
    : path_(o.path),
      permissions_(o.permissions),
      restore_original_permissions_(o.restore_original_permissions),
      ownership_(o.ownership),
      original_pid_(::getpid()),
      original_euid_(::geteuid()) {
    if (path_.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "path"}});
    if (o.lock_waittime < MIN_LOCK_WAIT_TIME) {
        throw Exception::InvalidParameter("The lock wait time must be at least [_1] seconds.",
                                          {MIN_LOCK_WAIT_TIME}, {{"name", "lock_waittime"}});
    }
    const bool creates = (o.sysopen_flags & O_CREAT) != 0;
    if (creates && restore_original_permissions_) {
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0) {
            original_permissions_ = st.st_mode & 07777;
            original_ownership_ = {st.st_uid, st.st_gid};
        } else if (errno != ENOENT) {
            ErrnoGuard keep;
            Debug::log_warn("The system failed to read the attributes of “" + path_ + "”: " + std::strerror(errno));
        }
    }

    int err = 0;
    {
        ErrnoGuard keep;
        LockWaitScope wait(o.lock_waittime);
        // Never through a link planted at the path: what is opened is what
        // gets its mode and owner changed and its data rewritten.
        const int flags = O_RDWR | O_NOFOLLOW | o.sysopen_flags;
        lock_ = SafeFile::safesysopen_no_warn_on_fail(fh_, path_, flags, o.permissions);
        err = lock_ ? 0 : errno;
        if (!lock_ && err == EACCES) {
            // The file exists but is not writable: its bits may be fixed
            // through a read-only descriptor.
            FileUtils::Fd ro(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat st {};
            if (ro && ::fstat(ro.get(), &st) == 0 && S_ISREG(st.st_mode)) {
                apply_permissions(ro.get(), o.permissions, ownership_);
                ro.close();
                lock_ = SafeFile::safesysopen(fh_, path_, flags, o.permissions);
                err = lock_ ? 0 : errno;
            }
        }
    }
    if (!lock_ && err == ENOENT && !creates) return;  // no file and none to create
    if (!lock_ || !fh_) {
        const auto attr = FileUtils::Attr::get_file_or_fh_attributes(path_);
        throw Exception::IO::FileOpenError({{"path", path_},
                                            {"error", err ? err : EIO},
                                            {"mode", "+<"},
                                            {"immutable", attr.IMMUTABLE},
                                            {"append_only", attr.APPEND_ONLY}});
    }
    if (!creates && restore_original_permissions_) {
        struct stat st {};
        if (::fstat(fh_.get(), &st) == 0) {
            original_permissions_ = st.st_mode & 07777;
            original_ownership_ = {st.st_uid, st.st_gid};
        }
    }
    apply_permissions(fh_.get(),
                      restore_original_permissions_ && original_permissions_ ? *original_permissions_ : permissions_,
                      ownership_);
}

Base::~Base() {
    // A forked child leaves its parent's locks alone (the lock object
    // checks the process too).
    if (!fh_ || Destruct::in_dangerous_global_destruction() || ::getpid() != original_pid_) return;
    ErrnoGuard keep;
    try {
        if (::geteuid() != original_euid_) {
            Debug::log_warn("The transaction on “" + path_ + "” was made as user " + std::to_string(original_euid_) +
                            " and ends as user " + std::to_string(::geteuid()) + ".");
        }
        close_or_die();
    } catch (const std::exception& e) {
        try {
            Debug::log_warn(Exception::get_string(e));
        } catch (...) {
        }
    } catch (...) {
    }
}

void Base::apply_permissions(int fd, mode_t bits, const std::optional<std::pair<uid_t, gid_t>>& ownership) {
    if (ownership) {
        FileUtils::Access::ensure_mode_and_owner(fd, bits, ownership->first, ownership->second);
        return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw Exception::IO::StatError({{"path", path_}, {"error", errno}});
    if ((st.st_mode & 07777) == (bits & 07777)) return;
    if (::fchmod(fd, bits & 07777) != 0)
        throw Exception::IO::ChmodError({{"path", path_}, {"error", errno}, {"mode", bits}});
}

void Base::set_times(int fd, const std::string& new_path, const SaveOptions& o) {
    std::optional<time_t> when = o.mtime;
    if (!when && o.minimum_mtime) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) throw Exception::IO::StatError({{"path", new_path}, {"error", errno}});
        if (st.st_mtime < *o.minimum_mtime) when = o.minimum_mtime;
    }
    if (!when) return;
    const struct timespec times[2] = {{*when, 0}, {*when, 0}};
    if (::futimens(fd, times) != 0)
        throw Exception::IO::UtimeError({{"path", new_path}, {"error", errno}, {"time", *when}});
}

void Base::ensure_data() {
    if (did_init_data_) return;
    try {
        _init_data();
    } catch (const std::exception& e) {
        throw Exception::Generic::raw<Exception::Generic>(
            "The system failed to load the data of “" + path_ + "”: " + Exception::get_string(e), {{"path", path_}});
    }
    did_init_data_ = true;
}

int Base::_save_or_die(const SaveOptions& o, std::size_t offset) {
    if (offset > 0 && !o.validate_cr) {
        // In place, from the first changed byte.
        if (::lseek(fh_.get(), 0, SEEK_CUR) != static_cast<off_t>(offset) &&
            ::lseek(fh_.get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
            throw Exception::IO::FileSeekError(
                {{"path", path_}, {"error", errno}, {"offset", offset}, {"whence", "SEEK_SET"}});
        }
        std::optional<TermResender> defer;
        if (!o.signals_already_deferred) defer.emplace("saving “" + path_ + "”");
        _write(fh_.get(), offset);
        const off_t end = ::lseek(fh_.get(), 0, SEEK_CUR);
        if (end < 0 || ::ftruncate(fh_.get(), end) != 0)
            throw Exception::IO::FileTruncateError({{"path", path_}, {"error", errno}});
    } else {
        if (!fh_) throw Exception::Generic::raw<Exception::Generic>("The transaction on “" + path_ + "” is closed.");
        const auto ownership = ownership_ ? ownership_ : original_ownership_;
        fh_ = SafeFile::Replace::locked_atomic_replace_contents(
            fh_.get(), *lock_, [&](int fd, const std::string& new_path, mode_t) {
                apply_permissions(fd, permissions_, ownership);
                _write(fd, 0);
                set_times(fd, new_path, o);
                return o.validate_cr ? o.validate_cr(new_path) : true;
            });
    }
    if (restore_original_permissions_ && original_permissions_)
        apply_permissions(fh_.get(), *original_permissions_, original_ownership_);
    return 1;
}

int Base::save_or_die(const SaveOptions& options) { return _save_or_die(options, options.offset.value_or(0)); }

int Base::close_or_die() {
    if (fh_) {
        if (!SafeFile::safeclose(fh_, lock_ ? &*lock_ : nullptr)) {
            const int err = errno;
            const std::string path = std::move(path_);
            path_.clear();
            lock_.reset();
            throw Exception::IO::FileCloseError({{"path", path}, {"error", err}});
        }
    }
    path_.clear();
    lock_.reset();
    return 1;
}

int Base::save_and_close_or_die(const SaveOptions& options) {
    std::exception_ptr save_error, close_error;
    try {
        save_or_die(options);
    } catch (...) {
        save_error = std::current_exception();
    }
    if (options.do_between) options.do_between(save_error);
    const std::string path = path_;  // the close forgets it
    try {
        close_or_die();
    } catch (...) {
        close_error = std::current_exception();
    }
    if (save_error && close_error) {
        Exception::Collection both = Exception::Collection::raw<Exception::Collection>(
            "The system failed to save and to close “" + path + "”.");
        both.add_auxiliary_exception(as_exception(save_error));
        both.add_auxiliary_exception(as_exception(close_error));
        throw both;
    }
    if (close_error) std::rethrow_exception(close_error);
    if (save_error) std::rethrow_exception(save_error);
    return 1;
}

OrDie::MultiReturn<int> Base::save(const SaveOptions& options) {
    return OrDie::convert_die_to_multi_return([&] { return save_or_die(options); });
}
OrDie::MultiReturn<int> Base::save_and_close(const SaveOptions& options) {
    return OrDie::convert_die_to_multi_return([&] { return save_and_close_or_die(options); });
}
OrDie::MultiReturn<int> Base::close() {
    return OrDie::convert_die_to_multi_return([&] { return close_or_die(); });
}

}  // namespace Orvane::Transaction::File

// Orvane::Transaction::File: read-modify-write of one whole file under the
// locks of Orvane::SafeFile.
//
// A transaction opens (and, by default, creates) its file under a dot-lock
// and an exclusive flock and holds both until it is closed. The data is read
// lazily; the caller replaces it; saving writes it either in place from the
// first changed byte (signals held back around the write and the cut) or,
// durably, into a new file that is renamed over the old one while the lock
// is held. The file is never opened through a symbolic link and must be a
// regular file. A transaction still open when destroyed is closed, but only in
// the process that made it (a forked child leaves its parent's locks alone).
//
//   auto t = Transaction::File::Raw::open({.path = p, .permissions = 0600});
//   t->get_data() += "line\n";
//   t->save_and_close_or_die();
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/OrDie.hpp"
#include "Orvane/SafeFileLock.hpp"
#include "Orvane/Transaction/File/BaseReader.hpp"

namespace Orvane::Transaction::File {

inline constexpr double DEFAULT_TRANSACTION_LOCK_WAIT_TIME = 300;
inline constexpr double MIN_LOCK_WAIT_TIME = 30;
inline constexpr mode_t DEFAULT_PERMISSIONS = 0600;

struct Options {
    std::string path{};                                 // required
    mode_t permissions = DEFAULT_PERMISSIONS;           // wanted permission bits
    double lock_waittime = DEFAULT_TRANSACTION_LOCK_WAIT_TIME;  // at least MIN_LOCK_WAIT_TIME
    int sysopen_flags = O_CREAT;                        // added to O_RDWR
    std::optional<std::pair<uid_t, gid_t>> ownership{};  // wanted owner
    bool restore_original_permissions = false;         // keep the file's own bits and owner
};

struct SaveOptions {
    // Raw: write in place from this offset (else from the first changed byte).
    std::optional<std::size_t> offset{};
    // Checks the new file (by its path) before a durable save puts it in
    // place; false aborts the save. Given, the save is always durable.
    std::function<bool(const std::string& new_path)> validate_cr{};
    // Durable saves: set access and modification time to `mtime`, or raise
    // the modification time to `minimum_mtime`.
    std::optional<time_t> mtime{};
    std::optional<time_t> minimum_mtime{};
    // The caller already holds signals back around the save.
    bool signals_already_deferred = false;
    // save_and_close_or_die: called between the save and the close with the
    // save's failure (or null).
    std::function<void(const std::exception_ptr&)> do_between{};
};

class Base : public BaseReader {
public:
    ~Base() override;
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;

    // The file's path ("" once closed).
    const std::string& get_path() const noexcept { return path_; }

    // Writes the data. Returns 1. Throws the write's exceptions.
    virtual int save_or_die(const SaveOptions& options = {});

    // Saves, calls do_between, then closes. Returns 1. Throws the save's or
    // the close's exception, or an Exception::Collection holding both.
    int save_and_close_or_die(const SaveOptions& options = {});

    // Releases both locks and forgets path, descriptor and lock. Returns 1.
    // Throws Exception::IO::FileCloseError (path, error).
    int close_or_die();

    // The forms that do not throw: {true, 1} or {false, -, error text}.
    OrDie::MultiReturn<int> save(const SaveOptions& options = {});
    OrDie::MultiReturn<int> save_and_close(const SaveOptions& options = {});
    OrDie::MultiReturn<int> close();
    OrDie::MultiReturn<int> abort() { return close(); }

    // False when the file did not exist and was not to be created (the
    // factories give no transaction then).
    bool is_open() const noexcept { return fh_.is_open(); }

protected:
    // Opens the file under lock. Throws Exception::InvalidParameter (no path,
    // lock wait under 30 s), Exception::IO::FileOpenError (path, error,
    // immutable, append_only) and the lock's exceptions.
    explicit Base(const Options& options);

    // Loads the data from the descriptor (the class's format).
    virtual void _init_data() = 0;
    // Writes the data from `offset` on (0: all of it) to `fd`, at its
    // position.
    virtual void _write(int fd, std::size_t offset) = 0;

    // Loads the data on first use; a failure names the path.
    void ensure_data();
    // The save of Base, with the class's offset.
    int _save_or_die(const SaveOptions& options, std::size_t offset);

    std::string path_;
    std::optional<SafeFileLock> lock_;

private:
    void apply_permissions(int fd, mode_t bits, const std::optional<std::pair<uid_t, gid_t>>& ownership);
    void set_times(int fd, const std::string& new_path, const SaveOptions& options);

    mode_t permissions_;
    std::optional<mode_t> original_permissions_;
    bool restore_original_permissions_;
    std::optional<std::pair<uid_t, gid_t>> ownership_;
    std::optional<std::pair<uid_t, gid_t>> original_ownership_;
    pid_t original_pid_;
    uid_t original_euid_;
};

// Makes a transaction of class T, or nothing when its file does not exist
// and the flags do not create it.
template <class T>
std::unique_ptr<T> open_transaction(const Options& options) {
    std::unique_ptr<T> t(new T(options));
    if (!t->is_open()) return nullptr;
    return t;
}

}  // namespace Orvane::Transaction::File

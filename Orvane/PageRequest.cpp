#include "Orvane/PageRequest.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstring>

#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Rand/Get.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

std::function<std::time_t()>& clock_fn() {
    static std::function<std::time_t()> fn;
    return fn;
}

std::time_t now() { return clock_fn() ? clock_fn()() : std::time(nullptr); }

bool is_symlink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool read_all(int fd, std::string& out) {
    char buf[8192];
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        else if (n == 0) return true;
        else if (errno != EINTR) return false;
    }
}

bool tokens_equal(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

PageRequest::PageRequest(Options options)
    : path_(std::move(options.path)),
      max_age_(options.max_age),
      unlink_invalid_(options.unlink_invalid.value_or(true)),
      timestamp_(options.timestamp),
      fields_(std::move(options.fields)) {
    if (path_.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "path"}});
    if (is_symlink(path_))
        throw Exception::InvalidParameter("The session path “[_1]” is a symbolic link.", {path_});
    if (path_.find("..") != std::string::npos)
        throw Exception::InvalidParameter("The session path “[_1]” contains “..”.", {path_});
    new_cookie();
}

bool PageRequest::path_is_refused(const std::string& path) {
    return path.empty() || path.find("..") != std::string::npos || is_symlink(path);
}

bool PageRequest::load_session() {
    disk_token_.clear();
    struct stat st;
    if (path_is_refused(path_) || ::lstat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        loaded_from_disk_ = true;
        return false;
    }
    FileUtils::Fd fd(::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string text;
    if (!read_all(fd.get(), text)) return false;
    fd.close();

    const std::size_t eol = text.find('\n');
    const std::string_view first = std::string_view(text).substr(0, eol);
    const std::string_view rest = eol == std::string::npos ? std::string_view() : std::string_view(text).substr(eol + 1);
    const std::size_t tab = first.find('\t');
    const std::string token(first.substr(0, tab));
    std::string_view time_text;
    if (tab != std::string_view::npos) {
        time_text = first.substr(tab + 1);
        time_text = time_text.substr(0, time_text.find('\t'));
    }

    if (!time_text.empty() && max_age_ && *max_age_ > 0 &&
        static_cast<double>(now()) - Value::to_number(time_text) > *max_age_) {
        unlink();
        loaded_from_disk_ = true;
        return false;
    }

    cookie_ = token;
    disk_token_ = token;
    try {
        json parsed = JSON::Load(rest, path_);
        if (!parsed.is_object())
            throw Exception::Error::raw<Exception::JSONParseError>("The session data is not a map.");
        data_ = std::move(parsed);
    } catch (const std::exception& e) {
        failed_to_load_ = true;
        exception_ = Exception::get_string(e);
        if (unlink_invalid_) unlink();
        loaded_from_disk_ = true;
        return false;
    }
    loaded_from_disk_ = true;
    return true;
}

int PageRequest::save_session() {
    if (path_is_refused(path_)) return 0;
    const std::string content =
        cookie_ + "\t" + std::to_string(timestamp_.value_or(now())) + "\n" + JSON::Dump(data_);
    std::string tmp;
    try {
        tmp = FileUtils::Write::temporary_name(path_, Rand::Get::getranddata(10));
        FileUtils::Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd) throw Exception::IO::FileCreateError({{"path", tmp}, {"error", errno}});
        FileUtils::Write::write_all(fd.get(), content, tmp);
        if (fd.close() != 0) throw Exception::IO::FileCloseError({{"path", tmp}, {"error", errno}});
        // rename replaces a link planted at the path, never its target.
        if (::rename(tmp.c_str(), path_.c_str()) != 0)
            throw Exception::IO::RenameError({{"path", tmp}, {"error", errno}});
        return 1;
    } catch (const std::exception& e) {
        if (!tmp.empty()) ::unlink(tmp.c_str());
        Debug::log_warn("The session “" + path_ + "” could not be saved: " + Exception::get_string_no_id(e));
        return 0;
    }
}

int PageRequest::is_token_mismatched(std::string_view cookie) {
    load_session();
    return disk_token_.empty() || cookie.empty() || !tokens_equal(disk_token_, cookie) ? 1 : 0;
}

const std::string& PageRequest::cookie() {
    _load_if_needed();
    return cookie_;
}

std::string PageRequest::new_cookie() {
    cookie_ = Rand::Get::getranddata(TOKEN_LENGTH);
    return cookie_;
}

PageRequest::json& PageRequest::data() {
    _load_if_needed();
    return data_;
}

PageRequest::json& PageRequest::data(json replacement) {
    _load_if_needed();
    data_ = std::move(replacement);
    return data_;
}

void PageRequest::unlink() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

void PageRequest::_load_if_needed() {
    if (!loaded_from_disk_) load_session();
}

void PageRequest::set_clock(std::function<std::time_t()> clock) { clock_fn() = std::move(clock); }

}  // namespace Orvane

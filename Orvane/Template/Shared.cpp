#include "Orvane/Template/Shared.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "Orvane/Rand.hpp"
#include "Orvane/SafeDir/MK.hpp"

namespace Orvane::Template::Shared {

namespace {

std::string error_text(const std::string& what, const std::string& path, int err) {
    return what + " “" + path + "”: " + std::strerror(err);
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::variant<Content, std::string> _template_content(const std::string& path) {
    FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return error_text("The system could not open the template", path, errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return error_text("The system could not read the template", path, errno);
    Content c;
    c.mtime = st.st_mtim.tv_sec;
    try {
        c.text.reserve(static_cast<std::size_t>(st.st_size));
        LoadFile::ReadFast::read_all_fast(fd.get(), c.text);
    } catch (const std::exception& e) {
        return "The system could not read the template “" + path + "”: " + e.what();
    }
    return c;
}

std::int64_t _compiled_is_current(const std::string& compiled_path, std::int64_t template_time) {
    struct stat st {};
    if (::stat(compiled_path.c_str(), &st) != 0 || st.st_size == 0) return 0;
    if (::access(compiled_path.c_str(), R_OK) != 0) return 0;
    return st.st_mtim.tv_sec == template_time && st.st_mtim.tv_nsec == 0 ? template_time : 0;
}

std::variant<tt2::DocumentPtr, std::string> _load_compiled(const std::string& path) {
    auto content = _template_content(path);
    if (auto* err = std::get_if<std::string>(&content)) return *err;
    try {
        return tt2::load_compiled(std::get<Content>(content).text);
    } catch (const std::exception& e) {
        return "The compiled template “" + path + "” is damaged: " + e.what();
    }
}

std::string write_compiled(const std::string& path, const std::string& compiled, std::int64_t mtime) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "The compiled template path “" + path + "” is not absolute.";
    const std::string dir = path.substr(0, slash);
    if (!SafeDir::MK::safemkdir(dir, mode_t{0700})) return error_text("The system could not create", dir, errno);
    std::string tmp;
    try {
        auto file = Rand::get_tmp_file_by_name(path);
        tmp = file.path;
        if (!write_all(file.fd.get(), compiled)) {
            const int err = errno;
            ::unlink(tmp.c_str());
            return error_text("The system could not write", tmp, err);
        }
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        if (::futimens(file.fd.get(), times) != 0 || ::close(file.fd.release()) != 0) {
            const int err = errno;
            ::unlink(tmp.c_str());
            return error_text("The system could not finish", tmp, err);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return error_text("The system could not rename the compiled template to", path, err);
    }
    return {};
}

}  // namespace Orvane::Template::Shared

#include "Orvane/Config/TouchFileBase.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "Orvane/Autodie.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Exception {
std::string AbstractMethod::fields_phrase(Args& args) const {
    args.push_back(get("class"));
    args.push_back(get("method"));
    return "The class “[_1]” must provide the method “[_2]”.";
}
}  // namespace Orvane::Exception

namespace Orvane::Config {

namespace {
constexpr mode_t MARKER_MODE = 0644;
}

std::string TouchFileBase::_TOUCH_FILE(const Args&) const {
    throw Exception::AbstractMethod(
        Exception::Fields{{"class", "Orvane::Config::TouchFileBase"}, {"method", "_TOUCH_FILE"}});
}

std::string TouchFileBase::marker(const Args& args) const { return Paths::resolve(_TOUCH_FILE(args)); }

bool TouchFileBase::is_on(const Args& args) const {
    const std::string path = marker(args);
    if (!Autodie::exists(path)) return false;
    struct stat st = Autodie::stat(path);
    if (!S_ISREG(st.st_mode))
        throw Exception::Error::raw<Exception::Generic>("The setting’s marker “" + path + "” is not a plain file.",
                                                        {{"path", path}});
    return true;
}

bool TouchFileBase::set_on(const Args& args) const {
    const std::string path = marker(args);
    FileUtils::Fd fd(
        FileUtils::Open::sysopen_with_real_perms(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, MARKER_MODE));
    if (fd) return true;
    if (errno == EEXIST) return false;
    throw Exception::IO::FileCreateError(Exception::Fields{{"path", path}, {"error", errno}});
}

bool TouchFileBase::set_off(const Args& args) const { return Autodie::unlink_if_exists(marker(args)) == 1; }

}  // namespace Orvane::Config

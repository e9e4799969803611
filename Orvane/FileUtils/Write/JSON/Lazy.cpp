/*
 * Turns JSON data into text first and only then touches the target, so a failed dump leaves the
 * file as it was.
 */
#include "Orvane/FileUtils/Write/JSON/Lazy.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/JSON.hpp"

namespace Orvane::FileUtils::Write::JSON::Lazy {

namespace {
bool to_fd(int fd, const std::string& text, mode_t permissions) {
    // The mode is set before the content, so a refused mode change leaves the old content in
    // place.
    if (::fchmod(fd, permissions & 07777) != 0)
        throw Exception::IO::ChmodError({{"error", errno}, {"mode", permissions}});
    write_fh(fd, text);
    return true;
}
}  // namespace

bool write_file(int fd, const nlohmann::json& data, mode_t permissions) {
    return to_fd(fd, Orvane::JSON::Dump(data), permissions);
}
bool write_file(const std::string& path, const nlohmann::json& data, mode_t permissions) {
    // Here overwrite() keeps only the 0777 bits of the mode, while the descriptor form keeps
    // 07777.
    overwrite(path, Orvane::JSON::Dump(data), permissions);
    return true;
}
bool write_file_pretty(int fd, const nlohmann::json& data, mode_t permissions) {
    return to_fd(fd, Orvane::JSON::pretty_dump(data), permissions);
}
bool write_file_pretty(const std::string& path, const nlohmann::json& data, mode_t permissions) {
    overwrite(path, Orvane::JSON::pretty_dump(data), permissions);
    return true;
}

}  // namespace Orvane::FileUtils::Write::JSON::Lazy

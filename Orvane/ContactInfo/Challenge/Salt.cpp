#include "Orvane/ContactInfo/Challenge/Salt.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Rand/Get.hpp"
#include "Orvane/Umask.hpp"

namespace Orvane::ContactInfo::Challenge::Salt {

namespace {

constexpr int MAX_ATTEMPTS = 5;

// The salt in the file, when the file holds a salt of the right length.
std::optional<std::string> read_salt(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = LoadFile::load_nofollow_if_exists(path);
    } catch (const Exception::Error&) {
        return std::nullopt;
    }
    if (!text) return std::nullopt;
    if (!text->empty() && text->back() == '\n') text->pop_back();
    if (text->size() != SALT_LENGTH) return std::nullopt;
    return text;
}

bool is_plain_file(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string _basedir() { return Paths::resolve(BASEDIR); }

std::string get_salt() {
    const std::string path = _basedir() + "/" + SALT_FILE;
    if (is_plain_file(path))
        if (auto salt = read_salt(path)) return *salt;

    const Umask umask(077);
    for (int attempt = 0; attempt < MAX_ATTEMPTS; ++attempt) {
        const std::string salt = Rand::Get::getranddata(SALT_LENGTH);
        try {
            if (is_plain_file(path))
                FileUtils::Write::overwrite(path, salt, 0600);  // a damaged salt is replaced
            else
                FileUtils::Write::write(path, salt, 0600);
        } catch (const Exception::IO::LinkError& e) {
            // Another request made the file first: use its salt.
            if (e.get("error") != EEXIST) throw;
        }
        // What the file holds now is the salt every request uses.
        if (auto stored = read_salt(path)) return *stored;
    }
    throw Exception::Generic("The system could not read or make the salt file “[_1]”.", {path});
}

}  // namespace Orvane::ContactInfo::Challenge::Salt

#include "Orvane/Auth/Generate.hpp"

#include <crypt.h>

#include <cerrno>
#include <memory>

#include "Orvane/Config/Auth.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Rand/Get.hpp"

namespace Orvane::Auth::Generate {

namespace {

std::string_view prefix_for(std::string_view algorithm) {
    if (algorithm == "sha256") return "$5$";
    if (algorithm == "md5") return "$1$";
    return "$6$";
}

}  // namespace

std::string hash_with(std::string_view password, std::string_view algorithm, std::string_view salt) {
    if (password.find('\0') != std::string_view::npos)
        throw Exception::InvalidParameter("A password cannot contain a NUL byte.");
    const std::string phrase(password);
    const std::string setting = std::string(prefix_for(algorithm)) + std::string(salt);
    auto data = std::make_unique<crypt_data>();
    const char* out = ::crypt_rn(phrase.c_str(), setting.c_str(), data.get(), sizeof(crypt_data));
    const int error = errno;
    std::string hash = out ? out : "";
    // Nothing of the password stays in memory we give back.
    explicit_bzero(data.get(), sizeof(crypt_data));
    if (hash.empty() || hash[0] == '*')
        throw Exception::Generic("The system could not make a password hash with the “[_1]” algorithm.",
                                 {std::string(algorithm)}, {{"error", error}});
    std::erase_if(hash, [](char c) { return c == '\r' || c == '\n'; });
    return hash;
}

std::string generate_password_hash(std::string_view password) {
    if (password.find('\0') != std::string_view::npos)
        throw Exception::InvalidParameter("A password cannot contain a NUL byte.");
    return hash_with(password, Config::Auth::fetch_system_passwd_algorithm(),
                     Rand::Get::getranddata(SALT_LENGTH, SALT_CHARACTERS));
}

}  // namespace Orvane::Auth::Generate

#include "Orvane/UserManager/Hooks.hpp"

#include <crypt.h>
#include <sys/random.h>

#include "Orvane/Exception.hpp"
#include "Orvane/Hostname.hpp"

namespace Orvane::UserManager::Hooks {

namespace {

std::string random_bytes(std::size_t n) {
    std::string out(n, '\0');
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::getrandom(out.data() + done, n - done, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw Exception::Generic("The system gave no random data.");
        }
        done += static_cast<std::size_t>(r);
    }
    return out;
}

std::string default_random_text(std::size_t length) {
    static constexpr std::string_view chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < length) {
        for (unsigned char b : random_bytes(length)) {
            if (b < 248 && out.size() < length) out += chars[b % chars.size()];  // 248 = 4 * 62: unbiased
        }
    }
    return out;
}

std::string default_hash(std::string_view password) {
    const std::string entropy = random_bytes(16);
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$6$", 0, entropy.data(), static_cast<int>(entropy.size()), salt, sizeof salt)) {
        throw Exception::Generic("No password hash salt could be made.");
    }
    crypt_data data{};
    const std::string pw(password);
    const char* hash = crypt_rn(pw.c_str(), salt, &data, sizeof data);
    if (!hash || hash[0] == '*') throw Exception::Generic("The password could not be hashed.");
    return hash;
}

Hooks defaults() {
    return {default_hash, [] { return Orvane::Sys::Hostname::gethostname().value_or("localhost"); }, default_random_text};
}

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

}  // namespace

const Hooks& get() { return current(); }
void set(Hooks hooks) {
    Hooks d = defaults();
    if (!hooks.generate_password_hash) hooks.generate_password_hash = d.generate_password_hash;
    if (!hooks.digest_realm) hooks.digest_realm = d.digest_realm;
    if (!hooks.random_text) hooks.random_text = d.random_text;
    current() = std::move(hooks);
}
void reset() { current() = defaults(); }

}  // namespace Orvane::UserManager::Hooks

#include "platform/Orvane/ChangePasswd.hpp"

#include <crypt.h>

#include <sstream>

#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Validate/Username.hpp"

namespace Orvane::ChangePasswd {

namespace {

StrengthCheck& strength_check() {
    static StrengthCheck check{
        [](const std::string& password) { return PasswdStrength::Check::get_password_strength(password); },
        [](const std::string& app) { return PasswdStrength::Check::get_required_strength(app); }};
    return check;
}

std::string sha512_hash(const std::string& password) {
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, sizeof setting) == nullptr) return {};
    crypt_data data{};
    const char* hash = crypt_rn(password.c_str(), setting, &data, sizeof data);
    if (hash == nullptr || hash[0] == '*') return {};
    return hash;
}

Answer refuse(std::string message) {
    Answer a;
    a.message = std::move(message);
    return a;
}

}  // namespace

void set_strength_check(StrengthCheck check) {
    if (check.strength) strength_check().strength = std::move(check.strength);
    if (check.required) strength_check().required = std::move(check.required);
}

Answer change_password(const Request& request) {
    try {
        if (!Orvane::Validate::Username::is_valid(request.user)) return refuse("The account name is not valid.");
        if (request.newpass.empty()) return refuse("The new password is empty.");
        const auto& check = strength_check();
        if (check.strength(request.newpass) < check.required(STRENGTH_APP))
            return refuse("The new password is too weak.");

        auto txn = Orvane::Transaction::File::Raw::open(
            {.path = Orvane::Paths::resolve(SHADOW_FILE), .permissions = 0600, .sysopen_flags = 0});
        if (!txn) return refuse("The shadow file does not exist.");
        const std::string hash = sha512_hash(request.newpass);
        if (hash.empty()) return refuse("The password could not be hashed.");

        std::istringstream in(txn->get_data());
        std::string line, out;
        bool found = false;
        const std::string prefix = request.user + ":";
        while (std::getline(in, line)) {
            if (!found && line.rfind(prefix, 0) == 0) {
                const auto rest = line.find(':', prefix.size());
                line = prefix + hash + (rest == std::string::npos ? ":" : line.substr(rest));
                found = true;
            }
            out += line + "\n";
        }
        if (!found) {
            txn->close_or_die();
            return refuse("The account has no shadow entry.");
        }
        txn->set_data(std::move(out));
        txn->save_and_close_or_die();

        Answer a;
        a.result = true;
        a.message = "The password was changed.";
        a.rawout = "Password changed for " + request.user + ".\n";
        a.services = {"system"};
        return a;
    } catch (const std::exception& e) {
        return refuse(std::string("The password could not be changed: ") + e.what());
    }
}

namespace {
const bool registered =
    Orvane::Registry::add({"Orvane::ChangePasswd", {}, {}, Interface{&change_password}});
}

}  // namespace Orvane::ChangePasswd

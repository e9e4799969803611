#include "Orvane/Config/LoadOvUserFile/CurrentUser.hpp"

#include <optional>
#include <string>

#include "Orvane/Config/LoadOvUserFile.hpp"

namespace Orvane::Config::LoadOvUserFile::CurrentUser {

namespace {

struct Remembered {
    std::optional<std::string> user;
    OvUser::Object data;
};

Remembered& remembered() {
    static Remembered r;
    return r;
}

}  // namespace

const OvUser::Object& load(std::string_view user) {
    Remembered& r = remembered();
    if (!r.user || *r.user != user) {
        r.data = LoadOvUserFile::load(user);
        r.user = std::string(user);
    }
    return r.data;
}

void _reset() {
    remembered() = Remembered{};
}

}  // namespace Orvane::Config::LoadOvUserFile::CurrentUser

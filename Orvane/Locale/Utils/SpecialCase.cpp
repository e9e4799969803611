/*
 * Puts the caller's preferred tags ahead of the requested ones, gets a handle for that list and
 * installs it as the shared one. The environment guard spans the whole function, so the variable
 * is absent while the handle is chosen and comes back on return or on an exception.
 */
#include "Orvane/Locale/Utils/SpecialCase.hpp"

#include <cstdlib>
#include <optional>

#include "Orvane/HTTP.hpp"

namespace Orvane::Locale::Utils::SpecialCase {

namespace {

// Unsets an environment variable for a scope and puts it back.
class UnsetEnv {
public:
    explicit UnsetEnv(const char* name) : name_(name) {
        // Copied before unsetenv, which may invalidate the pointer from getenv. A variable that
        // was not set stays unset afterwards.
        if (const char* v = std::getenv(name)) saved_ = v;
        ::unsetenv(name);
    }
    ~UnsetEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
    }
    UnsetEnv(const UnsetEnv&) = delete;
    UnsetEnv& operator=(const UnsetEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

}  // namespace

std::shared_ptr<Orvane::Locale::Handle> get_unauthenticated_user_handle(const std::vector<std::string>& preferred) {
    UnsetEnv no_account("ORVANE");
    std::vector<std::string> tags = preferred;
    for (auto tag : Orvane::HTTP::get_requested_locales()) {
        for (char& c : tag)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (tag == REWRITTEN_TAG) tag = "en";
        tags.push_back(std::move(tag));
    }
    auto handle = Orvane::Locale::get_handle(tags);
    Orvane::Locale::set_lh(handle);
    return handle;
}

}  // namespace Orvane::Locale::Utils::SpecialCase

// Orvane::Team::Config: a panel account's team, as the pages read and change
// it: the team users' contact addresses and locale, and their passwords.
//
// The team configuration itself is the component "Orvane::Team::Config" of
// the installation (an Orvane::Team::ConfigInterface; its stand-in keeps one
// JSON file per owner, platform/Orvane/Team/ConfigFile.hpp). This class is
// the callers' handle on it: made with the owner, it forwards each call.
//
//   Orvane::Team::Config team(owner);
//   nlohmann::json u = team.get_team_user("alice");  // throws Config::NotFound
//   u["contact_email"]
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::Team {

inline constexpr std::string_view CONFIG_MODULE = "Orvane::Team::Config";

// What the team configuration component provides. Both throw
// Config::NotFound for an owner without a team or an unknown team user, and
// Exception::InvalidParameter for a name that cannot name a file.
struct ConfigInterface {
    // The team user's map: at least "contact_email", "secondary_contact_email"
    // and "locale" (texts, "" when unset); never a password or its hash.
    std::function<nlohmann::json(const std::string& owner, const std::string& team_user)> get_team_user;
    // Stores a crypt(3) hash of `password` as the team user's password.
    std::function<void(const std::string& owner, const std::string& team_user, const std::string& password)>
        set_password;
};

class Config {
public:
    // The owner's team has no such user (fields "owner", "team_user").
    ORVANE_EXCEPTION_CLASS(NotFound, ::Orvane::Exception::Error, "Team::Config::NotFound");

    // The team of the panel account `owner`. Loads nothing yet.
    explicit Config(std::string owner) : owner_(std::move(owner)) {}

    const std::string& owner() const { return owner_; }

    // The team user's map (see ConfigInterface). Throws NotFound,
    // Exception::InvalidParameter, Exception::ModuleLoadError when the
    // component is missing, and the component's read errors.
    nlohmann::json get_team_user(std::string_view team_user) const;

    // Sets the team user's password. Throws as get_team_user, and the
    // component's write errors.
    void set_password(std::string_view team_user, std::string_view password) const;

private:
    std::string owner_;
};

}  // namespace Orvane::Team

// Orvane::Security::Authz: guards a function calls before it acts.
//
// Each guard throws an exception of the Authz family when the process runs
// with the wrong identity, or when a user lacks a feature, a server role,
// access to an account, or has a demonstration account. A user that is not
// given ("") never passes a guard.
//
// Feature and access tests of users other than the current panel user, and
// the server roles, come from components of the installation:
// "Orvane::Features::Check" (FeatureCheckInterface), "Orvane::AccessControl"
// (AccessControlInterface) and "Orvane::Server::Type::Profile::Roles"
// (RolesInterface).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane {

// Whether a user's account has a feature (its account data and feature lists).
struct FeatureCheckInterface {
    std::function<bool(const std::string& user, const std::string& feature)> check_feature_for_user;
};
// Whether a user may act on an account (the account itself, its owner or reseller).
struct AccessControlInterface {
    std::function<bool(const std::string& user, const std::string& account)> user_has_access_to_account;
};
// Throws (an exception of the family) when one of the roles is not enabled.
struct RolesInterface {
    std::function<void(const std::vector<std::string>& roles)> verify_roles_enabled;
};

inline constexpr const char* FEATURE_CHECK_MODULE = "Orvane::Features::Check";
inline constexpr const char* ACCESS_CONTROL_MODULE = "Orvane::AccessControl";
inline constexpr const char* ROLES_MODULE = "Orvane::Server::Type::Profile::Roles";

}  // namespace Orvane

namespace Orvane::Exception::Authz {
ORVANE_EXCEPTION_CLASS(Error, ::Orvane::Exception::Error, "Authz");
// The process runs as the superuser where it must not, or not where it must.
ORVANE_EXCEPTION_CLASS(RootForbidden, Error, "Authz::RootForbidden");
ORVANE_EXCEPTION_CLASS(RootRequired, Error, "Authz::RootRequired");
// Fields "features" (the missing ones) and "match".
ORVANE_EXCEPTION_CLASS(FeaturesMissing, Error, "Authz::FeaturesMissing");
// Field "feature".
ORVANE_EXCEPTION_CLASS(FeatureMissing, Error, "Authz::FeatureMissing");
// Field "user".
ORVANE_EXCEPTION_CLASS(DemoMode, Error, "Authz::DemoMode");
// Fields "user", "account".
ORVANE_EXCEPTION_CLASS(AccessDenied, Error, "Authz::AccessDenied");
}  // namespace Orvane::Exception::Authz

namespace Orvane::Security::Authz {

// The values of a feature map's "match": every feature needed (the
// default), or one is enough.
inline constexpr std::string_view MATCH_ALL = "all";
inline constexpr std::string_view MATCH_ANY = "any";

// Throws Exception::Authz::RootForbidden when the effective user id is 0.
void verify_not_root();
// Throws Exception::Authz::RootRequired when the effective user id is not 0.
void verify_root();
// Throws Exception::Authz::RootForbidden (naming the superuser) when the
// real, effective or saved user id is 0, or when the real, effective or
// saved group id or a supplementary group is 0: any of them could give the
// superuser's rights back.
void verify_fully_reduced();

// What a function requires of its user.
struct Requirements {
    std::vector<std::string> needs_role{};
    nlohmann::json needs_feature = nullptr;  // a name, or {"features": [...], "match": ...}
    bool allow_demo = false;
};
// Roles (verify_roles_enabled), features (verify_user_has_features) and,
// unless allow_demo, verify_user_not_in_demo_mode. Throws what they throw.
void verify_user_meets_requirements(const std::string& user, const Requirements& requirements);

// A feature name goes to verify_user_has_feature. A map needs every feature
// of "features" (match MATCH_ALL, the default) or one of them (MATCH_ANY).
// Throws Exception::InvalidParameter for another match value,
// Exception::Authz::FeaturesMissing (features, match) when the test fails.
void verify_user_has_features(const std::string& user, const nlohmann::json& features);

// Orvane::hasfeature for the current panel user (Orvane::user), else the
// feature-check component. Throws Exception::Authz::FeatureMissing.
void verify_user_has_feature(const std::string& user, std::string_view feature);

// Throws Exception::Authz::DemoMode when the user's account data has a true
// DEMO (and for no user).
void verify_user_not_in_demo_mode(const std::string& user);

// 1 when the access-control component lets `user` act on `account`. Throws
// Exception::Authz::AccessDenied (user, account) otherwise.
int verify_user_has_access_to_account(const std::string& user, const std::string& account);

}  // namespace Orvane::Security::Authz

// What the guards take from the panel's package root: the current panel user
// (default Orvane::user) and its feature test (default Orvane::hasfeature).
// Tests replace them.
namespace Orvane::Security::Authz::Hooks {

struct Hooks {
    std::function<std::string()> current_user;
    std::function<int(std::string_view feature)> hasfeature;
};

// The hooks in force. Never throws.
const Hooks& get();
// Replaces the members of `h` that are set; returns the hooks in force.
const Hooks& set(const Hooks& h);
// Back to the defaults.
void reset();
Hooks defaults();

}  // namespace Orvane::Security::Authz::Hooks

/*
 * Checks that return normally when a condition on the process or a user holds, and throw when it
 * does not. The process checks ask the kernel for ids. Feature checks end in has_feature, which
 * asks the hooks about the current panel user and a Registry component about others.
 * verify_user_meets_requirements chains the role, feature and demo tests. The hooks sit in one
 * static object that set and reset change in place, so a reference obtained from get shows later
 * changes.
 */
#include "Orvane/Security/Authz.hpp"

#include <grp.h>
#include <unistd.h>

#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Security::Authz {

namespace {

using json = nlohmann::json;
constexpr const char* SUPERUSER = "root";

// A failed query is answered with true, so verify_fully_reduced refuses a process whose groups
// cannot be determined.
bool any_group_is_root() {
    gid_t r, e, s;
    if (::getresgid(&r, &e, &s) != 0 || r == 0 || e == 0 || s == 0) return true;
    const int n = ::getgroups(0, nullptr);
    if (n < 0) return true;
    // The elements start as 0. If the process had fewer groups by the second call, the unfilled
    // tail would read as group 0 and count as root; if it had more, the call would fail and also
    // give true.
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    if (::getgroups(n, groups.data()) < 0) return true;
    for (gid_t g : groups)
        if (g == 0) return true;
    return false;
}

bool has_feature(const std::string& user, const std::string& feature) {
    // Must come before the comparison below: with no panel user set, an empty name could equal
    // current_user() and be answered by the hook.
    if (user.empty()) return false;
    if (user == Hooks::get().current_user()) return Hooks::get().hasfeature(feature) != 0;
    return Registry::provided<FeatureCheckInterface>(FEATURE_CHECK_MODULE).check_feature_for_user(user, feature);
}

}  // namespace

void verify_not_root() {
    if (::geteuid() == 0)
        throw Exception::Authz::RootForbidden("This code must not run as the superuser (“[_1]”).", {SUPERUSER});
}

void verify_root() {
    if (::geteuid() != 0)
        throw Exception::Authz::RootRequired("This code must run as the superuser (“[_1]”).", {SUPERUSER});
}

void verify_fully_reduced() {
    uid_t r, e, s;
    if (::getresuid(&r, &e, &s) != 0 || r == 0 || e == 0 || s == 0 || any_group_is_root())
        throw Exception::Authz::RootForbidden(
            "This code must run without any of the superuser’s (“[_1]”) user or group identities.", {SUPERUSER});
}

// The first failing test throws, so a missing role is reported before a missing feature. With
// default Requirements only the demo test runs.
void verify_user_meets_requirements(const std::string& user, const Requirements& requirements) {
    if (!requirements.needs_role.empty())
        Registry::provided<RolesInterface>(ROLES_MODULE).verify_roles_enabled(requirements.needs_role);
    if (!requirements.needs_feature.is_null()) verify_user_has_features(user, requirements.needs_feature);
    if (!requirements.allow_demo) verify_user_not_in_demo_mode(user);
}

void verify_user_has_features(const std::string& user, const json& features) {
    if (!features.is_object()) {
        verify_user_has_feature(user, Value::to_text(features));
        return;
    }
    const std::string match = features.contains("match") && !features["match"].is_null()
                                  ? Value::to_text(features["match"])
                                  : std::string(MATCH_ALL);
    // Tested before the feature lookups, so a bad match value is reported even for a user who has
    // all the features.
    if (match != MATCH_ALL && match != MATCH_ANY)
        throw Exception::InvalidParameter("The “match” value must be “[_1]” or “[_2]”, not “[_3]”.",
                                          {std::string(MATCH_ALL), std::string(MATCH_ANY), match});
    std::vector<std::string> wanted;
    if (features.contains("features") && features["features"].is_array())
        for (const auto& f : features["features"]) wanted.push_back(Value::to_text(f));
    json missing = json::array();
    for (const auto& f : wanted)
        if (!has_feature(user, f)) missing.push_back(f);
    // With wanted {a, b} and only a missing, "all" fails because the list is not empty, while
    // "any" passes because 1 != 2. If both are missing, 2 == 2 and "any" fails too.
    const bool fails = match == MATCH_ALL ? !missing.empty() : missing.size() == wanted.size();
    if (fails) {
        std::string list;
        for (const auto& f : missing) list += (list.empty() ? "" : ", ") + f.get<std::string>();
        throw Exception::Authz::FeaturesMissing("The account lacks the required features ([_1]; match: [_2]).",
                                                {list, match}, {{"features", missing}, {"match", match}});
    }
}

void verify_user_has_feature(const std::string& user, std::string_view feature) {
    if (!has_feature(user, std::string(feature)))
        throw Exception::Authz::FeatureMissing("The account lacks the “[_1]” feature.", {std::string(feature)},
                                               {{"feature", std::string(feature)}});
}

void verify_user_not_in_demo_mode(const std::string& user) {
    // An empty user counts as demo without its file being loaded.
    const bool demo = user.empty() || Value::is_true(Config::LoadOvUserFile::load(user, {.quiet = true}).get("DEMO"));
    if (demo)
        throw Exception::Authz::DemoMode("This feature is not available to demonstration accounts.", {},
                                         {{"user", user}});
}

int verify_user_has_access_to_account(const std::string& user, const std::string& account) {
    // The component is not asked when either name is empty; that ends in the same AccessDenied.
    const bool allowed =
        !user.empty() && !account.empty() &&
        Registry::provided<AccessControlInterface>(ACCESS_CONTROL_MODULE).user_has_access_to_account(user, account);
    if (!allowed)
        throw Exception::Authz::AccessDenied("“[_1]” may not act on the account “[_2]”.", {user, account},
                                             {{"user", user}, {"account", account}});
    return 1;
}

}  // namespace Orvane::Security::Authz

namespace Orvane::Security::Authz::Hooks {

namespace {

Hooks& current() {
    static Hooks h = defaults();
    return h;
}

}  // namespace

Hooks defaults() {
    // The lambdas read Orvane::user when called, not when the hooks are built, so a later change
    // of the panel user is seen.
    return {[] { return ::Orvane::user; }, [](std::string_view feature) { return ::Orvane::hasfeature(feature); }};
}

const Hooks& get() { return current(); }

const Hooks& set(const Hooks& h) {
    Hooks& c = current();
    // An empty std::function tests false and leaves the present hook, so both hooks stay callable.
    // Going back to a default takes reset.
    if (h.current_user) c.current_user = h.current_user;
    if (h.hasfeature) c.hasfeature = h.hasfeature;
    return c;
}

void reset() { current() = defaults(); }

}  // namespace Orvane::Security::Authz::Hooks

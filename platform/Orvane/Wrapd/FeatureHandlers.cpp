/*
 * Serves the one operation that rebuilds a feature cache on behalf of an unprivileged caller. The
 * request passes a chain of checks (argument, list name, caller's account, team user) before the
 * process environment is set and the rebuild runs. Each failed check throws Refused, which the
 * handler turns into an invalid-parameter exception for the caller; other errors become a generic
 * one.
 */
#include "platform/Orvane/Wrapd/FeatureHandlers.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Features/Load.hpp"
#include "Orvane/Features/Orvane.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Wrapd::FeatureHandlers {
namespace {

using json = nlohmann::json;

constexpr const char* DEFAULT_LIST = Features::Orvane::DEFAULT_LIST;

// A refusal on arrival: becomes the helper's exception.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "" and the default list name the same chain of lists.
std::string same_list(const std::string& list) { return list.empty() ? DEFAULT_LIST : list; }

bool plain_name(const std::string& name) {
    return Validate::FilesystemNodeName::is_valid(name) && name.front() != '.';
}

std::string env_text(const Request& r, const char* name) {
    // A request without an environment object reads as if no variable were set.
    return r.env.is_object() ? Value::to_text(r.env.value(name, json(""))) : "";
}

// The calling account ("" for the superuser); its feature list must be the
// one asked for.
std::string caller_for(const Request& r, const std::string& list) {
    // The empty account marks the superuser, and the later team check relies on that mark; hence
    // an account without a name has to be refused below rather than returned.
    if (r.peer_uid == 0) return "";
    const std::string account = PwCache::getpwuid_name(r.peer_uid).value_or("");
    if (account.empty()) throw Refused("The caller has no account.");
    const json data = Config::LoadOvUserFile::load(account, {.quiet = true}).data();
    if (!data.is_object() || data.empty()) throw Refused("The caller has no panel account.");
    const std::string own = Value::to_text(data.value("FEATURELIST", json("")));
    // An account with no FEATURELIST may ask for "" or for the default list, since both sides are
    // mapped to the same name before they are compared.
    if (same_list(own) != same_list(list))
        throw Refused("The feature list “" + list + "” is not the caller’s.");
    return account;
}

Reply rebuild(const Request& r) {
    const auto args = r.call_args();
    try {
        if (args.size() != 1 || !args[0].is_string())
            throw Refused("REBUILD_FEATURE_CACHE takes the name of a feature list.");
        const std::string list = args[0].get<std::string>();
        // The empty name skips the test because it stands for the default list.
        if (!list.empty() && !Features::Load::featurelist_file(list))
            throw Refused("“" + list + "” is not a valid feature list name.");
        const std::string account = caller_for(r, list);

        const std::string team_user = env_text(r, "TEAM_USER");
        const std::string team_owner = env_text(r, "TEAM_OWNER");
        if (!team_user.empty()) {
            if (!plain_name(team_user) || !plain_name(team_owner))
                throw Refused("The team user or its owner is not a valid name.");
            // The superuser's empty account skips this test, so it may name any team owner; for
            // others the owner must be the calling account itself.
            if (!account.empty() && team_owner != account)
                throw Refused("The team user does not belong to the caller.");
            ::setenv("TEAM_USER", team_user.c_str(), 1);
            ::setenv("TEAM_OWNER", team_owner.c_str(), 1);
        } else {
            ::unsetenv("TEAM_USER");
            ::unsetenv("TEAM_OWNER");
        }
        // The list is the only argument, so the team user and owner travel through the
        // environment. That is why it is set or cleared on both branches just before: values left
        // in this process would otherwise apply to this request.
        Features::Orvane::rebuild_feature_cache(list);
        return Reply::values({1});
    } catch (const Refused& e) {
        // Refused is a std::runtime_error, so its handler has to stand before the general one to
        // get its own exception type.
        return Reply::exception("Orvane::Exception::InvalidParameter", e.what());
    } catch (const std::exception& e) {
        return Reply::exception("Orvane::Exception::Generic",
                                std::string(REBUILD_FEATURE_CACHE) + " failed: " + Exception::get_string_no_id(e));
    }
}

}  // namespace

void register_handlers() {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), MODULE, REBUILD_FEATURE_CACHE, "call"}, rebuild);
}

}  // namespace Orvane::Wrapd::FeatureHandlers

// Orvane::Wrapd::FeatureHandlers (stand-in): the privileged wrapper
// service's feature helper, module "Features" of the panel's namespace.
//
//   REBUILD_FEATURE_CACHE (call; [feature list]): writes the feature cache
//       of the list (Orvane::Features::Orvane::rebuild_feature_cache) for a
//       process that may not write it itself, and answers 1.
//
// On arrival it checks that the list name is a plain list name ("" for an
// account without a list of its own) and that it is the calling account's
// own list (FEATURELIST of the account data of the peer's uid; "" and
// "default" are the same list); the superuser may name any list. A team
// user (TEAM_USER and TEAM_OWNER of the caller's environment) gets the
// team's cache when the team's owner is the calling account.
#pragma once

namespace Orvane::Wrapd::FeatureHandlers {

inline constexpr const char* MODULE = "Features";
inline constexpr const char* REBUILD_FEATURE_CACHE = "REBUILD_FEATURE_CACHE";

// Registers the operation with Orvane::Wrapd::register_handler.
void register_handlers();

}  // namespace Orvane::Wrapd::FeatureHandlers

// Orvane::Locale::Utils::SpecialCase: the locale handle of a visitor who is
// not logged in.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Orvane/Locale.hpp"

namespace Orvane::Locale::Utils::SpecialCase {

// The visitor's tag that names the default language in a longer form.
inline constexpr std::string_view REWRITTEN_TAG = "en-us";

// The handle for `preferred` followed by the tags the visitor asks for (the
// query's `locale`, the `session_locale` cookie, Accept-Language; each lower
// case, "en-us" as "en"), chosen with ORVANE unset from the environment (no
// account's locale applies). It becomes the shared handle (lh), so page texts
// and exception texts speak the visitor's language. Tags that are no valid
// tag or not available are dropped; none left gives the default tag.
std::shared_ptr<Orvane::Locale::Handle> get_unauthenticated_user_handle(const std::vector<std::string>& preferred = {});

}  // namespace Orvane::Locale::Utils::SpecialCase

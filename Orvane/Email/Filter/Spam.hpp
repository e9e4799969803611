// Orvane::Email::Filter::Spam: what the filter generation needs from the
// installation's spam-filter component.
//
// The component registers under MODULE and turns a spam score into the
// piece of Exim filter that acts on messages scored above it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::Email::Filter::Spam {

inline constexpr std::string_view MODULE = "Orvane::Email::Filter::Spam";

struct Interface {
    // Exim filter text for the score (already verified).
    std::function<std::string(int score)> filter_text;
    // Throws Exception::InvalidParameter unless the value is an integer
    // from 1 to 50; gives it.
    std::function<int(const nlohmann::json& score)> verify_valid_spam_score;
};

std::string filter_text(int score);
int verify_valid_spam_score(const nlohmann::json& score);

}  // namespace Orvane::Email::Filter::Spam

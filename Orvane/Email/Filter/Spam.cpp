/*
 * Forwards both calls to the component registered under MODULE, looked up afresh on each call, and
 * returns its answers.
 */
#include "Orvane/Email/Filter/Spam.hpp"

#include "Orvane/Registry.hpp"

namespace Orvane::Email::Filter::Spam {

std::string filter_text(int score) { return Registry::provided<Interface>(MODULE).filter_text(score); }
int verify_valid_spam_score(const nlohmann::json& score) {
    return Registry::provided<Interface>(MODULE).verify_valid_spam_score(score);
}

}  // namespace Orvane::Email::Filter::Spam

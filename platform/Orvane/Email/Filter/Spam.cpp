// Orvane::Email::Filter::Spam (stand-in): messages whose spam bar is longer
// than the score are discarded.
#include "Orvane/Email/Filter/Spam.hpp"

#include <string>

#include "Orvane/Exception.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::Filter::Spam {

namespace {

constexpr int MIN_SCORE = 1;
constexpr int MAX_SCORE = 50;

// The limit of two digits keeps stoi within range. A leading zero is refused, so "05" fails
// although 5 passes, and "51" fails on the upper bound.
int verify(const nlohmann::json& score) {
    const std::string text = Value::to_text(score);
    bool digits = !text.empty() && text.size() <= 2;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    const int n = digits ? std::stoi(text) : 0;
    if (!digits || text[0] == '0' || n < MIN_SCORE || n > MAX_SCORE)
        throw Exception::InvalidParameter("The spam score must be an integer from [_1] to [_2].", {MIN_SCORE, MAX_SCORE});
    return n;
}

std::string text_for(int score) {
    // Checked before the text is built: a negative score would turn into a huge length in the
    // size_t cast below.
    verify(score);
    // One plus sign more than the score is searched for: score 5 looks for six, so a bar of five
    // stays and one of six or more matches.
    return "# Spam: discard messages scored above " + std::to_string(score) + "\n"
           "if $h_X-Spam-Bar: contains \"" + std::string(static_cast<std::size_t>(score), '+') + "+\" then\n"
           "  save \"/dev/null\" 0660\n"
           "endif\n";
}

const bool registered = Registry::add({std::string(MODULE), {}, {}, Interface{&text_for, &verify}});

}  // namespace

}  // namespace Orvane::Email::Filter::Spam

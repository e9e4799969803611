// Orvane::LocaleString: a phrase that is localised only when it is shown.
//
// It holds a phrase in bracket notation and its arguments, and turns into
// text through the shared locale handle at the moment of output, so the same
// value can be shown in any language, or stored and sent frozen and rebuilt
// later. Without a locale handle the arguments are put into the phrase plainly.
//
//   Orvane::LocaleString s("The process ended with the signal [_1].", {"TERM"});
//   s.to_string();                       // in the visitor's language
//   auto keep = Orvane::LocaleString::set_json_to_freeze();
//   nlohmann::json j = s;                // ["Orvane::LocaleString", phrase, "TERM"]
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/CPAN/Locale/Maketext.hpp"
#include "Orvane/Finally.hpp"

namespace Orvane {

class LocaleString {
public:
    using json = nlohmann::json;
    using Args = std::vector<json>;
    using Phrase = CPAN::Locale::Maketext::Phrase;

    static constexpr std::string_view CLASS_NAME = "Orvane::LocaleString";

    // Throws Exception::Empty for an empty phrase.
    explicit LocaleString(Phrase phrase, Args args = {});

    // The phrase localised by the shared handle (makevar).
    std::string to_string() const;
    // The base language's text (makethis_base).
    std::string to_en_string() const;
    // The same phrase with other arguments.
    LocaleString clone_with_args(Args args) const;
    // The phrase followed by the arguments.
    std::vector<json> to_list() const;
    const std::string& phrase() const { return phrase_; }
    const Args& args() const { return args_; }

    // The JSON form: the text, or the frozen form inside a freeze scope.
    json TO_JSON() const;

    // While it lives, the JSON form of every localisable string is frozen.
    // Scopes nest: the form is the text again when the last one ends.
    class _JSON_MODE : public Orvane::Finally {
    public:
        _JSON_MODE();
        _JSON_MODE(_JSON_MODE&&) noexcept = default;
    };
    [[nodiscard]] static _JSON_MODE set_json_to_freeze();

    // The string of a frozen form (class name, phrase, arguments). Throws
    // Exception::InvalidParameter when `frozen` is not a list, and
    // Exception::Empty when it has no phrase. The frozen form must come from
    // this system (its phrase becomes a phrase again).
    static LocaleString thaw(const json& frozen);
    // True for a list of at least two elements whose first names this class.
    static bool is_frozen(const json& value);

    // What is shown when no locale handle can be had.
    class _Orvane_Locale_unavailable {
    public:
        // The phrase with the arguments put in plainly; errno is kept.
        std::string makevar(std::string_view phrase, const Args& args) const;
    };

private:
    LocaleString(std::string phrase, Args args, int);
    std::string phrase_;
    Args args_;
};

void to_json(nlohmann::json& j, const LocaleString& s);

}  // namespace Orvane

/*
 * Keeps a phrase with its arguments and turns them into text on demand, through the shared locale
 * handle or, without one, by plain substitution. The JSON form depends on a counter that scope
 * objects raise and lower: text at zero, otherwise a list that thaw() can turn back into a string.
 */
#include "Orvane/LocaleString.hpp"

#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Locale.hpp"
#include "Orvane/Locale/Utils/Fallback.hpp"

namespace Orvane {

namespace X = Orvane::Exception;

namespace {

// Number of freeze scopes now alive; a count rather than a flag, so that an inner scope's end does
// not switch off an outer one.
int freeze_depth = 0;

// The shared locale handle, or null (logged) when none can be made.
std::shared_ptr<Orvane::Locale::Handle> shared_handle() {
    ErrnoGuard keep;
    try {
        return Orvane::Locale::lh();
    } catch (const std::exception& e) {
        Orvane::Debug::log_warn("No locale handle for a localisable string: " + X::get_string_no_id(e));
        return nullptr;
    }
}

}  // namespace

LocaleString::LocaleString(Phrase phrase, Args args) : LocaleString(std::string(phrase.text()), std::move(args), 0) {}

// The unnamed int only sets this private constructor apart from the public one. Construction from
// a phrase, clone_with_args and thaw all pass through it, so the check for an empty phrase stands
// here once.
LocaleString::LocaleString(std::string phrase, Args args, int) : phrase_(std::move(phrase)), args_(std::move(args)) {
    // Tests the member, because the parameter has already been moved from.
    if (phrase_.empty()) throw X::Error::raw<X::Empty>("A localisable string needs a phrase.");
}

std::string LocaleString::to_string() const {
    if (auto h = shared_handle()) return h->makevar(Phrase::trusted(phrase_), args_);
    return _Orvane_Locale_unavailable().makevar(phrase_, args_);
}

std::string LocaleString::to_en_string() const {
    if (auto h = shared_handle()) return h->makethis_base(Phrase::trusted(phrase_), args_);
    return _Orvane_Locale_unavailable().makevar(phrase_, args_);
}

LocaleString LocaleString::clone_with_args(Args args) const { return LocaleString(phrase_, std::move(args), 0); }

std::vector<nlohmann::json> LocaleString::to_list() const {
    std::vector<json> out{phrase_};
    out.insert(out.end(), args_.begin(), args_.end());
    return out;
}

nlohmann::json LocaleString::TO_JSON() const {
    if (freeze_depth == 0) return to_string();
    json frozen = json::array({std::string(CLASS_NAME), phrase_});
    for (const auto& a : args_) frozen.push_back(a);
    return frozen;
}

// The base holds the callback that lowers the count again, so each raise here is paired with one
// decrease.
LocaleString::_JSON_MODE::_JSON_MODE() : Orvane::Finally({[] { --freeze_depth; }}) { ++freeze_depth; }

LocaleString::_JSON_MODE LocaleString::set_json_to_freeze() { return _JSON_MODE(); }

LocaleString LocaleString::thaw(const json& frozen) {
    if (!frozen.is_array()) {
        std::string shown = JSON::Dump(frozen);
        if (shown.size() > 64) shown = shown.substr(0, 64) + "…";
        throw X::Error::raw<X::InvalidParameter>("A frozen localisable string must be a list, not “" + shown + "”.");
    }
    // The size is tested first, since the second element may only be read when it exists.
    if (frozen.size() < 2 || !frozen[1].is_string()) throw X::Error::raw<X::Empty>("A localisable string needs a phrase.");
    // The arguments start at index 2; a list of exactly two elements gives none.
    return LocaleString(frozen[1].get<std::string>(), Args(frozen.begin() + 2, frozen.end()), 0);
}

bool LocaleString::is_frozen(const json& value) {
    // The type test must come before get_ref, which throws when the value is not a string.
    return value.is_array() && value.size() >= 2 && value[0].is_string() &&
           value[0].get_ref<const std::string&>() == CLASS_NAME;
}

std::string LocaleString::_Orvane_Locale_unavailable::makevar(std::string_view phrase, const Args& args) const {
    ErrnoGuard keep;
    return Orvane::Locale::Utils::Fallback::interpolate_variables(phrase, args);
}

// nlohmann::json finds this by argument-dependent lookup, which lets a LocaleString be assigned
// straight to a JSON value.
void to_json(nlohmann::json& j, const LocaleString& s) { j = s.TO_JSON(); }

}  // namespace Orvane

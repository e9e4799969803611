// Spam settings: get_spam_settings, the checker and spam-box switches, and
// automatic deletion (add_spam_filter, disable_spam_autodelete).
#include "Orvane/API/Email/Spam.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Filters.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Email/Filter/Spam.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeDir/Fixup.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::API::Email::SpamChecker {

const Interface& get() { return Registry::provided<Interface>(MODULE); }

}  // namespace Orvane::API::Email::SpamChecker

namespace Orvane::API::Email {

namespace Filter = Orvane::Email::Filter;

namespace {

constexpr std::string_view SPAM_HEADER_PREFIXES[] = {"$h_x-spam-bar:", "$header_x-spam-bar:", "$h_x-spam-score:",
                                                     "$header_x-spam-score:"};
constexpr std::string_view SPAM_BAR_PREFIXES[] = {"$h_x-spam-bar:", "$header_x-spam-bar:"};
constexpr std::string_view SPAM_STATUS_PARTS[] = {"$h_x-spam-status:", "$header_x-spam-status:"};
constexpr std::string_view SUBJECT_PARTS[] = {"$h_subject:", "$header_subject:"};

constexpr std::string_view NOTHING_TO_DISABLE = "Automatic spam deletion is not on: there is nothing to disable.";

template <std::size_t N>
bool begins_with_one_of(std::string_view s, const std::string_view (&prefixes)[N]) {
    for (auto p : prefixes)
        if (s.starts_with(p)) return true;
    return false;
}

std::string text_of(const json& v) { return v.is_null() ? std::string() : Value::to_text(v); }

json as_list(const json& v) {
    if (v.is_array()) return v;
    if (v.is_null()) return json::array();
    return json::array({v});
}

// "^\*+SPAM\*+$"
bool is_starred_spam(std::string_view v) {
    const auto first = v.find_first_not_of('*');
    if (first == 0 || first == std::string_view::npos) return false;
    v.remove_prefix(first);
    if (!v.starts_with("SPAM")) return false;
    v.remove_prefix(4);
    return !v.empty() && v.find_first_not_of('*') == std::string_view::npos;
}

enum class SpamRule { none, bar, other };

SpamRule spam_rule_kind(const json& rule) {
    if (!rule.is_object()) return SpamRule::none;
    const std::string part = StringFunc::Case::ToLower(text_of(rule.value("part", json())));
    const std::string val = text_of(rule.value("val", json()));
    if (begins_with_one_of(part, SPAM_BAR_PREFIXES)) return SpamRule::bar;
    if (begins_with_one_of(part, SPAM_HEADER_PREFIXES)) return SpamRule::other;
    if (begins_with_one_of(part, SPAM_STATUS_PARTS) && text_of(rule.value("match", json())) == SPAM_STATUS_MATCH &&
        (val.starts_with('y') || val.starts_with('Y')))
        return SpamRule::other;
    if (begins_with_one_of(part, SUBJECT_PARTS) && is_starred_spam(val)) return SpamRule::other;
    return SpamRule::none;
}

bool is_discard_save(const json& action) {
    if (!action.is_object()) return false;
    const std::string name = StringFunc::Case::ToLower(text_of(action.value("action", json())));
    return name.starts_with(SPAM_SAVE_ACTION) &&
           text_of(action.value("dest", json())).starts_with(Filter::DISCARD_DESTINATION);
}

// A whole score as an integer, others as they are.
json score_json(double score) {
    if (std::isfinite(score) && std::floor(score) == score && std::fabs(score) < 1e15)
        return static_cast<std::int64_t>(score);
    return score;
}

double configured_required_score() {
    const auto& checker = SpamChecker::get();
    const auto v = checker.get_config_option(checker.required_score_option, _get_user_home());
    return v ? Value::to_number(std::string_view(*v)) : checker.default_required_score();
}

bool is_file(const std::string& production_path) {
    struct stat st {};
    return ::stat(Paths::resolve(production_path).c_str(), &st) == 0;
}

std::string store_path_of(const std::string& account) {
    auto path = Filter::_fetchfilterstore(account);
    if (!path) throw Exception::InvalidParameter("The mail account “[_1]” does not exist.", {account});
    return *path;
}

void check_server_setting(std::string_view setting, std::string_view feature) {
    const json& conf = Config::LoadOvConf::loadovconf_not_copy();
    if (conf.is_object() && Value::is_true(conf.value(std::string(setting), json())))
        throw FeatureDisabled("The server administrator has disabled [_1].", {std::string(feature)},
                              {{"feature", std::string(setting)}});
}

// 1 when the system spam filter rewrites subjects; a file that cannot be read
// counts as not, with a warning.
int rewrites_subjects(const std::string& production_path, Result& result) {
    try {
        const auto text = LoadFile::load_if_exists(Paths::resolve(production_path));
        return text && text->find(SUBJECT_REWRITE_MARKER) != std::string::npos ? 1 : 0;
    } catch (const std::exception& e) {
        result.raw_warning(Exception::get_string(e));
        return 0;
    }
}

void put_rule_info(json& data, const std::string& prefix, const SpamRuleInfo& info) {
    data[prefix + "spam_auto_delete"] = info.enabled ? 1 : 0;
    data[prefix + "spam_auto_delete_score"] = info.score ? score_json(*info.score) : json();
}

// One change of `account`'s filter store under its lock: `edit` changes the
// data (false: nothing to change, nothing written); the filter file is
// rebuilt and checked from the changed store, and only then the store is
// saved. A refused rebuild throws its reason with store and filter file as
// they were. Returns whether `edit` changed anything.
bool change_store(const std::string& account, const std::function<bool(json& store)>& edit, Result& result) {
    auto store = LockedFilterStore::open(account);
    if (!edit(store.data())) return false;  // released unchanged
    std::string reason;
    if (!store.save_after_rebuild(result, reason)) throw Exception::Generic::raw(reason);
    return true;
}

json autodelete_filter(int score) {
    const json rule{{"part", SPAM_BAR_PART},
                    {"match", SPAM_BAR_MATCH},
                    {"val", std::string(static_cast<std::size_t>(score), SPAM_BAR_CHARACTER)},
                    {"opt", SPAM_RULE_JOIN}};
    return json{{"filtername", SPAMASSASSIN_FILTER_RULE_NAME},
                {"enabled", 1},
                {"unescaped", 1},
                {"rules", json::array({rule})},
                {"actions", json::array({json{{"action", SPAM_SAVE_ACTION}, {"dest", Filter::DISCARD_DESTINATION}}})}};
}

// The score argument of add_spam_filter: truncated to a whole number in
// range, else the checker's default.
int required_score_of(const Args& args) {
    const json given = args.get("required_score");
    if (given.is_null()) return SpamChecker::get().default_required_score();
    const std::int64_t n = Value::to_integer(given);
    if (n < MIN_REQUIRED_SCORE || n > MAX_REQUIRED_SCORE)
        throw Exception::InvalidParameter("The spam score “[_1]” must be a whole number from [_2] to [_3].",
                                          {text_of(given), MIN_REQUIRED_SCORE, MAX_REQUIRED_SCORE});
    return static_cast<int>(n);
}

void quota_test_or_die() {
    const auto [ok, reason] = _quotatest();
    if (!ok) throw Exception::Generic::raw(reason);
}

}  // namespace

// --- What the functions share ----------------------------------------------

std::vector<AutodeleteFilter> _get_autodelete_filters(const json& store, const std::function<double()>& configured_score) {
    std::vector<AutodeleteFilter> found;
    if (!store.is_object()) return found;
    std::optional<double> configured;
    for (const auto& f : as_list(store.value("filter", json()))) {
        if (!f.is_object()) continue;
        const json rules = as_list(f.value("rules", json()));
        const json actions = as_list(f.value("actions", json()));
        if (rules.empty() || actions.empty() || !is_discard_save(actions[0])) continue;
        const SpamRule kind = spam_rule_kind(rules[0]);
        if (kind == SpamRule::none) continue;
        double score = 0;
        if (kind == SpamRule::bar) {
            const std::string val = text_of(rules[0].value("val", json()));
            score = static_cast<double>(std::count(val.begin(), val.end(), SPAM_BAR_CHARACTER));
        } else {
            if (!configured) configured = configured_score();
            score = *configured;
        }
        found.push_back({text_of(f.value("filtername", json())), score});
    }
    return found;
}

SpamRuleInfo _get_spam_info_from_fstore(const json& store) {
    const auto filters = _get_autodelete_filters(store, configured_required_score);
    if (filters.empty()) return {};
    return {true, filters.front().score};
}

SpamRuleInfo _get_ovuser_spam_rule_info() { return _get_spam_info_from_fstore(Filter::get_filters()); }

std::string _get_spam_api_specific_account(const Args& args) {
    const Account a = current_account();
    const bool mail_user = is_webmail() || (!a.authuser.empty() && a.authuser != a.user &&
                                            a.authuser.find('@') != std::string::npos);
    std::string account = mail_user ? a.authuser : text_of(args.get("account"));
    if (account == a.user) account.clear();
    SafeDir::Fixup::mail_base(account);  // the whole account or one of its mail accounts, else throws
    return account;
}

std::string _get_user_home() {
    std::string home = homedir();
    if (home.empty()) throw Exception::Generic("The system does not know the home directory.");
    return home;
}

std::string _spambox_flag_file() { return SpamChecker::get().spam_box_flag_file; }

SpamConfigFiles _get_spam_assassin_config_fnames() {
    return {_get_user_home() + "/" + _spambox_flag_file(), SpamChecker::get().system_spam_filter_file};
}

void _verify_spam_assassin_tweak() { check_server_setting(SKIP_SPAM_CHECKER_SETTING, "the spam checker"); }
void _verify_spam_box_tweak() { check_server_setting(SKIP_SPAM_BOX_SETTING, "the spam box"); }

// --- The functions ----------------------------------------------------------

bool get_spam_settings(Args& args, Result& result) {
    _verify_spam_assassin_tweak();
    const std::string account = _get_spam_api_specific_account(args);
    const std::string home = _get_user_home();
    const auto who = SpamChecker::get().who_enabled(home);
    const SpamConfigFiles files = _get_spam_assassin_config_fnames();
    json data{{"spam_enabled", who ? 1 : 0},
              {"spam_status_changeable", who && *who == SERVER_WIDE_ENABLER ? 0 : 1},
              {"spam_box_enabled", is_file(files.spam_box_flag) ? 1 : 0},
              {"spam_as_acl", 1},
              {"rewrites_subjects", rewrites_subjects(files.system_spam_filter, result)}};
    const SpamRuleInfo whole = _get_ovuser_spam_rule_info();
    if (account.empty()) {
        put_rule_info(data, "", whole);
    } else {
        const std::string path = store_path_of(account);
        const json store = is_file(path) ? CachedDataStore::fetch_ref(Paths::resolve(path)) : json::object();
        const json own = store.value("max_allowed_spam_score", json());
        data["spam_auto_delete"] = own.is_null() ? 0 : 1;
        data["spam_auto_delete_score"] = own.is_null() ? json() : score_json(Value::to_number(own));
        put_rule_info(data, "ovuser_", whole);
    }
    result.data(data);
    return true;
}

bool enable_spam_assassin(Args&, Result& result) {
    _verify_spam_assassin_tweak();
    const auto [ok, reason] = _quotatest();
    if (!ok) {
        result.raw_error(reason);
        return false;
    }
    SpamChecker::get().enable(account_user(), _get_user_home());
    return true;
}

bool disable_spam_assassin(Args&, Result& result) {
    _verify_spam_assassin_tweak();
    SpamChecker::get().disable(_get_user_home());
    result.message("The spam checker is off.");
    return true;
}

bool enable_spam_box(Args&, Result& result) {
    _verify_spam_assassin_tweak();
    _verify_spam_box_tweak();
    quota_test_or_die();
    if (!SpamChecker::get().enable_spam_box(_get_user_home())) result.message("The spam box was already on.");
    return true;
}

bool disable_spam_box(Args&, Result& result) {
    _verify_spam_assassin_tweak();
    _verify_spam_box_tweak();
    if (!SpamChecker::get().disable_spam_box(_get_user_home())) result.message("The spam box was already off.");
    return true;
}

bool add_spam_filter(Args& args, Result& result) {
    _verify_spam_assassin_tweak();
    const std::string account = _get_spam_api_specific_account(args);
    const int score = Orvane::Email::Filter::Spam::verify_valid_spam_score(required_score_of(args));
    quota_test_or_die();

    if (!account.empty()) {
        for (const auto& f : _get_autodelete_filters(Filter::get_filters(), configured_required_score)) {
            if (f.score <= score)
                throw Exception::InvalidParameter(
                    "The “[_1]” of a mail account must be lower than the whole account’s automatic deletion score, "
                    "[_2].",
                    {"required_score", score_json(f.score)});
        }
        change_store(account, [&](json& store) {
            store["max_allowed_spam_score"] = score;
            return true;
        }, result);
        return true;
    }

    const json filter = autodelete_filter(score);
    const json& rule = filter["rules"][0];
    change_store(account, [&](json& store) {
        Filter::remove_filter_give_indices(store, SPAMASSASSIN_FILTER_RULE_NAME);
        Filter::remove_filter_give_indices(store, "");
        store["filter"].push_back(filter);
        return true;
    }, result);
    result.data(json::array({text_of(rule["part"]) + " " + text_of(rule["match"]) + " " + text_of(rule["val"])}));
    return true;
}

bool disable_spam_autodelete(Args& args, Result& result) {
    _verify_spam_assassin_tweak();
    const std::string account = _get_spam_api_specific_account(args);
    bool changed = false;
    if (filter_store_exists(account)) {
        changed = change_store(account, [&](json& store) {
            if (!account.empty()) return store.erase("max_allowed_spam_score") > 0;
            bool removed = false;
            for (const auto& f : _get_autodelete_filters(store, configured_required_score))
                removed = !Filter::remove_filter_give_indices(store, f.filtername).empty() || removed;
            return removed;
        }, result);
    }
    if (!changed) result.raw_message(Exception::localize(NOTHING_TO_DISABLE, {}));
    result.data(json{{"spam_auto_delete", 0}});
    return true;
}

void register_spam_functions() {
    register_function("get_spam_settings", get_spam_settings, Sets::A());
    for (const auto& [name, fn] : {std::pair<const char*, Function>{"enable_spam_assassin", enable_spam_assassin},
                                   {"disable_spam_assassin", disable_spam_assassin},
                                   {"enable_spam_box", enable_spam_box},
                                   {"disable_spam_box", disable_spam_box},
                                   {"add_spam_filter", add_spam_filter},
                                   {"disable_spam_autodelete", disable_spam_autodelete}})
        register_function(name, fn, Sets::D());
}

}  // namespace Orvane::API::Email

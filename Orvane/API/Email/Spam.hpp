// Orvane::API::Email spam settings: whether the spam checker and the spam box
// are on, and automatic deletion of spam above a score.
//
// Automatic deletion lives in the filter stores (Orvane::Email::Filter): for
// the whole account as one filter named SPAMASSASSIN_FILTER_RULE_NAME that
// saves messages whose spam bar is at least the score long to the discard
// destination; for one mail account as the store entry
// "max_allowed_spam_score", which the filter generation turns into its spam
// part. Every change loads the store with its lock, rebuilds and checks the
// filter file from the changed store and saves the store only when that
// succeeded: a refused rebuild leaves store and filter file as they were.
//
// The account in question (_get_spam_api_specific_account) is the logged-in
// mail user when one is logged in (webmail), else the `account` argument: ""
// or the account's own name for the whole account, or an existing mail
// account of it; anything else is refused (Exception::InvalidParameter) and
// nothing is made.
//
// The function declarations are in Orvane/API/Email.hpp.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"
#include "Orvane/Exception.hpp"

// The installation's spam checker (its stand-in registers under MODULE).
// Homes are production paths.
namespace Orvane::API::Email::SpamChecker {

inline constexpr const char* MODULE = "Orvane::SpamAssassin";

struct Interface {
    // Who switched the checker on for the account of `homedir`, or nothing
    // when it is off.
    std::function<std::optional<std::string>(const std::string& homedir)> who_enabled;
    // The value of one of the account's checker settings (the required score
    // has a default).
    std::function<std::optional<std::string>(const std::string& option, const std::string& homedir)>
        get_config_option;
    std::function<void(const std::string& who, const std::string& homedir)> enable;
    std::function<void(const std::string& homedir)> disable;
    // True when the spam box changed.
    std::function<bool(const std::string& homedir)> enable_spam_box;
    std::function<bool(const std::string& homedir)> disable_spam_box;
    // The score from which a message is spam when the account sets none.
    std::function<int()> default_required_score;
    std::string required_score_option;    // the settings' name of that score
    std::string spam_box_flag_file;       // relative to the home
    std::string system_spam_filter_file;  // the mail server's, a production path
};

// The registered interface. Throws Exception::ModuleLoadError when none is.
const Interface& get();

}  // namespace Orvane::API::Email::SpamChecker

namespace Orvane::API::Email {

// The whole account's auto-delete filter: its name, its one rule (part,
// match type, join; the value is SPAM_BAR_CHARACTER repeated score times)
// and its one action.
inline constexpr std::string_view SPAMASSASSIN_FILTER_RULE_NAME = "Spam auto-delete";
inline constexpr std::string_view SPAM_BAR_PART = "$h_X-Spam-Bar:";
inline constexpr std::string_view SPAM_BAR_MATCH = "contains";
inline constexpr std::string_view SPAM_RULE_JOIN = "and";
inline constexpr char SPAM_BAR_CHARACTER = '+';
inline constexpr std::string_view SPAM_SAVE_ACTION = "save";

// Accepted range of add_spam_filter's required_score.
inline constexpr int MIN_REQUIRED_SCORE = 1;
inline constexpr int MAX_REQUIRED_SCORE = 50;

// who_enabled's answer when the server switched the checker on for every
// account: the account cannot switch it off.
inline constexpr std::string_view SERVER_WIDE_ENABLER = "global";
// A line of the system spam filter that holds this rewrites subjects.
inline constexpr std::string_view SUBJECT_REWRITE_MARKER = "***SPAM***";

// Server settings that switch the spam functions off.
inline constexpr std::string_view SKIP_SPAM_CHECKER_SETTING = "skipspamassassin";
inline constexpr std::string_view SKIP_SPAM_BOX_SETTING = "skipspambox";

// A feature switched off by a server setting (field "feature": the setting).
ORVANE_EXCEPTION_CLASS(FeatureDisabled, ::Orvane::Exception::Error, "FeatureDisabled");

// One auto-delete filter of a store: its name and the score from which it
// deletes.
struct AutodeleteFilter {
    std::string filtername;
    double score = 0;
};

// The auto-delete filters of a filter store, in store order. A filter counts
// when its first rule is a spam rule and its first action is a save
// ("^save", any case) to the discard destination ("^/dev/null"). A spam rule
// tests a spam header (part, lower-cased, beginning "$h_x-spam-bar:",
// "$header_x-spam-bar:", "$h_x-spam-score:" or "$header_x-spam-score:"), or
// is "$h_x-spam-status:" / "$header_x-spam-status:" with SPAM_STATUS_MATCH
// and a value beginning "y" or "Y", or a subject test whose value is
// "***SPAM***" (one or more stars each side). The score of a spam-bar rule is
// the number of SPAM_BAR_CHARACTERs in its value; of any other rule,
// `configured_score` (the checker's required score, asked for only when
// needed).
inline constexpr std::string_view SPAM_STATUS_MATCH = "begins";
std::vector<AutodeleteFilter> _get_autodelete_filters(const nlohmann::json& store,
                                                      const std::function<double()>& configured_score);

// Whether a store has automatic deletion and the first auto-delete filter's
// score (nothing without one).
struct SpamRuleInfo {
    bool enabled = false;
    std::optional<double> score;
};
SpamRuleInfo _get_spam_info_from_fstore(const nlohmann::json& store);
// The same for the whole account's store.
SpamRuleInfo _get_ovuser_spam_rule_info();

// The account in question: "" for the whole account, else a mail account
// address. Throws Exception::InvalidParameter as described above.
std::string _get_spam_api_specific_account(const Args& args);

// The home the spam flags live in (the panel account's, a production path)
// and the fixed paths below it and on the server.
std::string _get_user_home();
std::string _spambox_flag_file();
struct SpamConfigFiles {
    std::string spam_box_flag;       // production path
    std::string system_spam_filter;  // production path
};
SpamConfigFiles _get_spam_assassin_config_fnames();

// Throw FeatureDisabled when the server setting switches the spam checker
// (resp. the spam box) off. Throw as the server settings' loader.
void _verify_spam_assassin_tweak();
void _verify_spam_box_tweak();

}  // namespace Orvane::API::Email

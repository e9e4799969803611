// The invitation road: the link's step and the password step.
#include "Orvane/AcctUtils/Suspended.hpp"
#include "Orvane/Value.hpp"
#include "base/acctrevive/Log.hpp"
#include "base/acctrevive/acctrevive.hpp"

namespace base::acctrevive {

namespace {

// One character, an at-sign and one more character at least.
bool is_full_name(const std::string& name) {
    const auto at = name.find('@');
    return at != std::string::npos && at > 0 && at + 1 < name.size();
}

std::string invite_cookie() {
    const auto& cookies = state().COOKIES;
    const auto it = cookies.find(std::string(INVITE_ENTRY_POINT) + COOKIE_SUFFIX);
    return it == cookies.end() ? std::string() : it->second;
}


void first_step(const Account& a, Session& session) {
    if (is_flooding(a.user, a.lookup.bad_user, "invite", INVITE_TRIES).value_or(false)) {
        render_failure(INVITE_ENTRY_POINT, "too_many");
        return;
    }
    if (a.lookup.bad_user) {
        render_failure(INVITE_ENTRY_POINT, "invite_invalid");
        return;
    }
    json data = session.data();
    if (!secrets_equal(state().RAW_FORM.get("cookie"), text_of(data, "invite_cookie"))) {
        render_failure(INVITE_ENTRY_POINT, "invite_invalid");
        return;
    }
    if (Orvane::AcctUtils::Suspended::is_suspended(a.lookup.owner)) {
        render_failure(INVITE_ENTRY_POINT, "suspended");
        return;
    }
    const std::string invited = text_of(data, "user");
    if (!is_full_name(invited)) {
        render_failure(INVITE_ENTRY_POINT, "invite_invalid");
        return;
    }
    render_set_password({.user = invited, .cookie = session.new_cookie(), .is_subaccount = true,
                         .type = INVITE_ENTRY_POINT});
    session.set_data(data);
    session.save_session();
}

void password_step(const Account& a, Session& session) {
    if (a.lookup.bad_user || session.is_token_mismatched(invite_cookie())) {
        render_failure(INVITE_ENTRY_POINT, "invite_invalid");
        return;
    }
    const json data = session.data();
    const std::string invited = text_of(data, "user");
    // The password changes only for the name the invitation was made for.
    if (invited.empty() || invited != a.user) {
        render_failure(INVITE_ENTRY_POINT, "invite_invalid");
        return;
    }
    const std::string password = state().RAW_FORM.get("password");
    const std::vector<std::string> issues = new_password_issues(password, state().RAW_FORM.get("confirm"));
    if (!issues.empty()) {
        if (is_flooding(a.user, false, "invite", INVITE_TRIES).value_or(false)) {
            render_too_many_requests();
            return;
        }
        render_set_password({.user = invited, .cookie = session.new_cookie(), .issues = issues, .is_subaccount = true,
                             .type = INVITE_ENTRY_POINT});
        session.save_session();
        return;
    }
    if (Orvane::AcctUtils::Suspended::is_suspended(a.lookup.owner)) {
        render_failure(INVITE_ENTRY_POINT, "suspended");
        return;
    }
    int required = 0;
    if (!password_is_strong_enough(password, true, required)) {
        render_set_password({.user = invited, .cookie = session.cookie(), .is_subaccount = true,
                             .type = INVITE_ENTRY_POINT, .weak_required = required});
        return;
    }
    const bool subaccount = is_full_name(invited);
    Change change;
    bool tried = false;
    if (subaccount && !a.team_user) {
        change = set_subaccount_password(a.lookup.owner, a.lookup.domain, a.user, password);
        tried = true;
    } else if (a.team_user) {
        change = set_team_user_password(a.lookup.owner, a.lookup.domain, a.user, password);
        tried = true;
    }
    if (tried && change.status) {
        render_success(invited, a.team_user ? false : subaccount, INVITE_ENTRY_POINT, change.services);
        session.unlink();
        return;
    }
    log_warn("The invited password of “" + log_text(a.user) + "” was not set: " +
             log_text(change.reason.empty() ? "no reason given" : change.reason));
    render_failure(INVITE_ENTRY_POINT);
}

}  // namespace

void process_invitation(const Account& a, Session& session) {
    if (a.action.empty()) first_step(a, session);
    else if (a.action == "password") password_step(a, session);
    else render_failure(INVITE_ENTRY_POINT, "invite_invalid");
}

}  // namespace base::acctrevive

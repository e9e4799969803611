// The reset road: start, answer, code, resend and password steps.
#include <openssl/crypto.h>

#include "Orvane/AcctUtils/Suspended.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Value.hpp"
#include "base/acctrevive/Log.hpp"
#include "base/acctrevive/acctrevive.hpp"

namespace base::acctrevive {

namespace {

// answer_step hands this alphabet and SECCODE_LENGTH to the getranddata hook, so a security code
// is drawn from digits alone.
constexpr const char* DIGITS = "0123456789";
constexpr std::size_t SECCODE_LENGTH = 10;

// Gives 0 when the session holds no such value, so a counter that was never stored reads as no
// failures yet.
int number_of(const json& data, const char* key) {
    return data.is_object() && data.contains(key) ? static_cast<int>(Orvane::Value::to_number(data[key])) : 0;
}
// A missing flag reads as false, so a step counts as passed only once the session records it.
bool flag_of(const json& data, const char* key) {
    return data.is_object() && data.contains(key) && Orvane::Value::is_true(data[key]);
}

// The name is built from the entry point and the suffix, which makes "acctrevivecookie". Without
// that cookie the result is an empty string, and the session's own check judges it.
std::string reset_cookie() {
    const auto& cookies = state().COOKIES;
    const auto it = cookies.find(std::string(RESET_ENTRY_POINT) + COOKIE_SUFFIX);
    return it == cookies.end() ? std::string() : it->second;
}

// Prints the refusal page itself, so a caller must return at once when this gives true. An empty
// user name yields no verdict and counts as not flooding; tries = 0 selects the default limit in
// is_flooding.
bool flooding(const Account& a, const std::string& stage, int tries = 0) {
    if (is_flooding(a.user, a.lookup.bad_user, stage, tries).value_or(false)) {
        render_too_many_requests();
        return true;
    }
    return false;
}

void start_step(const Account& a, Session& session) {
    if (flooding(a, "default")) return;
    const auto challenge = Hooks::get().make_challenge(a.user, a.team_user);
    // Both failure counters start at zero here, and the later steps raise them in the same
    // session.
    session.set_data({{"user", a.user}, {"puzzle", challenge.obscured}, {"puzzle_tries", 0}, {"seccode_tries", 0}});
    render_password_puzzle(a.user, challenge.obscured, session.new_cookie());
    // Saved after new_cookie() has run, so that whatever it changes in the session is written too.
    // The other steps keep the same order.
    session.save_session();
}

void answer_step(const Account& a, Session& session) {
    if (flooding(a, "puzzle")) return;
    // The cookie is checked before anything is saved or handed out, so
    // knowing a name never binds a visitor to another visitor's session.
    const bool mismatched = session.is_token_mismatched(reset_cookie());
    const std::string session_user = text_of(session.data(), "user");
    // Both names must be non-empty, since two empty strings would otherwise compare equal and pass
    // as the same visitor.
    if (a.user.empty() || session_user.empty() || a.user != session_user || mismatched) {
        session.unlink();
        render_no_user_form();
        return;
    }
    const auto challenge = Hooks::get().make_challenge(a.user, a.team_user);
    const std::string answer = state().FORM.get("answer");
    // This is a copy. Changes to it reach the session only through set_data, and the file only
    // through save_session.
    json work = session.data();
    // An empty answer does not raise puzzle_tries, though the flooding check above has already
    // counted the request.
    if (answer.empty()) {
        render_password_puzzle(session_user, challenge.obscured, session.new_cookie(), "empty",
                               _show_one_try_left_message(number_of(work, "puzzle_tries"), PUZZLE_TRIES));
        session.save_session();
        return;
    }
    // The order matters: a fake challenge can never be answered correctly, and verify is tested
    // for being set before it is called.
    const bool right = !challenge.fake && challenge.verify && challenge.verify(answer);
    if (!right) {
        const int tries = number_of(work, "puzzle_tries") + 1;
        work["puzzle_tries"] = tries;
        // With PUZZLE_TRIES at 3, the first wrong answer stores 1, the second stores 2 and shows
        // the one-try-left notice, and the third removes the session, so the visitor has to start
        // again.
        if (tries >= PUZZLE_TRIES) {
            session.unlink();
            render_too_many_failures("puzzle");
            return;
        }
        session.set_data(work);
        render_password_puzzle(a.user, challenge.obscured, session.new_cookie(), "wrong",
                               _show_one_try_left_message(tries, PUZZLE_TRIES));
        session.save_session();
        return;
    }
    // An unknown name that gets this far has no code stored and no message sent, yet sees the same
    // confirmation page.
    if (!a.lookup.bad_user) {
        const std::string code = Hooks::get().getranddata(SECCODE_LENGTH, DIGITS);
        work["puzzle_solved"] = 1;
        // The session key "password" holds the mailed security code, not an account password.
        // code_step and resend_step read it back under this name.
        work["password"] = code;
        session.set_data(work);
        // Saved before the message goes out, so a code that arrives by mail is already in the
        // session. The second save below covers the new cookie.
        session.save_session();
        send_reset_email(a.user, a.lookup.owner, a.lookup.domain, code, a.lookup.guid);
    }
    render_reset_confirmation(a.user, session.new_cookie());
    session.save_session();
}

// The checks run from session owner to token and code, then puzzle, empty code and suspension.
// Past the empty-code check the token matches, the puzzle is solved and the typed code equals the
// stored one.
void code_step(const Account& a, Session& session) {
    if (flooding(a, "code")) return;
    const bool mismatched = session.is_token_mismatched(reset_cookie());
    json work = session.data();
    const std::string code = state().FORM.get("confirm");
    const std::string session_user = text_of(work, "user");
    if (session_user.empty() || session_user != a.user) {
        render_no_user_form();
        return;
    }
    const std::string stored = text_of(work, "password");
    // True only for a typed code that differs under a valid token, and it selects the "wrong" text
    // on the page. A missing stored code also counts as different, because secrets_equal refuses
    // empty strings.
    const bool wrong_code = !mismatched && !code.empty() && !secrets_equal(code, stored);
    // A token mismatch costs a try even before the puzzle is solved, while a typed code costs one
    // only afterwards. An empty code under a valid token costs nothing.
    if (mismatched || (flag_of(work, "puzzle_solved") && !code.empty() &&
                       (a.lookup.bad_user || stored.empty() || wrong_code))) {
        const int tries = number_of(work, "seccode_tries") + 1;
        work["seccode_tries"] = tries;
        if (tries >= SECCODE_TRIES) {
            // The third failure removes the session and the stored code with it, so that code
            // cannot be tried again.
            session.unlink();
            render_too_many_failures("seccode");
            return;
        }
        session.set_data(work);
        session.save_session();
        render_token_mismatch(a.user, wrong_code ? "wrong" : "", _show_one_try_left_message(tries, SECCODE_TRIES));
        return;
    }
    if (!flag_of(work, "puzzle_solved")) {
        // Showing the puzzle again leaves puzzle_tries as it is, because no answer was judged
        // here.
        if (number_of(work, "puzzle_tries") < PUZZLE_TRIES) {
            const auto challenge = Hooks::get().make_challenge(session_user, a.team_user);
            render_password_puzzle(session_user, challenge.obscured, session.new_cookie(), {},
                                   _show_one_try_left_message(number_of(work, "puzzle_tries"), PUZZLE_TRIES));
            session.save_session();
        } else {
            session.unlink();
            render_no_user_form();
        }
        return;
    }
    if (code.empty()) {
        // Nothing in the session has changed, so the current cookie is reused and no save is
        // needed.
        render_reset_confirmation(a.user, session.cookie(), "empty");
        return;
    }
    // Asked about the owning account, so a sub-account is refused along with its owner. It comes
    // after the code check, so only a visitor with the right code sees this page.
    if (Orvane::AcctUtils::Suspended::is_suspended(a.lookup.owner)) {
        render_suspended_account(a.lookup.owner);
        session.unlink();
        return;
    }
    // password_step refuses to go on without this flag.
    work["seccode_solved"] = 1;
    session.set_data(work);
    render_set_password({.user = a.user, .cookie = session.new_cookie(), .is_subaccount = a.is_subaccount,
                         .type = RESET_ENTRY_POINT});
    session.save_session();
}

// Checks the recorded steps in their order, so a request that names this action directly is sent
// back to the first one not yet done.
void password_step(const Account& a, Session& session) {
    const bool mismatched = session.is_token_mismatched(reset_cookie());
    json work = session.data();
    const std::string session_user = text_of(work, "user");
    if (session_user.empty() || session_user != a.user) {
        render_no_user_form();
        return;
    }
    if (mismatched) {
        render_token_mismatch();
        return;
    }
    if (!flag_of(work, "puzzle_solved")) {
        const auto challenge = Hooks::get().make_challenge(session_user, a.team_user);
        render_password_puzzle(session_user, challenge.obscured, session.new_cookie());
        session.save_session();
        return;
    }
    if (!flag_of(work, "seccode_solved")) {
        render_reset_confirmation(a.user, session.new_cookie());
        session.save_session();
        return;
    }
    if (a.lookup.bad_user) {
        render_token_mismatch();
        return;
    }
    // Password and confirmation both come from RAW_FORM, so they are compared in the same form;
    // the answer and the code are read from FORM.
    const std::string password = state().RAW_FORM.get("password");
    const std::vector<std::string> issues = new_password_issues(password, state().RAW_FORM.get("confirm"));
    if (!issues.empty()) {
        render_set_password({.user = a.user, .cookie = session.new_cookie(), .issues = issues,
                             .is_subaccount = a.is_subaccount, .type = RESET_ENTRY_POINT});
        session.save_session();
        return;
    }
    int required = 0;
    // Sub-accounts and team users share one strength rule. The check fills in `required`, which
    // the page shows when the password is refused.
    if (!password_is_strong_enough(password, a.is_subaccount || a.team_user, required)) {
        render_set_password({.user = a.user, .cookie = session.cookie(), .is_subaccount = a.is_subaccount,
                             .type = RESET_ENTRY_POINT, .weak_required = required});
        return;
    }
    Change change;
    // The team case must be tested first, since is_subaccount is set there too and the next branch
    // would take it. A team user without is_subaccount falls through to set_password.
    if (a.team_user && a.is_subaccount)
        change = set_team_user_password(a.lookup.owner, a.lookup.domain, a.user, password);
    else if (a.is_subaccount)
        change = set_subaccount_password(a.lookup.owner, a.lookup.domain, a.user, password);
    else
        change = set_password(a.user, password);
    if (change.status) {
        render_success(a.user, a.is_subaccount && !a.team_user, RESET_ENTRY_POINT, change.services);
    } else {
        // The reason goes to the log only; the failure page is printed without it.
        log_warn("The password of “" + log_text(a.user) + "” was not changed: " + log_text(change.reason));
        render_failure();
    }
    // Removed on success and failure alike, so one passed code allows a single change attempt, and
    // a failed one means starting over.
    session.unlink();
}

void resend_step(const Account& a, Session& session) {
    // Resending has its own, lower limit of RESEND_TRIES instead of the default.
    if (flooding(a, "resend", RESEND_TRIES)) return;
    const bool mismatched = session.is_token_mismatched(reset_cookie());
    const json work = session.data();
    const std::string session_user = text_of(work, "user");
    const std::string code = text_of(work, "password");
    // Without a solved puzzle and a stored code there is nothing to resend. The code is sent again
    // unchanged, so an earlier message stays valid.
    if (session_user.empty() || session_user != a.user || mismatched || !flag_of(work, "puzzle_solved") ||
        code.empty()) {
        session.unlink();
        render_no_user_form("resend_invalid");
        return;
    }
    if (!a.lookup.bad_user) send_reset_email(a.user, a.lookup.owner, a.lookup.domain, code, a.lookup.guid);
    render_reset_confirmation(a.user, session.new_cookie(), {}, true);
    session.save_session();
}

}  // namespace

// The sizes are compared first because CRYPTO_memcmp reads a.size() bytes from both buffers. Only
// the contents are compared in constant time; a differing length returns at once.
bool secrets_equal(const std::string& a, const std::string& b) {
    return !a.empty() && a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string text_of(const json& data, const char* key) {
    return data.is_object() && data.contains(key) ? Orvane::Value::to_text(data[key]) : std::string();
}

std::vector<std::string> new_password_issues(const std::string& password, const std::string& confirm) {
    std::vector<std::string> issues;
    if (password.empty()) issues.push_back("no_password");
    if (confirm.empty()) issues.push_back("no_confirm");
    // Reported only when both fields are filled: "abc" with an empty confirmation gives just
    // "no_confirm".
    if (!password.empty() && !confirm.empty() && password != confirm) issues.push_back("mismatch");
    return issues;
}

// With a limit of 3 this is true for 2 failures only, not for 1 or 3.
bool _show_one_try_left_message(int already_failed, int most_tries) { return already_failed == most_tries - 1; }

std::optional<bool> is_flooding(const std::string& user, bool fake, const std::string& stage, int tries) {
    if (user.empty()) return std::nullopt;
    // The stage is part of the counter's path, so each step has its own count per name. A limit of
    // zero or less falls back to FLOOD_TRIES.
    return Hooks::get().is_flooding(_get_flood_control_path(user, fake, stage), tries > 0 ? tries : FLOOD_TRIES,
                                    FLOOD_WINDOW);
}

bool send_reset_email(const std::string& user, const std::string& owner, const std::string& domain,
                      const std::string& code, const std::string& guid) {
    // An ordered list of name and value pairs, not an object. "username" carries the owning
    // account while "user" and "to_user" carry the name being reset; a non-empty guid marks a
    // sub-account, otherwise "subaccount" is null.
    const json args = json::array({
        json::array({"seccode", code}),
        json::array({"username", owner}),
        json::array({"to_user", user}),
        json::array({"user", user}),
        json::array({"domain", domain}),
        json::array({"notify_user", user == SUPERUSER ? 0 : 1}),
        json::array({"origin", Orvane::App::appname}),
        json::array({"source_ip_address", remote_addr()}),
        json::array({"subaccount", guid.empty() ? json() : json(user)}),
        json::array({"is_subaccount", guid.empty() ? 0 : 1}),
    });
    Hooks::get().notification_class("AccountRecovery::SecurityCode", "AccountRecovery::SecurityCode", args);
    return true;
}

void process_reset_password(const Account& a, Session& session) {
    // A missing or unknown action falls through to start_step, which begins a fresh session state.
    if (a.action == "puzzle") answer_step(a, session);
    else if (a.action == "seccode") code_step(a, session);
    else if (a.action == "password") password_step(a, session);
    else if (a.action == "resend") resend_step(a, session);
    else start_step(a, session);
}

}  // namespace base::acctrevive

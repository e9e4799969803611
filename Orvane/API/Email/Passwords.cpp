// Passwords, login suspension and quotas of mail accounts: the calls that
// change a line of the domain's shadow or quota file.
#include <crypt.h>
#include <fcntl.h>
#include <openssl/crypto.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Auth/Generate.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Files.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/PasswdStrength/Check.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache/Find.hpp"
#include "Orvane/StringFunc/LineIterator.hpp"
#include "Orvane/StringFunc/Match.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Transaction/File/RawReader.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

using StringFunc::LineIterator;
namespace Raw = Transaction::File;

// A generated hash shorter than this is no hash.
constexpr std::size_t MIN_HASH_LENGTH = 34;

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

// True when crypt(3) of `password` with `hash` as salt gives `hash`. A hash
// that crypt refuses (the no-password placeholder, an empty field, a lock
// mark) never matches.
bool crypt_matches(const std::string& password, const std::string& hash) {
    // The hash must start with "$", and a password holding a NUL is refused because crypt reads a
    // C string: "abc\0xyz" would be tested as plain "abc".
    if (hash.empty() || hash.front() != '$' || password.find('\0') != std::string::npos) return false;
    crypt_data data;
    // crypt keeps its working state in this structure, so it starts zeroed and not with stack
    // contents.
    std::memset(&data, 0, sizeof data);
    const char* out = ::crypt_rn(password.c_str(), hash.c_str(), &data, sizeof data);
    // A failure shows as a null pointer or as a text starting with "*"; neither may reach the
    // comparison.
    if (out == nullptr || out[0] == '*') return false;
    const std::size_t n = std::strlen(out);
    // Lengths are compared first, so CRYPTO_memcmp reads n bytes that both sides have; its running
    // time does not tell where the first difference lies.
    return n == hash.size() && CRYPTO_memcmp(out, hash.data(), n) == 0;
}

void weak_password_error(Result& result, const std::string& password) {
    result.error("The password is too weak: its strength is [_1] and [_2] is required.",
                 {PasswdStrength::Check::get_password_strength(password),
                  PasswdStrength::Check::get_required_strength(STRENGTH_APP)});
}

}  // namespace

// The shadow walk: checks the account, opens the domain's shadow file (read
// only, or for a change), runs `callback` over its lines and throws when no
// line was for the account.
ShadowWalk _do_shadow_operation_backend(const std::string& local_part, const std::string& domain, bool for_change,
                                        const LineIterator::Callback& callback) {
    // The shadow path is built below the home directory, so an empty home ends the call before any
    // path is made.
    if (homedir().empty()) throw Exception::Generic::raw("The account has no home directory.");
    Orvane::Email::Exists::pop_exists_or_die(local_part, domain);
    const std::string path = Orvane::Email::Files::shadow_file_under(homedir(), domain);
    ShadowWalk walk;
    if (for_change) {
        // A null transaction stands for an absent file and is reported as ENOENT; the walk keeps
        // the transaction, so the caller decides how it ends.
        walk.txn = open_account_file_for_change(path, false);
        if (!walk.txn) throw Exception::IO::FileOpenError({{"path", path}, {"error", ENOENT}, {"mode", "+<"}});
        walk.text = walk.txn->get_data();
    } else {
        Raw::RawReader reader(path);
        if (!reader.get_data()) throw Exception::IO::FileOpenError({{"path", path}, {"error", ENOENT}, {"mode", "<"}});
        walk.text = *reader.get_data();
    }
    // The constructor runs the whole walk. The callback must call stop() on the account's line,
    // since was_stopped() is what tells "found" from "no entry" below; replacements are made in
    // walk.text, not in the file.
    LineIterator it(walk.text, callback);
    walk.changed = it.get_first_modified_offset().has_value();
    if (!it.was_stopped()) {
        // The transaction is closed before the throw, and nothing has been written to the file by
        // then.
        if (walk.txn) walk.txn->close();
        throw Exception::Generic::raw("The shadow file “" + Paths::unresolve(path) + "” has no entry for “" +
                                      local_part + "@" + domain + "”.");
    }
    return walk;
}

// Saves the walk's text when a callback replaced a line. When none did, as for a login that is
// already suspended, the transaction is closed and the file keeps its content. An account without
// an entry has already thrown in the backend.
void _do_rw_shadow_operation(const std::string& local_part, const std::string& domain,
                             const LineIterator::Callback& callback) {
    auto walk = _do_shadow_operation_backend(local_part, domain, true, callback);
    if (walk.changed) {
        replace_account_file(*walk.txn, std::move(walk.text));
    } else {
        walk.txn->close_or_die();
    }
}

// Defaulted here, where Raw.hpp is included, because destroying the transaction the walk owns
// needs its complete type.
ShadowWalk::ShadowWalk() = default;
ShadowWalk::ShadowWalk(ShadowWalk&&) noexcept = default;
ShadowWalk::~ShadowWalk() = default;

// --- Passwords -------------------------------------------------------------

bool passwd_pop(Args& args, Result& result) {
    std::string email = text(args, "email");
    const std::string password = text(args, "password");
    if (Validate::EmailLocalPart::is_reserved(email)) {
        result.error("“[_1]” is a reserved name.", {email});
        return false;
    }
    // The main domain stands in only for an address without one: defaulting
    // first would change the main domain's namesake of user@other-domain.
    std::string domain = text(args, "domain");
    if (!Value::is_true(domain) && email.find('@') == std::string::npos) domain = main_domain();
    // A webmail session can change its own account alone: the logged-in user replaces whatever
    // email and domain the arguments gave.
    if (is_webmail()) {
        email = account_authuser();
        domain = _getdomain(email);
    }
    if (!PasswdStrength::Check::check_password_strength(password, STRENGTH_APP)) {
        weak_password_error(result, password);
        return false;
    }
    std::string local_part = email;
    if (auto at = email.find('@'); at != std::string::npos) {
        local_part = email.substr(0, at);
        if (!Value::is_true(domain)) domain = email.substr(at + 1);
    }
    if (password.empty()) {
        result.error("You must specify a password.");
        return false;
    }
    if (domain.empty()) {
        result.error("You must specify a domain.");
        return false;
    }
    if (local_part.empty()) {
        result.error("You must specify an email account.");
        return false;
    }
    Orvane::Email::Exists::pop_exists_or_die(local_part, domain);
    // The hash is made before the file is opened for change, so this work, and a failure in it,
    // happens while no transaction is held.
    const std::string hash = Auth::Generate::generate_password_hash(password);
    if (hash.size() < MIN_HASH_LENGTH) {
        Debug::log_warn("The system could not generate a password hash for “" + local_part + "@" + domain + "”.");
        result.error("The system could not generate the password hash.");
        return false;
    }

    const std::string path = Orvane::Email::Files::shadow_file_under(homedir(), domain);
    std::unique_ptr<Raw::Raw> txn;
    // Open failures of the IO::Error family become a logged warning and an error in the result;
    // other exceptions go on to the caller.
    try {
        txn = open_account_file_for_change(path, false);
        if (!txn) throw Exception::IO::FileOpenError({{"path", path}, {"error", ENOENT}, {"mode", "+<"}});
    } catch (const Exception::IO::Error& e) {
        Debug::log_warn("The system could not open “" + path + "”: " + Exception::get_string(e));
        result.error("The system could not open the password file: [_1]", {Exception::get_string(e)});
        return false;
    }
    const std::string day = std::to_string(today_day_number());
    std::string data = txn->get_data();
    // Edits the copy in `data`; the file gets it from replace_account_file once the walk has
    // ended.
    LineIterator it(data, [&](LineIterator& li) {
        if (!line_is_for(li.line(), local_part)) return;
        // name : hash : day : the rest, kept.
        std::string line(li.line());
        std::vector<std::string> f;
        std::size_t start = 0;
        // Splits at the first three colons at most, so later fields stay together in f[3].
        // "bob:h:19000:0:99999" gives "bob", "h", "19000" and "0:99999"; a short "bob:h" is padded
        // with empty fields to four and comes out as "bob:newhash:day:".
        for (int i = 0; i < 3; ++i) {
            auto c = line.find(':', start);
            if (c == std::string::npos) break;
            f.push_back(line.substr(start, c - start));
            start = c + 1;
        }
        f.push_back(line.substr(start));
        while (f.size() < 4) f.emplace_back();
        std::string stored = hash;
        std::string old = f[1];
        // A new password must not lift a suspension: when the old hash carried the mark, the new
        // one gets it too. `old` is a scratch copy, so taking the mark off it changes nothing in
        // the line.
        if (Outside::get().webmail_unset_suspended(old)) Outside::get().webmail_set_suspended(stored);
        f[1] = stored;
        f[2] = day;
        li.replace_with(f[0] + ":" + f[1] + ":" + f[2] + ":" + f[3]);
    });
    replace_account_file(*txn, std::move(data));

    const std::string address = local_part + "@" + domain;
    // These steps follow the file change, so that a login after the cache is cleared is checked
    // against the new hash. A webmail user changing the password keeps the session, since only the
    // cache is cleared; for other callers the account is logged out as well.
    Outside::get().unforce_password_change(account_user(), address, homedir());
    if (is_webmail()) {
        _clear_dovecot_auth_cache(address, result);
    } else {
        _logout_and_clear_dovecot_auth_cache(address, result);
    }
    return true;
}

// Answers 1 or 0 as data and returns true for both, so a wrong password is not a failed call. An
// account without a shadow entry throws from the walk.
bool verify_password(Args& args, Result& result) {
    const auto parts = Validate::EmailOrvane::get_name_and_domain(Value::to_text(args.get_length_required("email")));
    const std::string password = Value::to_text(args.get_length_required("password"));
    const std::string address = parts.name + "@" + parts.domain;
    _do_shadow_operation_backend(parts.name, parts.domain, false, [&](LineIterator& li) {
        if (!line_is_for(li.line(), parts.name)) return;
        li.stop();
        // Skips the name and its colon, then cuts at the next colon: "bob:h:19000" leaves "h". The
        // hash is a copy, so the walk's text stays unmodified.
        std::string_view rest = li.line().substr(parts.name.size() + 1);
        std::string hash(rest.substr(0, rest.find(':')));
        // The suspension mark is taken off before the comparison. The right password of a
        // suspended login therefore still gives 1, with the message beside it.
        if (Outside::get().webmail_unset_suspended(hash))
            result.message("The login for “[_1]” is suspended.", {address});
        result.data(crypt_matches(password, hash) ? 1 : 0);
    });
    return true;
}

}  // namespace Orvane::API::Email

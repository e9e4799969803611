/*
 * Exercises creating, editing and deleting a sub-account together with its mail, FTP and Filedav
 * services. The tests compare recorded API calls, the stored row and the accounts themselves, so a
 * change that reaches one but not the others shows up. Helper services are started first, and the
 * operations then run in a block as bob. Injected failures check what is undone, kept or reported
 * when a service refuses partway. The rest covers password hash lookup and invitations.
 */
#include <ctime>
#include <filesystem>
#include <fstream>

#include "Orvane/Filedav.hpp"
#include "Orvane/UserManager.hpp"
#include "Orvane/UserManager/Services.hpp"
#include "Orvane/Value.hpp"
#include "platform/Orvane/Ftp.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"
#include "tests/Orvane/UserManager/StoreFixture.hpp"
#include "tests/support/WrapdFixture.hpp"

using nlohmann::json;
namespace UM = Orvane::UserManager;
namespace Storage = Orvane::UserManager::Storage;

namespace {

json services(bool email, bool ftp, bool filedav, int enabledigest = 0) {
    return {{"email", {{"enabled", email ? 1 : 0}, {"quota", 100}}},
            {"ftp", {{"enabled", ftp ? 1 : 0}, {"quota", 50}, {"homedir", "alice"}}},
            {"filedav", {{"enabled", filedav ? 1 : 0}, {"homedir", "dav"}, {"private", 0}, {"perms", "rw"},
                         {"enabledigest", enabledigest}}}};
}

// The name has a capital A while lookups below use alice, so those tests depend on creation
// storing it in lower case.
json new_alice(json svc) {
    return {{"username", "Alice"}, {"domain", "example.com"}, {"password", "Old-pass-123"}, {"services", svc}};
}

// Asks Filedav itself rather than the stored record, so a login lost during an edit is noticed
// even if the record still claims it.
bool has_filedav_login(const std::string& login) {
    for (const auto& e : Orvane::Filedav::api2_listfiledavs()) {
        if (e["login"] == login) return true;
    }
    return false;
}

}  // namespace

TEST_F(StoreTest, PasswordChangeWithMailAndFiledavCallsExactlyThoseTwo) {
    serve_mail_helper();
    EXPECT_TRUE(as_bob([&] {
        auto created = UM::create_user(new_alice(services(true, false, true)));
        CHILD_CHECK(created->get("username") == "alice");  // names are stored in lower case
        CHILD_CHECK(created->has_service("email") && created->has_service("filedav") && !created->has_service("ftp"));
        // Creation records calls of its own; without this reset they would be mixed into the list
        // compared below.
        Orvane::API::clear_calls();
        auto edited = UM::edit_user({{"username", "alice"}, {"domain", "example.com"}, {"password", "New-pass-456"}});
        CHILD_CHECK((change_calls() == std::vector<std::string>{"Email::passwd_pop", "Filedav::set_password"}));
        for (const auto& c : Orvane::API::calls()) CHILD_CHECK(c.args.dump().find("New-pass") == std::string::npos);
        CHILD_CHECK(Orvane::Value::is_true(edited->get("synced_password")));
        // The stored hash follows the new password.
        auto row = Storage::lookup_user({{"username", "alice"}, {"domain", "example.com"}});
        CHILD_CHECK(row->get("password_hash") != created->get("password_hash"));
        // The mail account itself now takes the new password only.
        auto verifies = [](const char* password) {
            // A failed call also counts as not verified, so the old password's refusal means
            // something only because the new one passes through the same call.
            auto r = Orvane::API::execute("Email", "verify_password",
                                          {{"email", "alice@example.com"}, {"password", password}});
            return r.status() && r.data() == 1;
        };
        CHILD_CHECK(verifies("New-pass-456") && !verifies("Old-pass-123"));
        return true;
    }));
}

TEST_F(StoreTest, FtpSetupFailureUndoesMailAndLeavesNoRow) {
    serve_mail_helper();
    EXPECT_TRUE(as_bob([&] {
        // Only add_ftp fails, after mail has already been added, which is the point where
        // something exists to be undone.
        Orvane::API::set_failure("Ftp", "add_ftp", "The FTP server is down.");
        try {
            UM::create_user(new_alice(services(true, true, false)));
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::Exception::Generic& e) {
            CHILD_CHECK(std::string(e.what()).find("The FTP server is down.") != std::string::npos);
        }
        // The last call is the undo: add_pop worked, add_ftp failed, so delete_pop takes the mail
        // account away again. FTP itself needs no undo because nothing was added.
        CHILD_CHECK((change_calls() == std::vector<std::string>{"Email::add_pop", "Ftp::add_ftp", "Email::delete_pop"}));
        CHILD_CHECK(Storage::lookup_user({{"username", "alice"}, {"domain", "example.com"}}) == nullptr);
        CHILD_CHECK(Storage::list_annotations().all().empty());
        return true;
    }));
}

TEST_F(StoreTest, ServicesOfARecordWithoutSyncedPasswordAreRefusedBeforeAnyCall) {
    EXPECT_TRUE(as_bob([&] {
        // The record is built directly, bypassing create_user, so that a service is enabled while
        // synced_password is 0. Setup has to refuse this state itself.
        UM::Record r(json{{"type", "sub"}, {"username", "alice"}, {"domain", "example.com"}, {"synced_password", 0},
                          {"services", services(true, false, false)}});
        try {
            UM::Services::setup_services_for(r);
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::Exception::Generic&) {
        }
        // Looks at the whole call list: the refusal must come before the first service is touched.
        CHILD_CHECK(Orvane::API::calls().empty());
        return true;
    }));
}

TEST_F(StoreTest, FailedAdjustmentLeavesSyncedPasswordZero) {
    serve_mail_helper();
    EXPECT_TRUE(as_bob([&] {
        UM::create_user(new_alice(services(true, false, false)));
        Orvane::API::set_failure("Email", "passwd_pop", "The mail store is read-only.");
        try {
            UM::edit_user({{"username", "alice"}, {"domain", "example.com"}, {"password", "New-pass-456"}});
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::Exception::Generic&) {
        }
        auto row = Storage::lookup_user({{"username", "alice"}, {"domain", "example.com"}});
        // The flag may be 1 only when the services share the record's password. After passwd_pop
        // failed that is no longer assured, so it must read 0, and the row must still exist.
        CHILD_CHECK(row && !Orvane::Value::is_true(row->get("synced_password")));
        return true;
    }));
}

TEST_F(StoreTest, DigestTurnOnWithoutAHashKeepsTheFiledavAccount) {
    EXPECT_TRUE(as_bob([&] {
        json attrs = new_alice(services(false, false, true));
        attrs.erase("password");
        attrs["password_hash"] = "$6$salt$hash";  // no plain password: no Digest hash
        UM::create_user(attrs);
        CHILD_CHECK(has_filedav_login("alice@example.com"));
        Orvane::API::clear_calls();
        try {
            // Digest needs a hash computed from the plain password, and this record was created
            // from a finished hash. The edit has to fail before it changes anything, since
            // removing the login first would leave nothing to return to.
            UM::edit_user({{"username", "alice"}, {"domain", "example.com"},
                           {"services", {{"filedav", {{"enabledigest", 1}}}}}});
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::Exception::Generic&) {
        }
        CHILD_CHECK(change_calls().empty());
        CHILD_CHECK(has_filedav_login("alice@example.com"));

        // Turning it off only switches Digest off.
        UM::edit_user({{"username", "alice"}, {"domain", "example.com"}, {"password", "New-pass-456"},
                       {"services", {{"filedav", {{"enabledigest", 1}}}}}});
        // The edit above supplied a password, so Digest could be switched on. Its calls are
        // dropped here to watch the switch-off alone.
        Orvane::API::clear_calls();
        UM::edit_user({{"username", "alice"}, {"domain", "example.com"},
                       {"services", {{"filedav", {{"enabledigest", 0}}}}}});
        CHILD_CHECK(change_calls().empty());
        CHILD_CHECK(has_filedav_login("alice@example.com"));
        return true;
    }));
}

TEST_F(StoreTest, SyncedPasswordDecisionWithoutANewPassword) {
    serve_mail_helper();
    struct Case {
        const char* name;
        json svc;              // services after the edit
        bool email_before;     // mail enabled before (its annotation)
        const char* shadow;    // the mail shadow hash
        int expected;
    };
    // The edits carry no password, so the flag is decided from what exists. The record's hash is
    // $6$s$h: a kept mail account with that same shadow hash gives 1, while $6$s$other gives 0.
    // Mail that was not enabled before gives 1; two services give 0 even though the mail hash
    // matches.
    const Case cases[] = {
        {"no services", services(false, false, false), false, "", 1},
        {"mail kept, same hash", services(true, false, false), true, "$6$s$h", 1},
        {"mail kept, other hash", services(true, false, false), true, "$6$s$other", 0},
        {"mail newly enabled", services(true, false, false), false, "", 1},
        {"two services", services(true, false, true), true, "$6$s$h", 0},
    };
    for (const auto& c : cases) {
        // Cases share one home, so the previous case's mail account must go before the next one
        // begins.
        for (const char* d : {"/home/bob/etc/example.com", "/home/bob/mail/example.com"})
            std::filesystem::remove_all(fx.path(d));
        if (c.email_before) mail_account("alice", "example.com", c.shadow);
        EXPECT_TRUE(as_bob([&] {
            ::unlink((home() + "/.subaccounts/store.sqlite").c_str());
            // The flag starts at 0, so an expected 1 can only come from the edit.
            UM::Record r(json{{"type", "sub"}, {"username", "alice"}, {"domain", "example.com"},
                              {"password_hash", "$6$s$h"}, {"synced_password", 0}});
            Storage::store(r);
            if (c.email_before) {
                // Marks the mail account as already belonging to this record; without it the
                // service would count as newly enabled.
                Storage::store(UM::Annotation({{"service", "email"}, {"username", "alice"}, {"domain", "example.com"},
                                               {"owner_guid", r.guid()}, {"merged", 1}}));
            }
            json change = {{"username", "alice"}, {"domain", "example.com"}, {"services", c.svc}};
            try {
                UM::edit_user(change);
            } catch (const std::exception& e) {
                // Only the two-service case may refuse the new Filedav login.
                CHILD_CHECK(c.expected == 0);
            }
            auto row = Storage::lookup_user({{"guid", r.guid()}});
            CHILD_CHECK(row && (Orvane::Value::is_true(row->get("synced_password")) ? 1 : 0) == c.expected);
            return true;
        })) << c.name;
    }
}

TEST_F(StoreTest, DeleteTriesEveryServiceAndShowsWhatSurvived) {
    serve_mail_helper();
    EXPECT_TRUE(as_bob([&] {
        UM::create_user(new_alice(services(true, true, true)));
        Orvane::API::clear_calls();
        Orvane::API::set_failure("Ftp", "delete_ftp", "busy");
        json left = UM::delete_user("alice", "example.com");
        CHILD_CHECK((change_calls() ==
                     std::vector<std::string>{"Email::delete_pop", "Ftp::delete_ftp", "Filedav::delete_filedav"}));
        // The result describes what is left. The record is gone, so the surviving FTP account is
        // reported as a plain service entry, not as a sub-account.
        CHILD_CHECK(left.is_object());
        CHILD_CHECK(left["type"] == "service");
        CHILD_CHECK(left["services"]["ftp"]["enabled"] == 1);
        CHILD_CHECK(Storage::lookup_user({{"username", "alice"}, {"domain", "example.com"}}) == nullptr);
        return true;
    }));
}

TEST_F(StoreTest, CreateChecksOwnerAndDomain) {
    // Gives the foreign domain and owner below a real account, so refusal rests on ownership and
    // not on the name being unknown.
    fx.add_user(orvane_test::AccountsFixture::User::named("carl", 1501, "carl.example"));
    EXPECT_TRUE(as_bob([&] {
        auto refused = [&](json attrs) {
            try {
                UM::create_user(std::move(attrs));
            } catch (const Orvane::Exception::Error&) {
                return true;
            }
            return false;
        };
        json foreign_domain = new_alice(json::object());
        foreign_domain["domain"] = "carl.example";
        CHILD_CHECK(refused(foreign_domain));
        json other_owner = new_alice(json::object());
        other_owner["team_owner"] = "carl";
        CHILD_CHECK(refused(other_owner));
        json no_password = new_alice(json::object());
        no_password.erase("password");
        CHILD_CHECK(refused(no_password));
        CHILD_CHECK(Storage::list_users().empty());
        return true;
    }));
}

TEST_F(StoreTest, ServicePasswordHashComesFromTheMailShadowAndTheFiledavFile) {
    fx.mkdir("/home/bob/etc/example.com");
    fx.write("/home/bob/etc/example.com/passwd", "alice:x:1500:1500::/home/bob/mail/example.com/alice:/bin/bash\n");
    fx.write("/home/bob/etc/example.com/shadow", "alice:$6$mail$hash:19500::::::\n");
    EXPECT_TRUE(as_bob([&] {
        CHILD_CHECK(UM::lookup_service_password_hash("alice", "example.com", "email") == "$6$mail$hash");
        auto throws = [](const char* user, const char* domain, const char* service) {
            try {
                UM::lookup_service_password_hash(user, domain, service);
            } catch (const Orvane::Exception::Error&) {
                return true;
            }
            return false;
        };
        // Three separate refusals: an unknown user, a domain made of parent directories, and a
        // service name that is not known.
        CHILD_CHECK(throws("nobody", "example.com", "email"));
        CHILD_CHECK(throws("alice", "../../etc", "email"));
        CHILD_CHECK(throws("alice", "example.com", "gopher"));
        return true;
    }));
}

TEST_F(StoreTest, FtpPasswordHashComesFromThePrivilegedHelper) {
    fx.write("/home/bob/.ftpaccounts.json", R"({"alice@example.com": {"type": "sub", "password_hash": "$6$ftp$hash"}})");
    Orvane::Ftp::register_wrapd_handlers();
    orvane_test::WrapdFixture wrapd;
    wrapd.start();
    EXPECT_TRUE(as_bob([&] {
        CHILD_CHECK(UM::lookup_service_password_hash("alice", "example.com", "ftp") == "$6$ftp$hash");
        try {
            // A login the account file does not list is an error, not an empty hash.
            UM::lookup_service_password_hash("nobody", "example.com", "ftp");
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::Exception::Generic&) {
        }
        return true;
    }));
}

TEST_F(StoreTest, InvitationCreatesTheTokenThenSendsTheNotice) {
    const std::string journal = fx.path("/invite-calls.txt");
    // Builds a handler that appends one line per request, function name then JSON arguments, and
    // answers with a fixed reply. Append mode keeps earlier lines, so line order is call order;
    // path and reply are captured by copy because the handler outlives this call.
    auto recorder = [journal](std::string reply) {
        return [journal, reply](const Orvane::Wrapd::Request& r) {
            std::ofstream(journal, std::ios::app) << r.function << " " << json(r.call_args()).dump() << "\n";
            return Orvane::Wrapd::Reply::values({reply});
        };
    };
    Orvane::Wrapd::register_handler({"Orvane", "invite", "CREATE_INVITE", "call"}, recorder("tok123"));
    Orvane::Wrapd::register_handler({"Orvane", "invite", "SEND_INVITE_NOTICE", "call"}, recorder("sent"));
    orvane_test::WrapdFixture wrapd;
    wrapd.start();

    json attrs = new_alice(services(false, false, false));
    attrs.erase("password");
    attrs["send_invite"] = 1;
    // With invite_sub=0 the same attributes are refused; the later success therefore hangs on this
    // setting alone.
    fx.write("/var/orvane/orvane.config", "invite_sub=0\n");
    EXPECT_TRUE(as_bob([&] {
        try {
            UM::create_user(attrs);
            CHILD_CHECK(!"no exception");
        } catch (const Orvane::Exception::Generic&) {
        }
        return true;
    }));
    fx.write("/var/orvane/orvane.config", "invite_sub=1\n");
    EXPECT_TRUE(as_bob([&] {
        // The clock is read on both sides of the call because creation may cross a second. If it
        // runs from 1000 to 1001, the expiry may be 1000 or 1001 plus MAX_SESSION_AGE.
        const auto before = std::time(nullptr);
        auto created = UM::create_user(attrs);
        const auto after = std::time(nullptr);
        auto row = Storage::lookup_user({{"guid", created->guid()}});
        CHILD_CHECK(row && row->get("has_invite") == 1);
        const auto expires = row->get("invite_expiration").get<long long>();
        CHILD_CHECK(expires >= before + UM::MAX_SESSION_AGE() && expires <= after + UM::MAX_SESSION_AGE());
        CHILD_CHECK(!row->get("password_hash").get<std::string>().empty());  // a random password was made
        return true;
    }));
    std::ifstream in(journal);
    std::string create, notice;
    // The first line must be the token request. A lone CREATE_INVITE left by the refused attempt
    // would push itself into the second line and fail the notice check.
    std::getline(in, create);
    std::getline(in, notice);
    EXPECT_EQ(create, R"(CREATE_INVITE ["alice@example.com"])");
    const json sent = json::parse(notice.substr(notice.find(' ') + 1))[0];
    EXPECT_EQ(notice.substr(0, notice.find(' ')), "SEND_INVITE_NOTICE");
    // The token returned by CREATE_INVITE comes back as the cookie, which is possible only if that
    // call ran first.
    EXPECT_EQ(sent["cookie"], "tok123");
    EXPECT_EQ(sent["to"], "alice@example.com");
    EXPECT_EQ(sent["user"], "alice@example.com");
    EXPECT_EQ(sent["domain"], "example.com");
}

#include <gtest/gtest.h>

#include "Orvane/Config/Auth.hpp"
#include "Orvane/Config/TouchFileBase.hpp"
#include "Orvane/Exception.hpp"
#include "tests/support/AccountsFixture.hpp"

namespace A = Orvane::Config::Auth;
using orvane_test::AccountsFixture;

namespace {

std::string pam_file(const char* name = A::DEFAULT_PAM_FILE) { return std::string(A::PAM_DIR) + "/" + name; }

class Marker : public Orvane::Config::TouchFileBase {
protected:
    std::string _TOUCH_FILE(const Args& args) const override {
        return "/var/orvane/markers/" + (args.empty() ? std::string("plain") : args[0]);
    }
};

class NoMarker : public Orvane::Config::TouchFileBase {};

}  // namespace

TEST(Auth, AlgorithmFromThePamFile) {
    AccountsFixture fx;
    struct Case {
        const char* text;
        const char* algorithm;
    };
    const Case cases[] = {
        {"password\trequisite\tpam_pwquality.so retry=3\n"
         "password [success=1 default=ignore] pam_unix.so obscure use_authtok try_first_pass yescrypt\n",
         "sha512"},
        {"password\tsufficient\tpam_unix.so sha256 shadow nullok\r\n", "sha256"},
        {"  password required /lib/security/pam_unix.so md5\n", "md5"},
        {"#password required pam_unix.so md5\npassword required pam_unix.so sha256\n", "sha256"},
        {"password required pam_unix.so blowfish\npassword required pam_unix.so md5\n", "sha512"},
        {"password required pam_unix.so sha512\n", "sha512"},
        {"auth required pam_unix.so md5\npassword required pam_unix.so # md5\n", "sha512"},
        {"passwords required pam_unix.so md5\n", "sha512"},
    };
    A::set_pam_file_source([] { return std::string(A::DEFAULT_PAM_FILE); });
    for (const auto& c : cases) {
        A::cached_passwd_algorithm.reset();
        fx.write(pam_file(), c.text);
        EXPECT_EQ(A::fetch_system_passwd_algorithm(), c.algorithm) << c.text;
    }

    // A found name is kept; the default is not.
    A::cached_passwd_algorithm.reset();
    fx.write(pam_file(), "password required pam_unix.so md5\n");
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "md5");
    fx.write(pam_file(), "password required pam_unix.so sha256\n");
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "md5");
    A::cached_passwd_algorithm.reset();
    fx.write(pam_file(), "auth required pam_deny.so\n");
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "sha512");
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "sha512");
    EXPECT_FALSE(A::cached_passwd_algorithm.has_value());
    fx.write(pam_file(), "password required pam_unix.so sha256\n");
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "sha256");

    // The file the operating system names; a name that is no file name is ignored.
    A::cached_passwd_algorithm.reset();
    fx.write(pam_file("system-auth"), "password sufficient pam_unix.so md5 shadow\n");
    A::set_pam_file_source([] { return std::string("system-auth"); });
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "md5");
    A::cached_passwd_algorithm.reset();
    A::set_pam_file_source([] { return std::string("../system-auth"); });
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "sha256");
    // Without a source the operating-system identity names the file; no
    // readable file gives the default.
    A::cached_passwd_algorithm.reset();
    A::set_pam_file_source(nullptr);
    ::unlink(fx.path(pam_file()).c_str());
    ::unlink(fx.path(pam_file("system-auth")).c_str());
    EXPECT_EQ(A::fetch_system_passwd_algorithm(), "sha512");
    EXPECT_FALSE(A::cached_passwd_algorithm.has_value());
}

TEST(TouchFile, MarkerTurnsTheSettingOnAndOff) {
    AccountsFixture fx;
    fx.mkdir("/var/orvane/markers");
    const Marker m;
    EXPECT_FALSE(m.is_on());
    EXPECT_TRUE(m.set_on());
    EXPECT_FALSE(m.set_on());
    EXPECT_TRUE(m.is_on());
    EXPECT_FALSE(m.is_on({"other"}));
    EXPECT_TRUE(m.set_off());
    EXPECT_FALSE(m.set_off());
    EXPECT_FALSE(m.is_on());

    fx.mkdir("/var/orvane/markers/dir");
    try {
        m.is_on({"dir"});
        ADD_FAILURE() << "a directory is no marker";
    } catch (const Orvane::Exception::Generic& e) {
        EXPECT_NE(std::string(e.what()).find("/var/orvane/markers/dir"), std::string::npos);
    }
    EXPECT_THROW(m.set_on({"missing-dir/x"}), Orvane::Exception::IO::FileCreateError);
    EXPECT_THROW(NoMarker().is_on(), Orvane::Exception::AbstractMethod);
}

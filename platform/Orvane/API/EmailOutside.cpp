// Stand-ins of the panel components around the mail API, registered as
// Orvane::API::Email::Outside. Each keeps its state in small files (under
// the account's home or the installation root) and never stores a password.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Sys/Hostname.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"
#include "platform/Orvane/Email/Filter/Trace.hpp"
#include "platform/Orvane/Email/Mailbox.hpp"
#include "platform/Orvane/Email/Aliases.hpp"
#include "platform/Orvane/Email/Forwarders.hpp"
#include "platform/Orvane/Security/Authn/Webmail/Password.hpp"

namespace {

using json = nlohmann::json;
namespace Outside = Orvane::API::Email::Outside;

// Under the account's home.
constexpr const char* MAIL_DIR = "/mail";
// Lies inside the mailbox directory and holds one folder name per line.
constexpr const char* SUBSCRIPTIONS_FILE = "subscriptions";
constexpr const char* DAV_DIR = "/.caldav";
constexpr const char* AUTHN_LINKS_FILE = "/.orvane/authn_links.json";
constexpr const char* FORCE_PASSWORD_DIR = "/.orvane/force_password";
constexpr const char* AUTOCREATE_DISABLED_DIR = "/.orvane/mailbox_autocreate_disabled";
// Under the installation root.
constexpr const char* DOMAIN_TLS_DIR = "/var/orvane/ssl/domain_tls";
// One domain per line, compared as a whole line.
constexpr const char* TEMPORARY_DOMAINS_FILE = "/var/orvane/temporary_domains";
// Only the file's presence matters; its content is not read.
constexpr const char* NO_PLAINTEXT_AUTH_FILE = "/var/orvane/mail_no_plaintext_auth";
// The setting that lists the server's disabled roles.
constexpr const char* DISABLED_ROLES_SETTING = "disabled_roles";
// Must match a whole entry of the comma-separated role list.
constexpr const char* FILESTORAGE_ROLE = "FileStorage";
constexpr const char* MAILDIR_FORMAT = "maildir";

// A name that may stand as one path component.
const std::string& node(const std::string& name) {
    // Gives back the caller's own string by reference, so a temporary passed in lives only to the
    // end of that expression. Use the result at once and do not bind it to a reference.
    Orvane::Validate::FilesystemNodeName::validate_or_die(name);
    return name;
}

// A home directory (a production path) where it lies under the root.
std::string under(const std::string& homedir) { return Orvane::Paths::resolve(homedir); }

// Any failure of access() reads as absent, including a dangling link or a parent directory that
// cannot be searched.
bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string mailbox_dir(const std::string& homedir, const std::string& address) {
    auto at = address.find('@');
    if (at == std::string::npos) return under(homedir) + MAIL_DIR;
    return under(homedir) + MAIL_DIR + "/" + node(address.substr(at + 1)) + "/" + node(address.substr(0, at));
}

// The file's existence is the flag. Returns true only when the state changed, so switching on what
// is already on touches nothing and gives false.
bool set_flag_file(const std::string& dir, const std::string& name, bool on) {
    const std::string path = dir + "/" + node(name);
    if (exists(path) == on) return false;
    if (on) {
        // The directory is made only when a flag is switched on; switching one off never creates
        // it.
        Orvane::Mkdir::ensure_directory_existence_and_mode(dir, 0700);
        // Opening the stream for writing creates the empty file.
        std::ofstream(path).flush();
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // A file that vanished between the check and the unlink is tolerated through ENOENT, since
        // the wanted state is reached; other errors are thrown.
        throw Orvane::Exception::IO::UnlinkError({{"path", path}, {"error", errno}});
    }
    return true;
}

// Fills the table of functions through which the mail API reaches these components. The lambdas
// capture nothing and read their files anew on each call, so edits to those files take effect
// without a restart. Homes come in as production paths and pass through under() before the disk is
// touched.
Outside::Interface make() {
    Outside::Interface i;
    i.webmail_set_suspended = Orvane::Security::Authn::Webmail::Password::set_suspended;
    i.webmail_unset_suspended = Orvane::Security::Authn::Webmail::Password::unset_suspended;
    i.open_aliases = [](const std::string& domain, bool for_writing) -> std::unique_ptr<Outside::AliasStore> {
        return Orvane::Email::Aliases::open(domain, for_writing);
    };
    i.aliases_domain_has_entry = Orvane::Email::Aliases::domain_has_entry;
    i.count_forwarders = Orvane::Email::Forwarders::count;
    // Each user is reported as maildir, whatever the name. The next function answers with
    // directories for that format alone and with an empty list for others.
    i.get_mailbox_format_for_user = [](const std::string&) { return std::string(MAILDIR_FORMAT); };
    i.get_relative_dirs_to_create = [](const std::string& format) {
        if (format == MAILDIR_FORMAT) return std::vector<std::string>{"cur", "new", "tmp"};
        return std::vector<std::string>{};
    };
    // Octal, and the same mode that create_and_subscribe_mailbox uses below; change both together.
    i.maildir_perms = 0751;
    i.create_and_subscribe_mailbox = [](const std::string& homedir, const std::string& address,
                                        const std::string& folder) {
        const std::string box = mailbox_dir(homedir, address);
        // A folder "Sent" becomes box/.Sent with cur, new and tmp inside, the leading dot being
        // the Maildir++ form of a subfolder.
        for (const char* sub : {"cur", "new", "tmp"})
            Orvane::Mkdir::ensure_directory_existence_and_mode(box + "/." + node(folder) + "/" + sub, 0751);
        std::ifstream in(box + "/" + SUBSCRIPTIONS_FILE);
        // Looking for the name first keeps repeated calls from listing a folder twice. If the file
        // does not exist, the loop ends at once and the append below creates it.
        for (std::string line; std::getline(in, line);)
            if (line == folder) return;
        std::ofstream(box + "/" + SUBSCRIPTIONS_FILE, std::ios::app) << folder << "\n";
    };
    i.dav_dir = [](const std::string& homedir, const std::string& address) {
        // Returns the production path, not resolved under the root, unlike create_dav_defaults,
        // which resolves it because it writes there.
        return homedir + DAV_DIR + "/" + node(address);
    };
    i.create_dav_defaults = [](const std::string& homedir, const std::string& address) {
        const std::string dir = under(homedir) + DAV_DIR + "/" + node(address);
        Orvane::Mkdir::ensure_directory_existence_and_mode(dir + "/calendar", 0700);
        Orvane::Mkdir::ensure_directory_existence_and_mode(dir + "/addressbook", 0700);
    };
    i.clean_dav_user = [](const std::string& homedir, const std::string& local_part, const std::string& domain) {
        const std::string dir = under(homedir) + DAV_DIR + "/" + node(local_part + "@" + domain);
        // rmdir removes only empty directories, so stored calendars or contacts stay, and so does
        // their parent. The parent comes last because it has to be empty by then.
        for (const char* sub : {"/calendar", "/addressbook", ""}) ::rmdir((dir + sub).c_str());
    };
    i.get_authn_links_for_user = [](const std::string& homedir, const std::string& address) -> json {
        auto text = Orvane::AcctUtils::Files::read_file(under(homedir) + AUTHN_LINKS_FILE);
        if (!text) return json::object();
        // With exceptions switched off, broken JSON yields a discarded value, which fails the
        // is_object() test below. A missing file, bad text or unknown address therefore all give
        // an empty object.
        json all = json::parse(*text, nullptr, false);
        if (!all.is_object() || !all.contains(address) || !all[address].is_object()) return json::object();
        return all[address];
    };
    i.has_tls = [](const std::string& domain) {
        return exists(Orvane::Paths::resolve(std::string(DOMAIN_TLS_DIR) + "/" + node(domain) + "/combined"));
    };
    i.get_domain_type = [](const std::string& user, const std::string& domain) {
        auto main = Orvane::AcctUtils::Files::lookup_key(
            Orvane::Paths::resolve(Orvane::AcctUtils::Files::TRUEUSERDOMAINS_FILE), domain);
        // A domain that is not listed, or is listed for another user, is reported as "addon" as
        // well.
        return std::string(main && *main == user ? "main" : "addon");
    };
    i.domain_is_temporary_subdomain = [](const std::string& domain) {
        // A missing file reads as empty, so no domain counts as temporary.
        std::ifstream in(Orvane::Paths::resolve(TEMPORARY_DOMAINS_FILE));
        for (std::string line; std::getline(in, line);)
            if (line == domain) return true;
        return false;
    };
    i.unforce_password_change = [](const std::string&, const std::string& address, const std::string& homedir) {
        // Clearing a flag that is not set does nothing, and whether anything changed is not passed
        // on.
        set_flag_file(under(homedir) + FORCE_PASSWORD_DIR, address, false);
    };
    i.client_settings = [](const std::string& account) -> json {
        // Inbox and outgoing mail share this one host, with "localhost" standing in when the name
        // cannot be read.
        const std::string host = Orvane::Sys::Hostname::gethostname().value_or("localhost");
        return {{"account", account},     {"inbox_host", host}, {"inbox_port", 993},
                {"inbox_service", "imap"}, {"smtp_host", host},  {"smtp_port", 465},
                {"inbox_username", account}};
    };
    // Plaintext login is allowed by default; creating the file turns it off.
    i.has_plaintext_authentication = [] { return !exists(Orvane::Paths::resolve(NO_PLAINTEXT_AUTH_FILE)); };
    i.mail_subdomain_exists = [](const std::string& domain) {
        // Only the entry's presence counts; the user it names is not compared with anyone.
        return Orvane::AcctUtils::Files::lookup_key(
                   Orvane::Paths::resolve(Orvane::AcctUtils::Files::USERDOMAINS_FILE), "mail." + domain)
            .has_value();
    };
    i.autocreate_disabled = [](const std::string& homedir, const std::string& account) {
        return exists(under(homedir) + AUTOCREATE_DISABLED_DIR + "/" + node(account));
    };
    i.set_autocreate_disabled = [](const std::string& homedir, const std::string& account, bool disabled) {
        // Creates or removes the file that autocreate_disabled looks for, and tells whether the
        // setting changed.
        return set_flag_file(under(homedir) + AUTOCREATE_DISABLED_DIR, account, disabled);
    };
    i.filestorage_role_enabled = [] {
        const auto& conf = Orvane::Config::LoadOvConf::loadovconf_not_copy();
        // Without the setting nothing is disabled, so the role counts as enabled.
        if (!conf.is_object() || !conf.contains(DISABLED_ROLES_SETTING)) return true;
        // The added commas make each entry match as a whole: "Mail,FileStorage" becomes
        // ",Mail,FileStorage," and is found, while "FileStorage2" is not. A space after a comma
        // would prevent the match.
        const std::string list = "," + Orvane::Value::to_text(conf[DISABLED_ROLES_SETTING]) + ",";
        return list.find(std::string(",") + FILESTORAGE_ROLE + ",") == std::string::npos;
    };
    i.looks_like_mdbox = Orvane::Email::Mailbox::looks_like_mdbox;
    i.tracefilter = Orvane::Email::Filter::Trace::tracefilter;
    return i;
}

// The variable exists so that its initializer runs add() at start-up. The order against other
// files' globals is not fixed, so make() should do no more than store functions and constants.
const bool registered = Orvane::Registry::add({Outside::MODULE, {}, {}, make()});

}  // namespace

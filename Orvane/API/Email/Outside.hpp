// Orvane::API::Email::Outside: the panel components around the mail API
// that this program does not contain (their stand-ins live in platform/ and
// register this interface under MODULE).
//
// The mail API reaches each of them only through get(), so a test can put a
// Registry::Override in place to observe a call or make it fail. The
// registered provider sets every member.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::API::Email::Outside {

using json = nlohmann::json;

inline constexpr const char* MODULE = "Orvane::API::Email::Outside";

// The destinations of the addresses of one domain (one lsearch file).
// A store opened for writing holds the domain's lock until save() or
// close(); a store opened for reading takes no lock.
class AliasStore {
public:
    virtual ~AliasStore() = default;
    virtual const std::string& domain() const = 0;
    // The addresses that have destinations, sorted.
    virtual std::vector<std::string> get_aliases() const = 0;
    // The destinations of `address`, in file order (empty when none).
    virtual std::vector<std::string> get_destinations(const std::string& address) const = 0;
    // Adds a destination (once). Throws Exception::InvalidParameter for CR,
    // LF or NUL in either text.
    virtual void add(const std::string& address, const std::string& destination) = 0;
    // True when the destination was there and is removed.
    virtual bool remove(const std::string& address, const std::string& destination) = 0;
    // Drops every destination of the address.
    virtual void remove_alias(const std::string& address) = 0;
    virtual std::optional<std::string> get_default_destination() const = 0;
    virtual void set_default_destination(const std::string& destination) = 0;
    // Writes the file and releases the lock. Throws on a failed write (the
    // file is then unchanged) or when the store was opened for reading.
    virtual void save() = 0;
    // Releases the lock without writing.
    virtual void close() = 0;
};

struct Interface {
    // Webmail password suspension: edit a hash (or the shadow line's text
    // after the local part) in place; true when it changed.
    std::function<bool(std::string& text)> webmail_set_suspended;
    std::function<bool(std::string& text)> webmail_unset_suspended;

    // The domain's alias store; `for_writing` takes its lock.
    std::function<std::unique_ptr<AliasStore>(const std::string& domain, bool for_writing)> open_aliases;
    std::function<bool(const std::string& domain)> aliases_domain_has_entry;
    // The number of forwarders of the current account (what list_forwarders
    // shows over all its domains).
    std::function<long()> count_forwarders;

    // The mailbox format of an account ("maildir" unless the account data
    // says otherwise), the directories it needs below the mailbox, and their
    // mode.
    std::function<std::string(const std::string& address)> get_mailbox_format_for_user;
    std::function<std::vector<std::string>(const std::string& format)> get_relative_dirs_to_create;
    mode_t maildir_perms = 0751;

    // Creates a folder of the account and subscribes it. Throws on failure.
    std::function<void(const std::string& homedir, const std::string& address, const std::string& folder)>
        create_and_subscribe_mailbox;
    // The account's default calendar and address book. Throws on failure.
    std::function<void(const std::string& homedir, const std::string& address)> create_dav_defaults;
    // Removes the account's calendar and contacts data.
    std::function<void(const std::string& homedir, const std::string& local_part, const std::string& domain)>
        clean_dav_user;
    // The directory that holds the account's calendar and contacts data.
    std::function<std::string(const std::string& homedir, const std::string& address)> dav_dir;
    // The links of an address to outside login providers (a map; empty when
    // none).
    std::function<json(const std::string& homedir, const std::string& address)> get_authn_links_for_user;

    std::function<bool(const std::string& domain)> has_tls;
    std::function<std::string(const std::string& user, const std::string& domain)> get_domain_type;
    std::function<bool(const std::string& domain)> domain_is_temporary_subdomain;
    // Clears a pending forced password change of an address.
    std::function<void(const std::string& user, const std::string& address, const std::string& homedir)>
        unforce_password_change;

    std::function<json(const std::string& account)> client_settings;
    std::function<bool()> has_plaintext_authentication;
    std::function<bool(const std::string& domain)> mail_subdomain_exists;

    // The "mailboxes are not created automatically" flag of an account.
    std::function<bool(const std::string& homedir, const std::string& account)> autocreate_disabled;
    // Setters: true when the flag changed.
    std::function<bool(const std::string& homedir, const std::string& account, bool disabled)> set_autocreate_disabled;

    // Whether the server's file-storage role is enabled.
    std::function<bool()> filestorage_role_enabled;

    // Whether a mail directory (a path on disk) uses the mdbox layout
    // (Orvane::Email::Mailbox::looks_like_mdbox).
    std::function<bool(const std::string& dir)> looks_like_mdbox;
    // (status, text) of a message traced through a filter file
    // (Orvane::Email::Filter::Trace::tracefilter).
    std::function<std::pair<bool, std::string>(const std::string& filter_file, const std::string& message)> tracefilter;
};

// The registered interface. Throws Exception::ModuleLoadError when none is
// registered.
const Interface& get();

}  // namespace Orvane::API::Email::Outside

// Orvane::Email::PrivsStore: what the library needs from the installation's
// mail privileges component (which mail accounts administer which mailing
// lists of a domain).
//
// The component registers under MODULE and provides Interface: a writer
// (Orvane::Email::Privs) holds the domain's lock from its opening until save
// or abort; a reader (Orvane::Email::PrivsReader) never locks and cannot
// save. List names are on-disk names (Mailman::NameUtils).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Orvane::Email {

class PrivsStore {
public:
    virtual ~PrivsStore() = default;
    virtual bool has_delegated_mailman_lists(const std::string& address) const = 0;
    virtual std::vector<std::string> get_mailman_list_delegates(const std::string& list) const = 0;
    virtual bool delegate_has_access_to_mailman_list(const std::string& address, const std::string& list) const = 0;
    virtual void add_mailman_delegates(const std::string& list, const std::vector<std::string>& addresses) = 0;
    virtual void remove_mailman_delegates(const std::string& list, const std::vector<std::string>& addresses) = 0;
    virtual void remove_mailman_list(const std::string& list) = 0;
    virtual void remove_mailman_delegate_from_all_lists(const std::string& address) = 0;
    // Writes the data and gives the lock up: (true, "") or (false, error).
    // A reader answers (false, error).
    virtual std::pair<bool, std::string> save() = 0;
    // Gives the lock up without writing. Never throws.
    virtual void abort() noexcept = 0;

    static constexpr std::string_view MODULE = "Orvane::Email::Privs";
    struct Interface;
    // The writer and the reader of the registered component; throw as the
    // component, and Exception::ModuleLoadError when none is registered.
    static std::unique_ptr<PrivsStore> open_writer(const std::string& domain);
    static std::unique_ptr<PrivsStore> open_reader(const std::string& domain);
};

struct PrivsStore::Interface {
    // Open the privileges of a domain of the current account (Email::Hooks::user,
    // Email::Hooks::homedir). Throw when the domain is not a valid domain name or
    // the data cannot be read (or, for the writer, locked).
    std::function<std::unique_ptr<PrivsStore>(const std::string& domain)> open_writer;
    std::function<std::unique_ptr<PrivsStore>(const std::string& domain)> open_reader;
};

}  // namespace Orvane::Email

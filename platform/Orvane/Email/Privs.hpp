// Orvane::Email::Privs and PrivsReader (stand-ins): which mail accounts
// administer which mailing lists of a domain.
//
// One JSON file per domain, HOME/etc/DOMAIN/PRIVS_FILE (0640), holding
// {"mailman": {"<list>": ["delegate@domain", ...]}}. The writer takes the
// file's lock when it is made and holds it until save() or abort() (or its
// destruction); the reader reads without a lock and cannot save.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Email/PrivsStore.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/SafeFileLock.hpp"

namespace Orvane::Email {

inline constexpr std::string_view PRIVS_FILE = "email_privs.json";

class PrivsReader : public PrivsStore {
public:
    // Reads the privileges of `domain` of the current account (a missing
    // file: none). Throws Exception::InvalidParameter for a domain that is
    // not a valid domain name, Exception::Generic without a home directory,
    // and IO exceptions when the file cannot be read or parsed.
    explicit PrivsReader(const std::string& domain);

    bool has_delegated_mailman_lists(const std::string& address) const override;
    std::vector<std::string> get_mailman_list_delegates(const std::string& list) const override;
    bool delegate_has_access_to_mailman_list(const std::string& address, const std::string& list) const override;
    void add_mailman_delegates(const std::string& list, const std::vector<std::string>& addresses) override;
    void remove_mailman_delegates(const std::string& list, const std::vector<std::string>& addresses) override;
    void remove_mailman_list(const std::string& list) override;
    void remove_mailman_delegate_from_all_lists(const std::string& address) override;
    std::pair<bool, std::string> save() override;
    void abort() noexcept override {}

    // The file's location (resolved under the installation root).
    static std::string path_for(const std::string& domain);

protected:
    struct Locked {};
    PrivsReader(const std::string& domain, Locked);
    nlohmann::json data_ = nlohmann::json::object();
    std::string path_;
};

class Privs : public PrivsReader {
public:
    // Takes the file's lock (creating it, 0640) and reads it. Throws as the
    // reader, and Exception::Generic when the lock cannot be taken.
    explicit Privs(const std::string& domain);
    ~Privs() override;

    // Replaces the file (0640) with the data and gives the lock up.
    std::pair<bool, std::string> save() override;
    void abort() noexcept override;

private:
    FileUtils::Fd fh_;
    std::optional<SafeFileLock> lock_;
};

}  // namespace Orvane::Email

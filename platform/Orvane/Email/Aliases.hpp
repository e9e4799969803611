// Orvane::Email::Aliases (stand-in): a domain's forwarders, one file per
// domain in AcctUtils::Files::VALIASES_DIR, as Exim's lsearch reads it:
//
//   address: dest, "dest, with comma", dest
//   *: default destination
//
// A comma inside double quotes or after a backslash does not split. A store
// opened for writing holds the file's lock until save() or close(); a reader
// takes no lock. save() replaces the whole file durably under the lock,
// keeping the file's mode and owner (a new file: mode 0640, the domain's
// owner). Destructors close without saving.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/Transaction/File/Raw.hpp"

namespace Orvane::Email {

class Aliases : public API::Email::Outside::AliasStore {
public:
    static constexpr std::string_view CATCH_ALL = "*";
    static constexpr mode_t FILE_MODE = 0640;

    // Opens the domain's store. Throws Exception::InvalidParameter for a
    // domain that is not a valid name, and the transaction's exceptions.
    static std::unique_ptr<Aliases> open(const std::string& domain, bool for_writing);
    // The file of a domain (resolved under the installation root).
    static std::string path_for(const std::string& domain);
    // True when the domain's file exists.
    static bool domain_has_entry(const std::string& domain);

    // The destinations of one line's right-hand side, unquoted splitting.
    static std::vector<std::string> split_destinations(std::string_view text);

    const std::string& domain() const override { return domain_; }
    std::vector<std::string> get_aliases() const override;
    std::vector<std::string> get_destinations(const std::string& address) const override;
    void add(const std::string& address, const std::string& destination) override;
    bool remove(const std::string& address, const std::string& destination) override;
    void remove_alias(const std::string& address) override;
    std::optional<std::string> get_default_destination() const override;
    void set_default_destination(const std::string& destination) override;
    void save() override;
    void close() override;

private:
    Aliases() = default;
    void parse(std::string_view text);
    std::string render() const;

    std::string domain_;
    std::unique_ptr<Transaction::File::Raw> txn_;
    std::vector<std::string> order_;  // addresses in file order
    std::map<std::string, std::vector<std::string>> dests_;
};

}  // namespace Orvane::Email

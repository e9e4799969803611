// Orvane::ContactInfo::Challenge::Hooks: the two stores the contact-address
// challenge reads, each one replaceable function.
//
// - lookup_user: the sub-account record of username@domain, as
//   Orvane::UserManager::Storage::lookup_user finds it (the default).
//   Called inside a child that runs as the domain's owner.
// - fetch_addresses: the contact-address records of a user, as
//   Orvane::CustInfo::Impl::fetch_addresses gives them ({"name", "value"
//   HTML-encoded, ...}). Called inside a child that runs as the owning
//   account, after Orvane::initcp. Default: that fetch.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane::ContactInfo::Challenge::Hooks {

// What the challenge needs of a sub-account record.
struct SubAccountRecord {
    std::string alternate_email;  // raw, as stored ("" when none)
};

// The arguments of a contact-information fetch.
struct FetchOptions {
    std::string appname;
    std::string ovuser;     // the owning account
    std::string ovhomedir;  // its home directory
    std::string username;   // the full name (the account, or name@domain)
    bool no_default = true;
};

struct Hooks {
    std::function<std::optional<SubAccountRecord>(const std::string& username, const std::string& domain)>
        lookup_user;
    std::function<std::vector<nlohmann::json>(const FetchOptions& options)> fetch_addresses;
};

// The hooks in force. Never throws.
const Hooks& get();
// Replaces the members of `h` that are set; returns the hooks in force.
const Hooks& set(const Hooks& h);
// Back to the defaults.
void reset();
// The defaults, for callers that wrap one of them.
Hooks defaults();

}  // namespace Orvane::ContactInfo::Challenge::Hooks

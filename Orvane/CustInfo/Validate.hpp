// Orvane::CustInfo::Validate: whether the caller may read or write the
// contact information of a user, and whether a save may run at all.
//
// Each check returns nothing and throws on failure. "The current account" is
// the package root's panel account (CustInfo::Hooks); the team of a team
// user is the one of TEAM_OWNER (else the current account).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Orvane::CustInfo::Validate {

// A name with an at-sign that is no mail user must be a team user; an
// account user must be the account; a mail user a sub-account or mail
// account. Throws as the checks below.
void validate_account_or_die(std::string_view username, bool is_virtual, std::string_view account);

// The account (default: the current account) must be `username`. Throws
// CustInfo::InvalidUser.
void validate_orvane_account_or_die(std::string_view username, std::optional<std::string_view> account = std::nullopt);

// `username` (default: the authenticated user) split at its first at-sign
// must name a sub-account (CustInfo::Hooks::lookup_user) or a mail account
// (Email::Exists::pop_exists). Throws CustInfo::InvalidUser, and what the
// lookups throw.
void validate_subaccount_or_email_account_or_die(std::optional<std::string_view> username = std::nullopt);

// The team configuration must know the team user (the part of `username`
// before its at-sign). Throws Team::Config::NotFound and what the team
// configuration throws.
void validate_team_account_or_die(std::string_view username);

// Every key of the map must be a contact field. Throws
// Exception::InvalidParameter giving the number and the list of the others.
void validate_fields_or_die(const nlohmann::json& named_values);

// Throws CustInfo::DemoMode when the current account's data has DEMO set.
void validate_not_demo_mode_or_die();

// Throws Exception::Generic when the effective user is the superuser.
void validate_not_root_or_die();

}  // namespace Orvane::CustInfo::Validate

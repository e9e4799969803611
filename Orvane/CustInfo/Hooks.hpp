// Orvane::CustInfo::Hooks: what the contact-information code takes from
// packages that fill it in.
//
//   lookup_user   the sub-account store: whether the account has the
//                 sub-account (username, domain). Default:
//                 Orvane::UserManager::Storage::lookup_user, which runs with
//                 the owner's rights (as the superuser it throws).
//   hasfeature    the main program's feature test, asked before the panel
//                 package root's; the page program sets it when it has one.
//   current_user, authuser, homedir, is_demo, root_hasfeature
//                 the per-account globals of the panel package root (the
//                 account, who logged in, its home directory as a
//                 production path, whether its data has DEMO set, and the
//                 root's feature test). The defaults read them from the
//                 package root (Orvane::current_username, authuser,
//                 homedir, OVDATA, hasfeature), with the effective user's
//                 home and account data file when initcp has not run.
//
// Tests swap single members and call reset() afterwards.
#pragma once

#include <functional>
#include <string>

namespace Orvane::CustInfo::Hooks {

struct Hooks {
    std::function<bool(const std::string& username, const std::string& domain)> lookup_user;
    std::function<int(const std::string& feature)> hasfeature;
    std::function<std::string()> current_user;
    std::function<std::string()> authuser;
    std::function<std::string()> homedir;
    std::function<bool()> is_demo;
    std::function<int(const std::string& feature)> root_hasfeature;
};

// The hooks in force. Never throws.
const Hooks& get();
// Replaces the members of `h` that are set; returns the hooks in force.
const Hooks& set(const Hooks& h);
// Back to the defaults.
void reset();

}  // namespace Orvane::CustInfo::Hooks

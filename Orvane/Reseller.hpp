// Orvane::Reseller: which accounts are resellers and which privileges they
// hold, from the resellers file ("name:priv1,priv2" lines; "all" grants
// every privilege).
//
// Single questions read only the reseller's own line; the whole file is read
// only when the whole list is asked for. A line with a name and no
// privileges makes no reseller, on either road. Answers are kept for the
// process.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Reseller {

using Privileges = std::set<std::string>;

// 1 for a reseller (and for no name, an empty name and the panel's two
// system accounts), else 0. Never throws.
int isreseller(std::string_view account);
// 1 when the reseller holds the privilege (or "all"); root holds them all.
int hasresellerpriv(std::string_view reseller, std::string_view privilege);
// The reseller's privileges (empty when unknown).
Privileges get_one_reseller_privs(std::string_view reseller);
// Every reseller and its privileges (empty when the file is missing).
const std::map<std::string, Privileges>& getresellersaclhash();
// The reseller names, sorted.
std::vector<std::string> getresellerslist();

// Forgets everything read.
void _clear_cache();

}  // namespace Orvane::Reseller

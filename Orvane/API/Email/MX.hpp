// Orvane::API::Email MX entries: the mail exchangers of the account's
// domains, each domain's mail routing mode and manual MX redirects.
//
// Every change is made by the privileged MX helper (module MX_HELPER): these
// functions check their arguments, call it and shape its answer. Listings
// and changes go through the older helper interface (Orvane::AdminBin), the
// manual redirects through Orvane::AdminBin::Call.
//
// Before any helper call, a change refuses a domain that is not the
// account's, an exchanger (or old exchanger) that is no host name (a final
// dot is allowed; an IPv4 address is refused by name) and a priority outside
// 0..65535. A missing or empty required argument throws
// Exception::MissingParameter / Exception::Empty (the dispatcher reports
// it); every other refusal is an error in the result.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"
#include "Orvane/Result.hpp"

namespace Orvane::API::Email {

// The privileged helper and its operations. Listing and change operations
// take the older interface's fetch; the change operations get one map of
// their arguments.
inline constexpr const char* MX_HELPER = "mx";
namespace MXOps {
inline constexpr const char* LIST = "LISTMX";        // a domain: {domain: listing}
inline constexpr const char* LIST_ALL = "LISTMXS";   // the main domain: {domain: listing} of every domain
inline constexpr const char* ADD = "ADDMX";          // domain, exchanger, priority, alwaysaccept
inline constexpr const char* CHANGE = "CHANGEMX";    // the same, oldexchanger, oldpriority
inline constexpr const char* DELETE = "DELMX";       // domain, exchanger, priority
inline constexpr const char* SET_MODE = "SETMXCHECK";  // domain, mode: data with "mxcheck"
// Call operations (Orvane::AdminBin::Call, the panel's namespace).
inline constexpr const char* SET_REDIRECTS = "SET_MANUAL_MX_REDIRECTS";      // {domain: redirect}
inline constexpr const char* UNSET_REDIRECTS = "UNSET_MANUAL_MX_REDIRECTS";  // [domain, ...]
}  // namespace MXOps

// The record type of an MX entry in a listing.
inline constexpr std::string_view MX_TYPE = "MX";
// The status text of each list_mxs record.
inline constexpr std::string_view MX_LIST_STATUSMSG = "The mail exchangers are listed.";
// The row words of list_mxs entries, alternating from the first (odd) one.
inline constexpr std::string_view MX_ROW_ODD = "odd";
inline constexpr std::string_view MX_ROW_EVEN = "even";
// The account setting that keeps a domain's routing mode: prefix + domain.
inline constexpr std::string_view MXCHECK_SETTING_PREFIX = "MXCHECK-";
inline constexpr int MAX_MX_PRIORITY = 65535;

// The routing modes a domain may be set to: decide from the MX entries,
// accept locally, act as a backup exchanger, relay to the remote exchanger;
// and the older forms: "1" (always accept: local), "0" (auto) and "backup"
// (secondary).
inline constexpr std::array<std::string_view, 7> MX_ROUTING_MODES = {"auto", "local", "secondary", "remote",
                                                                     "1",    "0",     "backup"};
// The mode the older forms stand for ("auto", "local", "secondary" or
// "remote"); nothing for a text that is no mode.
std::optional<std::string> canonical_routing_mode(std::string_view mode);

// The outside component Orvane::Email::MX, as this package needs it
// (registered under MXCHECK_MODULE; its stand-in lives in platform/):
// - get_mxcheck_configuration: the domain's current routing mode (one of
//   MX_ROUTING_MODES) for the panel user and its account settings.
inline constexpr const char* MXCHECK_MODULE = "Orvane::Email::MX";
struct MXCheckInterface {
    std::function<std::string(const std::string& domain, const std::string& user, const nlohmann::json& ovdata)>
        get_mxcheck_configuration;
};

// True when `name` may stand as an exchanger: a host name by the domain
// rule, one final dot allowed, and no IPv4 address.
bool is_valid_exchanger(std::string_view name);
// The priority argument's value (absent or empty: 0); nothing when it is not
// a whole number in 0..MAX_MX_PRIORITY.
std::optional<int> mx_priority(const nlohmann::json& value);

// list_mxs (domain optional, skip_unnumbered): one record per domain in
// sorted order: status 1, statusmsg, the routing facts (local, remote,
// secondary, detected, mxcheck, alwaysaccept), domain, mx (the first kept
// exchanger or null) and entries ({domain, priority, mx, entrycount, row}).
bool list_mxs(Args& args, Result& result);
// add_mx (domain, exchanger, priority, alwaysaccept) and change_mx (the
// same, oldexchanger required, oldpriority): the helper's change; data its
// answer's data. alwaysaccept defaults to the domain's current mode.
bool add_mx(Args& args, Result& result);
bool change_mx(Args& args, Result& result);
// delete_mx (domain, exchanger, priority).
bool delete_mx(Args& args, Result& result);
// set_always_accept (domain, one of the account's; mxcheck or alwaysaccept,
// not both): sets the routing mode; on success the package root's OVDATA gets
// MXCHECK_SETTING_PREFIX + domain set to the answer's mode.
bool set_always_accept(Args& args, Result& result);
// set_manual_mx_redirects (numbered domain and redirect pairs) and
// unset_manual_mx_redirects (one or more domain): data the helper's answer.
// Throw as Args' multiple readers and Orvane::AdminBin::Call::call.
bool set_manual_mx_redirects(Args& args, Result& result);
bool unset_manual_mx_redirects(Args& args, Result& result);

// The helper's listings ({domain: listing}; an empty map when the call
// failed): of one domain, and of every domain of the account.
nlohmann::json _listmx(const std::string& domain);
nlohmann::json _listmxs();

// Registers the functions above (called by register_all).
void register_mx_functions();

}  // namespace Orvane::API::Email

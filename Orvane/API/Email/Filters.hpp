// Orvane::API::Email filters: the mail filters of the running account and of
// its mail accounts (list_filters, get_filter, store_filter, reorder_filters,
// enable_filter, disable_filter, delete_filter, count_filters, account_name),
// the words they accept, and the locked store that every change goes
// through (also used by the spam functions).
//
// A change loads the owner's filter store under its lock, edits it, has the
// filter file rebuilt and checked from it (Orvane::Email::Filter::
// _store_exim_filter) and saves the store only when that succeeded; a refused
// or failed change leaves both files as they were.
//
// Whose store: `account` (reorder_filters: `mailbox`) is "" or the account's
// own name for the whole account, or an existing mail account login@domain
// of it; anything else is an Exception::InvalidParameter and nothing is
// made. In the webmail application the logged-in address is used whatever
// the argument says; store_filter and reorder_filters do the same for a
// demonstration account.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/API/Email.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Email/Filter.hpp"

namespace Orvane::API::Email {

// --- Vocabulary --------------------------------------------------------------
// The words of the filter package (Orvane::Email::Filter), which is also what
// the generator accepts.

using FilterTerm = Orvane::Email::Filter::Term;
// Tested parts with their display labels, in display order, and as a map.
inline constexpr std::span<const FilterTerm> FILTER_MATCH_TERMS_LIST{Orvane::Email::Filter::FILTER_MATCH_TERMS};
extern const std::map<std::string_view, std::string_view> FILTER_MATCH_TERMS;
// Parts that are whole conditions (no match type, no value), with labels.
extern const std::map<std::string_view, std::string_view> FILTER_NONMATCH_TERMS;
// Parts whose value may be empty, with EMPTY_VALUE_MATCH_TYPE only.
inline constexpr std::span<const std::string_view> CAN_BE_EMPTY{Orvane::Email::Filter::CAN_BE_EMPTY};
inline constexpr std::string_view EMPTY_VALUE_MATCH_TYPE = Orvane::Email::Filter::EMPTY_VALUE_MATCH_TYPE;
inline constexpr std::span<const std::string_view> FILTER_MATCH_TYPES{Orvane::Email::Filter::FILTER_MATCH_TYPES};
// Match type -> the check its value must pass (the numeric comparisons).
using ValueValidator = bool (*)(std::string_view);
extern const std::map<std::string_view, ValueValidator> MATCH_TYPE_VALIDATORS;
inline constexpr std::span<const std::string_view> FILTER_JOINS{Orvane::Email::Filter::FILTER_JOINS};
// Actions offered with the file-storage role to a caller who is no team user.
inline constexpr std::span<const std::string_view> FILTER_ACTIONS{Orvane::Email::Filter::FILTER_ACTIONS};
inline constexpr std::span<const std::string_view> NON_FILESTORAGE_FILTER_ACTIONS{
    Orvane::Email::Filter::NON_FILESTORAGE_FILTER_ACTIONS};
// Actions offered in the webmail application and to demonstration accounts.
inline constexpr std::span<const std::string_view> WEBMAIL_FILTER_ACTIONS{Orvane::Email::Filter::WEBMAIL_FILTER_ACTIONS};
inline constexpr std::span<const std::string_view> INTRANSITIVE_ACTIONS{Orvane::Email::Filter::INTRANSITIVE_ACTIONS};
// Folder names no path component of a save destination may be.
inline constexpr std::span<const std::string_view> RESERVED_MAILDIR_NAMES{Orvane::Email::Filter::RESERVED_MAILDIR_NAMES};
// The save action that throws a message away, as one action text.
inline constexpr std::string_view DISCARD_ACTION = "save /dev/null";
// Names get_filter offers for a new filter.
inline constexpr std::string_view DEFAULT_FILTER_NAME = "Rule 1";
inline constexpr std::string_view FILTER_NAME_PREFIX = "Rule ";
// The ordered-hash read mode while filters are stored or reordered.
inline constexpr std::string_view FILTER_IXHASH_MODE = "none";
// The account feature the filter functions need.
inline constexpr const char* FEATURE_FILTERS = "emailfilters";

// True for "^(?:-?[1-9][0-9]*|0)$".
bool _is_integer(std::string_view value);

// --- Whose store ---------------------------------------------------------------

// `requested` as the account whose store is meant: in the webmail
// application (and, with `demo_too`, for a demonstration account) the
// logged-in user; "" stands for the whole account. Throws
// Exception::InvalidParameter naming it when it is neither the whole account
// nor an existing mail account of it.
std::string filter_store_account(const std::string& requested, bool demo_too = false);
// True when the account's store file exists. Throws as _fetchfilterstore.
bool filter_store_exists(const std::string& account);

// One change of an owner's filter store, under the store's lock from open()
// until save_after_rebuild() or destruction (which releases it unchanged).
class LockedFilterStore {
public:
    // Converts the whole account's old-format file first when it has no
    // store, then loads the store with its lock, prepared for editing
    // ("filter" a list, see Orvane::Email::Filter::_fetchfilter). Throws
    // Exception::InvalidParameter for an account that names no store, and
    // Exception::Generic when the store cannot be locked for writing.
    static LockedFilterStore open(const std::string& account);

    const std::string& account() const { return account_; }
    nlohmann::json& data() { return data_; }
    nlohmann::json& filters() { return data_["filter"]; }

    // Rebuilds the filter file from data() (its warnings become raw warnings
    // of `result`); when that succeeds, saves the store with "version" and
    // gives true; otherwise releases the store unchanged and gives false
    // with the reason in `reason`.
    bool save_after_rebuild(Result& result, std::string& reason);

private:
    LockedFilterStore(std::string account, CachedDataStore store, nlohmann::json data);
    std::string account_;
    CachedDataStore store_;
    nlohmann::json data_;
};

// --- The functions -------------------------------------------------------------

bool list_filters(Args& args, Result& result);
bool account_name(Args& args, Result& result);
bool get_filter(Args& args, Result& result);
bool store_filter(Args& args, Result& result);
bool reorder_filters(Args& args, Result& result);
bool enable_filter(Args& args, Result& result);
bool disable_filter(Args& args, Result& result);
bool delete_filter(Args& args, Result& result);
bool count_filters(Args& args, Result& result);

// Registers the functions above with their requirements (called by
// register_all).
void register_filter_functions();

}  // namespace Orvane::API::Email

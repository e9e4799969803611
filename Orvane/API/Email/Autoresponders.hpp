// Orvane::API::Email autoresponders: the calls that list, read, add and
// delete the account's autoresponders, and their helpers.
//
// An autoresponder of an address is two files in the account's
// autoresponder directory (Orvane::Email::Autoresponders::get_dir), both
// named after the full address:
//   ADDRESS        the message: "From:", "Content-Type:" and "Subject:"
//                  header lines, an empty line, the body (ending in one
//                  newline);
//   ADDRESS.json   its settings: {"interval": seconds, "start": epoch or
//                  null, "stop": epoch or null} (an older ADDRESS.conf with
//                  an "interval=SECONDS" line is read when there is none);
// and a pipe to AUTORESPOND_PROGRAM among the address's destinations in the
// domain's alias store. Both files are replaced by a new file renamed into
// place under their lock, so a reader always sees a whole file.
//
// An address reaches a path only after it passed the mail-address rule of
// the panel (Validate::EmailOrvane) and the file-name rule; the header texts
// (`from`, `subject`) hold no line end and `charset` only letters, digits,
// '_', '.' and '-', so nothing given can add a header line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Args.hpp"
#include "Orvane/Result.hpp"

namespace Orvane::API::Email {

// The character set of texts given to and returned by these calls.
inline constexpr std::string_view STANDARD_CHARSET = "utf-8";
// The subject shown for a message whose subject is empty.
inline constexpr std::string_view DEFAULT_AUTORESPONDER_SUBJECT = "Automatic reply";
// The program the mail server pipes an address's mail to; its destination
// is "|AUTORESPOND_PROGRAM ADDRESS DIRECTORY".
inline constexpr std::string_view AUTORESPOND_PROGRAM = "/usr/local/orvane/bin/autorespond";
// The interval of a responder without settings, in hours.
inline constexpr long DEFAULT_AUTORESPONDER_INTERVAL_HOURS = 8;
// At most this many body lines are read back (the line that passes the
// limit is the last one kept).
inline constexpr std::size_t MAX_AUTORESPONDER_BODY_LINES = 3500;
// Mode of the autoresponder directory and of its files.
inline constexpr unsigned AUTORESPONDER_DIR_MODE = 0700;
inline constexpr unsigned AUTORESPONDER_FILE_MODE = 0600;

// The message of a responder as the calls return it.
struct AutoResponse {
    std::string from;
    std::string subject;
    std::string body;
    bool is_html = false;
    std::string charset{STANDARD_CHARSET};
};

// The settings of a responder: interval in hours, start and stop in seconds
// since 1970 (none: no limit).
struct AutoResponderSettings {
    long interval = DEFAULT_AUTORESPONDER_INTERVAL_HOURS;
    std::optional<long long> start;
    std::optional<long long> stop;
};

// --- The calls -------------------------------------------------------------

// list_auto_responders (regex, domain): data [{email, subject}] sorted by
// address; an invalid pattern is an error.
bool list_auto_responders(Args& args, Result& result);
// get_auto_responder (email, temp_charset): data {from, subject, body,
// is_html, charset, interval (hours)[, start][, stop]}; an address without
// a message gives the defaults. An address that is not a valid mail address
// is an error.
bool get_auto_responder(Args& args, Result& result);
// add_auto_responder (email, from, subject, body, domain, is_html, charset,
// interval (hours), start, stop): writes the message and its settings and
// hooks the responder into the address's destinations. Errors (nothing
// written): a full disk quota, a bad address or one outside `domain`, a
// line end in `from` or `subject`, a bad `charset`, `interval`, `start` or
// `stop`, a message file that cannot be locked. Throws
// Validate::DomainNotAllowed for a domain that is not the account's.
bool add_auto_responder(Args& args, Result& result);
// delete_auto_responder (email): drops the responder's pipe, its message
// and settings files. A bad address is an error.
bool delete_auto_responder(Args& args, Result& result);
// count_auto_responders: data Orvane::Email::Autoresponders::count().
bool count_auto_responders(Args& args, Result& result);

// Registers the calls above (called by register_all).
void register_autoresponder_functions();

// --- Helpers ---------------------------------------------------------------

// True when `address` may name a responder's files: a valid mail address of
// the panel and a file name, not ending in a settings or lock suffix.
bool is_autoresponder_address(std::string_view address);

// Address -> subject of the directory's responders (in webmail the
// logged-in address only).
std::map<std::string, std::string> _listautoresponders();

// The message of `address` read as its file says (or, given, as
// `charset`), texts converted to STANDARD_CHARSET. The defaults for an
// empty address; nothing when the file is missing, unreadable or the
// address is refused by is_autoresponder_address.
std::optional<AutoResponse> _parse_autoresponder(const std::string& address, const std::string& charset = "");

// The settings of `address` (webmail: the logged-in address), kept for the
// process: read from its files when the cache holds nothing, holds another
// address, or `force` is set. The defaults for an empty or refused address
// or one without files; a settings file that cannot be decoded is logged
// and gives the defaults.
AutoResponderSettings _load_autorespond_conf_from_file(const std::string& address, bool force = false);
void _clear_autorespondconf_cache();

// `text` converted from one character set to another by the system's iconv;
// unchanged when either set is not a known character map or the conversion
// fails. Never throws.
std::string _translate_charset(const std::string& text, const std::string& from, const std::string& to);

}  // namespace Orvane::API::Email

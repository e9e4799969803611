// Autoresponders: a fixed answer to every message sent to an address, kept
// as a message file and a settings file per address and hooked into the
// address's destinations as a pipe to the autoresponder program.
#include "Orvane/API/Email/Autoresponders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Routing.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/Binaries.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Autoresponders.hpp"
#include "Orvane/Email/Normalize/EmailLocalPart.hpp"
#include "Orvane/Email/Normalize/EmailOrvane.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/FileUtils/Dir.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Locale/Utils/Charmap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/SafeRun/Object.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/Transaction/File/JSON.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/EmailLocalPart.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::API::Email {
namespace {

using StringFunc::Trim::ws_trim;

// The names of a responder's files beside its message file.
constexpr std::string_view SETTINGS_SUFFIX = ".json";
constexpr std::string_view OLD_SETTINGS_SUFFIX = ".conf";
// Deleted from the sender's name read back from the "From:" line.
constexpr std::string_view FROM_DELETED_CHARS = "\"";
constexpr double ICONV_TIMEOUT = 30;

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

std::string lower(std::string_view s) { return StringFunc::Case::ToLower(s); }

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// [\w.-]+
bool is_charset_name(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-';
    });
}

// Every character outside [\w.-] removed.
std::string clean_charset(std::string_view s) {
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-') out += c;
    return out;
}

bool is_standard_charset(std::string_view charset) { return lower(charset) == STANDARD_CHARSET; }

// The production path of a responder's file (its address and a suffix).
std::string responder_file(const std::string& address, std::string_view suffix = {}) {
    return Orvane::Email::Autoresponders::get_dir() + "/" + address + std::string(suffix);
}

// The pipe destination of `address`, in the alias store's quoted form.
std::string pipe_destination(const std::string& address) {
    const std::string command = "|" + std::string(AUTORESPOND_PROGRAM) + " " + address + " " +
                                Orvane::Email::Autoresponders::get_dir();
    std::string quoted = "\"";
    for (char c : command) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

bool is_responder_pipe(std::string_view destination) {
    return destination.find(AUTORESPOND_PROGRAM) != std::string_view::npos;
}

// Up to `max_body_lines` + 1 body lines of a file, its header lines whole.
struct MessageText {
    std::vector<std::string> header;
    std::string body;
};

std::optional<MessageText> read_message(const std::string& path) {
    const int fd = ::open(Paths::resolve(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    FILE* in = ::fdopen(fd, "r");
    if (!in) {
        ::close(fd);
        return std::nullopt;
    }
    MessageText out;
    bool in_body = false;
    std::size_t body_lines = 0;
    char* buf = nullptr;
    std::size_t cap = 0;
    ssize_t n;
    while ((n = ::getline(&buf, &cap, in)) > 0) {
        std::string_view line(buf, static_cast<std::size_t>(n));
        if (!in_body) {
            if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
            if (line.empty()) {
                in_body = true;
            } else {
                out.header.emplace_back(line);
            }
            continue;
        }
        out.body += line;
        if (++body_lines > MAX_AUTORESPONDER_BODY_LINES) break;
    }
    std::free(buf);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) return std::nullopt;
    return out;
}

// The rest of a header line after "name: " (any case), or nothing.
std::optional<std::string> header_value(std::string_view line, std::string_view name_colon_space) {
    if (!starts_with_nocase(line, name_colon_space)) return std::nullopt;
    return std::string(line.substr(name_colon_space.size()));
}

// charset=(\S+) anywhere in a header line (any case).
std::optional<std::string> charset_in(std::string_view line) {
    const std::string l = lower(line);
    const auto at = l.find("charset=");
    if (at == std::string::npos) return std::nullopt;
    std::size_t i = at + 8, j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    if (j == i) return std::nullopt;
    return std::string(line.substr(i, j - i));
}

std::string sender_name(std::string value) {
    if (auto lt = value.find('<'); lt != std::string::npos) value.erase(lt);
    std::string kept;
    for (char c : value)
        if (FROM_DELETED_CHARS.find(c) == std::string_view::npos) kept += c;
    return ws_trim(kept);
}

// The message file's text.
std::string message_text(const std::string& address, const std::string& from, bool is_html,
                         const std::string& charset, const std::string& subject, std::string body) {
    std::string name;
    for (char c : from)
        if (FROM_DELETED_CHARS.find(c) == std::string_view::npos) name += c;
    std::string out = name.empty() ? "From: <" + address + ">\n" : "From: \"" + name + "\" <" + address + ">\n";
    out += std::string("Content-Type: ") + (is_html ? "text/html" : "text/plain") + "; charset=" + charset + "\n";
    out += "Subject: " + subject + "\n\n";
    while (!body.empty() && body.back() == '\n') body.pop_back();
    return out + body + "\n";
}

// The responder the calls act on: the logged-in address in webmail, else
// the argument, NUL bytes and surrounding white space removed and the
// domain of an address normalised (so every call names the same files).
std::string requested_address(const Args& args) {
    if (is_webmail()) return account_authuser();
    const std::string email = text(args, "email");
    if (email.find('@') != std::string::npos) return Orvane::Email::Normalize::EmailOrvane::normalize(email);
    return Orvane::Email::Normalize::EmailLocalPart::normalize(email);
}

// A responder's setting of one process.
struct SettingsCache {
    std::string address;
    AutoResponderSettings settings;
    bool filled = false;
};
SettingsCache& settings_cache() {
    static SettingsCache c;
    return c;
}

AutoResponderSettings read_settings(const std::string& address) {
    AutoResponderSettings s;
    auto hours = [](const json& v) -> std::optional<long> {
        const std::string t = Value::to_text(v);
        if (!all_digits(t) || t.size() > 15) return std::nullopt;
        return static_cast<long>(std::stoll(t) / 3600);
    };
    const std::string json_path = Paths::resolve(responder_file(address, SETTINGS_SUFFIX));
    struct stat st {};
    if (::stat(json_path.c_str(), &st) == 0) {
        json data;
        try {
            data = AdminBin::Serializer::LoadFile(json_path);
        } catch (const std::exception& e) {
            Debug::log_warn("The autoresponder settings of “" + address + "” cannot be read: " + e.what());
            return s;
        }
        if (!data.is_object()) return s;
        if (auto h = data.contains("interval") ? hours(data["interval"]) : std::nullopt) s.interval = *h;
        for (auto [key, field] : {std::pair{"start", &s.start}, std::pair{"stop", &s.stop}})
            if (data.contains(key) && Value::is_true(data[key])) *field = Value::to_integer(data[key]);
        return s;
    }
    auto old = LoadFile::loadfileasarrayref(Paths::resolve(responder_file(address, OLD_SETTINGS_SUFFIX)));
    if (!old) return s;
    for (const auto& raw : *old) {
        std::string_view line = raw;
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        if (line.substr(0, 9) != "interval=") continue;
        // ^interval=(\d+): the leading digits.
        std::size_t j = 9;
        while (j < line.size() && line[j] >= '0' && line[j] <= '9') ++j;
        if (j == 9) continue;
        if (auto h = hours(std::string(line.substr(9, j - 9)))) s.interval = *h;
        break;
    }
    return s;
}

// An optional time argument: absent (nothing), false (no limit) or a
// number of seconds; anything else is an error.
struct TimeArg {
    bool given = false;
    bool ok = true;
    std::optional<long long> value;
};
TimeArg time_arg(const Args& args, std::string_view key) {
    TimeArg t;
    const json v = args.get(key);
    if (v.is_null()) return t;
    t.given = true;
    if (!Value::is_true(v)) return t;
    const std::string s = ws_trim(Value::to_text(v));
    if (!all_digits(s) || s.size() > 15) {
        t.ok = false;
        return t;
    }
    t.value = std::stoll(s);
    return t;
}

// Writes the settings file under its lock; a lock that cannot be had skips
// it with a warning (false).
bool write_settings(const std::string& address, const AutoResponderSettings& s, Result& result) {
    const std::string path = Paths::resolve(responder_file(address, SETTINGS_SUFFIX));
    std::unique_ptr<Transaction::File::JSON> txn;
    try {
        txn = Transaction::File::JSON::open({.path = path, .permissions = AUTORESPONDER_FILE_MODE});
    } catch (const Exception::LockTimeout& e) {
        result.raw_warning(Exception::get_string(e));
        return false;
    } catch (const Exception::IO::DotLockError& e) {
        result.raw_warning(Exception::get_string(e));
        return false;
    }
    json data = {{"interval", static_cast<long long>(s.interval) * 3600},
                 {"start", s.start ? json(*s.start) : json()},
                 {"stop", s.stop ? json(*s.stop) : json()}};
    txn->set_data(std::move(data));
    txn->save_and_close_or_die();
    return true;
}

bool remove_file(const std::string& production_path, Result& result) {
    if (::unlink(Paths::resolve(production_path).c_str()) == 0 || errno == ENOENT) return true;
    result.error("The system could not remove “[_1]”: [_2]", {production_path, std::strerror(errno)});
    return false;
}

json response_record(const AutoResponse& r) {
    return {{"from", r.from},       {"subject", r.subject}, {"body", r.body},
            {"is_html", r.is_html ? 1 : 0}, {"charset", r.charset}};
}

}  // namespace

// --- Helpers -----------------------------------------------------------------

bool is_autoresponder_address(std::string_view address) {
    if (!Validate::EmailOrvane::is_valid(address) || !Validate::FilesystemNodeName::is_valid(address)) return false;
    for (std::string_view suffix : {SETTINGS_SUFFIX, OLD_SETTINGS_SUFFIX, SafeFile::LOCK_SUFFIX})
        if (ends_with(lower(address), suffix)) return false;
    return true;
}

std::string _translate_charset(const std::string& input, const std::string& from, const std::string& to) {
    try {
        const auto maps = Locale::Utils::Charmap::get_charmaps();
        auto known = [&maps](const std::string& name) {
            return std::find(maps.begin(), maps.end(), lower(name)) != maps.end();
        };
        if (!known(from) || !known(to)) return input;
        SafeRun::Options o;
        o.program = Binaries::path("iconv");
        o.args = {"-f", from, "-t", to};
        o.input = std::string_view(input);
        o.timeout = ICONV_TIMEOUT;
        SafeRun::Object run(o);
        if (run.to_exception()) return input;
        return run.stdout();
    } catch (const std::exception& e) {
        Debug::log_info(std::string("The text could not be converted from “") + from + "” to “" + to + "”: " +
                        e.what());
        return input;
    }
}

std::optional<AutoResponse> _parse_autoresponder(const std::string& address, const std::string& charset) {
    AutoResponse r;
    if (!charset.empty()) r.charset = charset;
    if (address.empty()) return r;
    if (!is_autoresponder_address(address)) return std::nullopt;
    auto message = read_message(responder_file(address));
    if (!message) return std::nullopt;
    for (const auto& line : message->header) {
        if (auto v = header_value(line, "from: ")) r.from = sender_name(*v);
        if (starts_with_nocase(line, "content-type: text/html")) r.is_html = true;
        if (auto v = header_value(line, "subject: ")) r.subject = *v;
        if (auto c = charset_in(line)) r.charset = *c;
    }
    r.body = std::move(message->body);
    if (!charset.empty()) r.charset = clean_charset(charset);
    if (r.charset.empty()) r.charset = std::string(STANDARD_CHARSET);
    if (r.subject.empty()) r.subject = std::string(DEFAULT_AUTORESPONDER_SUBJECT);
    if (!is_standard_charset(r.charset)) {
        r.subject = _translate_charset(r.subject, r.charset, std::string(STANDARD_CHARSET));
        r.body = _translate_charset(r.body, r.charset, std::string(STANDARD_CHARSET));
    }
    return r;
}

AutoResponderSettings _load_autorespond_conf_from_file(const std::string& address_arg, bool force) {
    std::string address = is_webmail() ? account_authuser() : address_arg;
    auto& cache = settings_cache();
    if (cache.filled && !force && cache.address == address) return cache.settings;
    cache.address = address;
    cache.settings = address.empty() || !is_autoresponder_address(address) ? AutoResponderSettings{}
                                                                            : read_settings(address);
    cache.filled = true;
    return cache.settings;
}

void _clear_autorespondconf_cache() { settings_cache() = SettingsCache{}; }

std::map<std::string, std::string> _listautoresponders() {
    std::map<std::string, std::string> out;
    const auto nodes =
        FileUtils::Dir::get_directory_nodes_if_exists(Paths::resolve(Orvane::Email::Autoresponders::get_dir()));
    if (!nodes) return out;
    const std::string only = is_webmail() ? account_authuser() : "";
    for (const auto& name : *nodes) {
        if (!is_autoresponder_address(name)) continue;
        if (!only.empty() && name != only) continue;
        if (auto r = _parse_autoresponder(name)) out[name] = r->subject;
    }
    return out;
}

// --- The calls -------------------------------------------------------------

bool list_auto_responders(Args& args, Result& result) {
    const auto regex = regex_argument(args, result);
    if (!regex.ok) return false;
    const std::string domain = Validate::Domain::Normalize::normalize(text(args, "domain"));
    json records = json::array();
    for (const auto& [address, subject] : _listautoresponders()) {
        if (!domain.empty() && lower(_getdomain(address)) != domain) continue;
        if (!regex.matches(address)) continue;
        records.push_back({{"email", address}, {"subject", subject}});
    }
    result.data(records);
    return true;
}

bool get_auto_responder(Args& args, Result& result) {
    const std::string address = requested_address(args);
    if (!address.empty() && !is_autoresponder_address(address)) {
        result.error("“[_1]” is not a valid address.", {address});
        return false;
    }
    AutoResponse r = _parse_autoresponder(address, text(args, "temp_charset")).value_or(AutoResponse{});
    if (r.charset.empty()) r.charset = std::string(STANDARD_CHARSET);
    json record = response_record(r);
    const auto settings = _load_autorespond_conf_from_file(address, true);
    record["interval"] = settings.interval;
    if (settings.start) record["start"] = *settings.start;
    if (settings.stop) record["stop"] = *settings.stop;
    result.data(record);
    return true;
}

bool add_auto_responder(Args& args, Result& result) {
    if (auto [ok, reason] = _quotatest(); !ok) {
        result.error("There is not enough disk space to save the autoresponder.");
        result.raw_error(reason);
        return false;
    }
    std::string charset = text(args, "charset");
    if (charset.empty()) charset = std::string(STANDARD_CHARSET);
    const std::string from = text(args, "from");
    const std::string subject = text(args, "subject");
    if (refuse_line_ends(args, {"from", "subject"}, result)) return false;
    if (!is_charset_name(charset)) {
        result.error("“[_1]” is not a valid character set name.", {charset});
        return false;
    }

    const std::string email = requested_address(args);
    if (email.empty()) {
        result.error("You must specify the address of the autoresponder.");
        return false;
    }
    if (!Validate::EmailLocalPart::is_valid(email) && !Validate::EmailOrvane::is_valid(email)) {
        result.error("“[_1]” is not a valid address.", {email});
        return false;
    }
    std::string domain = is_webmail() ? _getdomain(account_authuser()) : text(args, "domain");
    if (domain.empty()) domain = email.find('@') != std::string::npos
                                     ? _getdomain(email)
                                     : Value::to_text(ovdata().value("DOMAIN", json()));
    auto store = _get_mailconfig(domain, true);
    domain = store->domain();
    const std::string address = email.find('@') == std::string::npos ? email + "@" + domain : email;
    if (_getdomain(address) != domain) {
        result.error("The address “[_1]” is not in the domain “[_2]”.", {address, domain});
        return false;
    }
    if (!is_autoresponder_address(address)) {
        result.error("“[_1]” is not a valid address.", {address});
        return false;
    }

    AutoResponderSettings settings = _load_autorespond_conf_from_file(address);
    const std::string interval = ws_trim(text(args, "interval"));
    if (!interval.empty()) {
        if (!all_digits(interval) || interval.size() > 9) {
            result.error("The interval must be a whole number of hours.");
            return false;
        }
        settings.interval = std::stol(interval);
    }
    for (auto [key, field] : {std::pair{"start", &settings.start}, std::pair{"stop", &settings.stop}}) {
        const TimeArg t = time_arg(args, key);
        if (!t.ok) {
            result.error("The “[_1]” argument must be a time in seconds since 1970.", {key});
            return false;
        }
        if (t.given) *field = t.value;
    }

    const std::string dir = Paths::resolve(Orvane::Email::Autoresponders::get_dir());
    if (::mkdir(dir.c_str(), AUTORESPONDER_DIR_MODE) != 0 && errno != EEXIST) {
        result.error("The system could not create the directory “[_1]”: [_2]",
                     {Orvane::Email::Autoresponders::get_dir(), std::strerror(errno)});
        return false;
    }
    store->add(address, pipe_destination(address));

    std::string out_subject = subject;
    std::string body = text(args, "body");
    if (!is_standard_charset(charset)) {
        out_subject = _translate_charset(out_subject, std::string(STANDARD_CHARSET), charset);
        body = _translate_charset(body, std::string(STANDARD_CHARSET), charset);
    }
    {
        const std::string path = Paths::resolve(responder_file(address));
        std::unique_ptr<Transaction::File::Raw> txn;
        try {
            txn = Transaction::File::Raw::open({.path = path, .permissions = AUTORESPONDER_FILE_MODE});
        } catch (const std::exception& e) {
            result.error("The system could not lock the autoresponder message of “[_1]”.", {address});
            result.raw_error(Exception::get_string(e));
            return false;
        }
        txn->set_data(
            message_text(address, from, Value::is_true(args.get("is_html")), charset, out_subject, std::move(body)));
        txn->save_and_close_or_die();
    }
    settings_cache() = SettingsCache{address, settings, true};
    // The older settings file is superseded once the new one is written.
    if (write_settings(address, settings, result)) {
        const std::string old = responder_file(address, OLD_SETTINGS_SUFFIX);
        if (::unlink(Paths::resolve(old).c_str()) != 0 && errno != ENOENT)
            result.raw_warning("The system could not remove “" + old + "”: " + std::strerror(errno));
    }
    store->save();
    return true;
}

bool delete_auto_responder(Args& args, Result& result) {
    if (!quota_allows_change(result)) return false;
    const std::string address = requested_address(args);
    if (!is_autoresponder_address(address)) {
        result.error("“[_1]” is not a valid address.", {address});
        return false;
    }
    auto store = _get_mailconfig(_getdomain(address), true);
    for (const auto& d : store->get_destinations(address))
        if (is_responder_pipe(d)) store->remove(address, d);
    for (std::string_view suffix : {std::string_view{}, SETTINGS_SUFFIX, OLD_SETTINGS_SUFFIX})
        if (!remove_file(responder_file(address, suffix), result)) return false;
    ::chmod(Paths::resolve(Orvane::Email::Autoresponders::get_dir()).c_str(), AUTORESPONDER_DIR_MODE);
    store->save();
    if (settings_cache().address == address) _clear_autorespondconf_cache();
    return true;
}

bool count_auto_responders(Args&, Result& result) {
    result.data(Orvane::Email::Autoresponders::count());
    return true;
}

void register_autoresponder_functions() {
    const std::pair<const char*, Function> functions[] = {
        {"list_auto_responders", list_auto_responders},
        {"get_auto_responder", get_auto_responder},
        {"add_auto_responder", add_auto_responder},
        {"delete_auto_responder", delete_auto_responder},
        {"count_auto_responders", count_auto_responders},
    };
    for (const auto& [name, fn] : functions) register_function(name, fn);
}

}  // namespace Orvane::API::Email

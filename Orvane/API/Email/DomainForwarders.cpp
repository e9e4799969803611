// Domain forwarders: all mail of one of the account's domains goes to the
// same local parts of another domain. One file per domain, its own line
// first, the lines of other sources kept after it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Routing.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Email/Config/Perms.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/StringFunc/Trim.hpp"
#include "Orvane/Validate/Domain/Normalize.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/WildcardDomain/Tiny.hpp"

namespace Orvane::API::Email {
namespace {

std::string text(const Args& args, std::string_view key) { return Value::to_text(args.get(key)); }

std::string lower(std::string_view s) { return StringFunc::Case::ToLower(s); }

// ".." and "/" removed, lower-cased, trimmed.
std::string clean_domain(std::string s) {
    for (auto p = s.find(".."); p != std::string::npos; p = s.find("..")) s.erase(p, 2);
    std::erase(s, '/');
    return StringFunc::Trim::ws_trim(lower(s));
}

std::string file_for(const std::string& domain) {
    return Paths::resolve(std::string(ConfigFiles::VDOMAINALIASES_DIR) + "/" + domain);
}

// The file's group and mode, repaired through the helper when they are not
// the mail server's; a refusal is only logged, the file is written.
void secure(const std::string& domain, int fd) {
    const auto& h = routing_hooks();
    try {
        if (h.secure_mail_db_file) {
            h.secure_mail_db_file(domain, fd);
        } else {
            Orvane::Email::Config::Perms::secure_mail_db_file(domain, fd);
        }
    } catch (const std::exception& e) {
        Debug::log_warn("The mail data file of “" + domain + "” keeps its permissions: " + Exception::get_string(e));
    }
}

std::string read_all(int fd) {
    std::string out;
    char buf[8192];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    if (n < 0) throw std::system_error(errno, std::generic_category());
    return out;
}

// (source, destination) of one line, white space ignored; nothing without
// a colon.
std::optional<std::pair<std::string, std::string>> parse_line(std::string_view line) {
    std::string s;
    for (char c : line)
        if (!std::isspace(static_cast<unsigned char>(c))) s += c;
    auto colon = s.find(':');
    if (colon == std::string::npos) return std::nullopt;
    return std::make_pair(s.substr(0, colon), s.substr(colon + 1));
}

// Every line whose source is not `domain`, in the written form.
std::string other_lines(const std::string& text, const std::string& domain) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (auto l = parse_line(std::string_view(text).substr(start, end - start)); l && l->first != domain)
            out += l->first + ": " + l->second + "\n";
        start = end + 1;
    }
    return out;
}

// Writes `content` from the start and cuts the file after it.
bool write_whole(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && ::fsync(fd) == 0;
}

// Opens, changes and closes the domain's file under its lock; `change`
// gives the new content from the old. False (errors put) on failure.
bool rewrite(const std::string& domain, const std::function<std::string(const std::string&)>& change,
             Result& result) {
    const std::string path = file_for(domain);
    FileUtils::Fd fd;
    auto lock = SafeFile::safesysopen_skip_dotlock_if_not_root(fd, path, O_RDWR | O_CREAT, 0640);
    if (!lock) {
        result.error("The system could not open “[_1]”: [_2]", {Paths::unresolve(path), std::strerror(errno)});
        return false;
    }
    bool ok = false;
    int err = 0;
    try {
        ok = write_whole(fd.get(), change(read_all(fd.get())));
        if (!ok) err = errno;
    } catch (const std::system_error& e) {
        err = e.code().value();
    }
    secure(domain, fd.get());
    const bool closed = SafeFile::safeclose(fd, &*lock);
    if (!ok || !closed) {
        result.error("The system could not write “[_1]”: [_2]",
                     {Paths::unresolve(path), std::strerror(err ? err : errno)});
        return false;
    }
    return true;
}

// The account's domain for a domain argument, or an error.
bool check_domain(const std::string& domain, Result& result) {
    if (domain.empty()) {
        result.error("You must specify the “[_1]” argument.", {"domain"});
        return false;
    }
    if (WildcardDomain::Tiny::is_wildcard_domain(domain)) {
        result.error("“[_1]” is a wildcard domain.", {domain});
        return false;
    }
    return require_account_domain(domain, result);
}

}  // namespace

std::map<std::string, std::set<std::string>> _listdforwards() {
    std::map<std::string, std::set<std::string>> out;
    for (const auto& raw : account_domains()) {
        const std::string domain = clean_domain(raw);
        if (domain.empty() || WildcardDomain::Tiny::is_wildcard_domain(domain)) continue;
        const std::string path = file_for(domain);
        if (::access(path.c_str(), F_OK) != 0) continue;
        FileUtils::Fd fd;
        auto lock = SafeFile::safesysopen_skip_dotlock_if_not_root(fd, path, O_RDONLY);
        if (!lock) {
            Debug::log_warn("The system could not read “" + Paths::unresolve(path) + "”.");
            continue;
        }
        try {
            const std::string text = read_all(fd.get());
            std::size_t start = 0;
            while (start < text.size()) {
                auto end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                if (auto l = parse_line(std::string_view(text).substr(start, end - start));
                    l && l->first == domain && !l->second.empty())
                    out[domain].insert(l->second);
                start = end + 1;
            }
        } catch (const std::system_error&) {
            Debug::log_warn("The system could not read “" + Paths::unresolve(path) + "”.");
        }
        SafeFile::safeclose(fd, &*lock);
    }
    return out;
}

bool list_domain_forwarders(Args& args, Result& result) {
    const std::string only = Validate::Domain::Normalize::normalize(text(args, "domain"));
    json records = json::array();
    for (const auto& [source, dests] : _listdforwards()) {
        if (!only.empty() && source != only) continue;
        for (const auto& d : dests) records.push_back({{"dest", source}, {"forward", d}});
    }
    result.data(records);
    return true;
}

bool add_domain_forwarder(Args& args, Result& result) {
    if (!quota_allows_change(result)) return false;
    const std::string domain = clean_domain(text(args, "domain"));
    const std::string dest = StringFunc::Trim::ws_trim(lower(text(args, "destdomain")));
    if (dest.empty()) {
        result.error("You must specify the “[_1]” argument.", {"destdomain"});
        return false;
    }
    if (dest.find('@') != std::string::npos) {
        result.error("The “[_1]” argument is not valid.", {"destdomain"});
        result.error("Specify a domain, not an address.");
        return false;
    }
    if (!check_domain(domain, result)) return false;
    if (domain == Validate::Domain::Normalize::normalize(dest)) {
        result.error("The “[_1]” and “[_2]” arguments must differ.", {"domain", "destdomain"});
        return false;
    }
    if (!Validate::Domain::Tiny::validdomainname(Validate::Domain::Normalize::normalize(dest), true)) {
        result.error("“[_1]” is not a valid domain name.", {dest});
        return false;
    }
    const std::string target = Validate::Domain::Normalize::normalize(dest);
    if (!rewrite(domain, [&](const std::string& old) { return domain + ": " + target + "\n" + other_lines(old, domain); },
                 result))
        return false;
    result.message("The domain forwarder is stored in “[_1]”.",
                   {std::string(ConfigFiles::VDOMAINALIASES_DIR) + "/" + domain});
    result.data(1);
    return true;
}

bool delete_domain_forwarder(Args& args, Result& result) {
    if (!quota_allows_change(result)) return false;
    const std::string domain = clean_domain(text(args, "domain"));
    if (!check_domain(domain, result)) return false;
    return rewrite(domain, [&](const std::string& old) { return other_lines(old, domain); }, result);
}

}  // namespace Orvane::API::Email

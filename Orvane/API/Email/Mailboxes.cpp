// Mailbox browsing and tracing: browse_mailbox, trace_filter,
// trace_delivery, fts_rescan_mailbox, list_filters_backups.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>

#include "Orvane/API/Email.hpp"
#include "Orvane/API/Email/Outside.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Email/Exists.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Dir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/SafeDir/Fixup.hpp"
#include "Orvane/StringFunc/Case.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Validate/EmailRFC.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace Orvane::API::Email {

namespace {

constexpr std::string_view MDBOX_MAILBOXES_DIR = "mailboxes";
constexpr std::string_view TRACE_KEY = "trace";
constexpr std::string_view FOLDER_TYPE = "dir";

bool is_skipped_name(std::string_view n) {
    static const std::set<std::string_view> exact = {"new", "cur", "tmp", "INBOX", "dbox-Mails",
                                                     "subscriptions", "maildirfolder", "maildirsize"};
    return exact.count(n) || n.starts_with("dovecot");
}

struct Node {
    bool is_dir = false;
    bool is_link = false;
    std::string mtime;
};

Node look(const std::string& disk_path) {
    Node n;
    struct stat st {};
    if (::lstat(disk_path.c_str(), &st) != 0) return n;
    n.is_link = S_ISLNK(st.st_mode);
    n.is_dir = S_ISDIR(st.st_mode);
    n.mtime = std::to_string(static_cast<long long>(st.st_mtime));
    return n;
}

// True when `disk_dir` has no subdirectory other than skipped names.
bool is_leaf(const std::string& disk_dir) {
    std::vector<std::string> names;
    try {
        names = FileUtils::Dir::get_directory_nodes(disk_dir);
    } catch (const std::exception&) {
        return true;
    }
    for (const auto& n : names) {
        if (is_skipped_name(n)) continue;
        const Node node = look(disk_dir + "/" + n);
        if (node.is_dir && !node.is_link) return false;
    }
    return true;
}

std::vector<std::string> split(std::string_view rel) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i <= rel.size()) {
        const std::size_t s = std::min(rel.find('/', i), rel.size());
        if (s > i) out.emplace_back(rel.substr(i, s - i));
        i = s + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& parts, std::size_t from, std::string_view sep) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += sep;
        out += parts[i];
    }
    return out;
}

std::string real_path(const std::string& disk_path) {
    char buf[PATH_MAX];
    return ::realpath(disk_path.c_str(), buf) ? std::string(buf) : std::string();
}

// The folder to list (a production path) and the account's mail base. The
// folder must be a directory that really lies below (or at) the base.
std::pair<std::string, std::string> folder_to_list(const std::string& dir, const std::string& account) {
    const std::string base = SafeDir::Fixup::mail_base(account);
    const std::string folder = SafeDir::Fixup::maildirfixup(dir, account);
    const std::string real_base = real_path(Paths::resolve(base));
    const std::string real_folder = real_path(Paths::resolve(folder));
    const bool below = !real_base.empty() && !real_folder.empty() &&
                       (real_folder == real_base ||
                        (real_folder.starts_with(real_base) && real_folder[real_base.size()] == '/'));
    struct stat st {};
    if (!below || ::stat(real_folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Exception::InvalidParameter("“[_1]” is not a directory.", {folder});
    return {folder, base};
}

json folder_record(const std::string& abs, const std::string& rel, const std::string& parent,
                   const std::string& name, bool mailbox, bool leaf, const std::string& mtime) {
    return json{{"ismailbox", mailbox ? 1 : 0},
                {"absdir", abs},
                {"relpath", rel},
                {"depth", static_cast<int>(split(rel).size())},
                {"parent", parent},
                {"file", name},
                {"mtime", mtime},
                {"type", FOLDER_TYPE},
                {"leaf", leaf ? 1 : 0}};
}

json maildir_directories(const std::string& folder, const std::string& base) {
    json list = json::array();
    const std::string disk = Paths::resolve(folder);
    for (const auto& name : _case_insensitive_directory_node_sort(FileUtils::Dir::get_directory_nodes(disk))) {
        if (is_skipped_name(name)) continue;
        const Node node = look(disk + "/" + name);
        if (node.is_link || !node.is_dir) continue;
        const std::string abs = folder + "/" + name;
        const std::string rel = abs.substr(base.size() + 1);
        const auto parts = split(rel);
        const bool dotted = name.starts_with(".");
        if (!dotted && !is_account_domain(name) && !(parts.size() >= 2 && is_account_domain(parts[parts.size() - 2])))
            continue;
        const bool mailbox = dotted || parts.size() == 3;
        const bool leaf = is_leaf(disk + "/" + name);
        if ((parts.size() == 1 || parts.size() == 2) && leaf && !mailbox) continue;
        list.push_back(folder_record(abs, rel, folder, dotted ? name.substr(1) : name, mailbox, leaf, node.mtime));
    }
    return list;
}

json mdbox_directories(const std::string& folder, const std::string& base) {
    json list = json::array();
    std::string listed = folder;
    std::string rel_prefix;
    std::vector<std::string> names;
    std::set<std::string> at_base;
    const auto parts = split(folder.size() > base.size() ? folder.substr(base.size() + 1) : std::string());
    if (parts.empty()) {
        listed = base + "/" + std::string(MDBOX_MAILBOXES_DIR);
        rel_prefix = "/";
        if (auto n = FileUtils::Dir::get_directory_nodes_if_exists(Paths::resolve(listed))) names = *n;
        for (const auto& d : account_domains()) {
            if (look(Paths::resolve(base + "/" + d)).is_dir) {
                names.push_back(d);
                at_base.insert(d);
            }
        }
    } else {
        if (is_account_domain(parts[0]) && parts.size() == 2) {
            listed = folder + "/" + std::string(MDBOX_MAILBOXES_DIR);
            rel_prefix = join(parts, 0, "/") + "/";
        } else if (is_account_domain(parts[0]) && parts.size() > 2 && parts[2] == MDBOX_MAILBOXES_DIR) {
            rel_prefix = parts[0] + "/" + parts[1] + "/" + join(parts, 3, ".") + (parts.size() > 3 ? "." : "");
        } else if (parts[0] == MDBOX_MAILBOXES_DIR && parts.size() > 1) {
            rel_prefix = join(parts, 1, ".") + ".";
        } else {
            rel_prefix = join(parts, 0, "/") + "/";
        }
        names = FileUtils::Dir::get_directory_nodes(Paths::resolve(listed));
    }
    for (const auto& name : _case_insensitive_directory_node_sort(names)) {
        if (is_skipped_name(name)) continue;
        const std::string abs = (at_base.count(name) ? base : listed) + "/" + name;
        const Node node = look(Paths::resolve(abs));
        if (node.is_link || !node.is_dir) continue;
        const std::string rel = at_base.count(name) ? name : rel_prefix + name;
        const bool mailbox = abs.find("/" + std::string(MDBOX_MAILBOXES_DIR) + "/") != std::string::npos;
        const bool leaf = is_leaf(Paths::resolve(abs));
        const std::size_t depth = split(rel).size();
        if ((depth == 1 || depth == 2) && leaf && !mailbox) continue;
        list.push_back(folder_record(abs, rel, listed, name, mailbox, leaf, node.mtime));
    }
    return list;
}

// The account argument: the webmail user in webmail, else as given.
std::string account_arg(Args& args) {
    if (is_webmail()) return account_authuser();
    return Value::to_text(args.get("account"));
}

}  // namespace

std::vector<std::string> _case_insensitive_directory_node_sort(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return StringFunc::Case::ToLower(a) < StringFunc::Case::ToLower(b);
    });
    return names;
}

bool browse_mailbox(Args& args, Result& result) {
    const std::string dir = Value::to_text(args.get("dir"));
    if (dir == BROWSE_NOTHING) return true;
    const auto [folder, base] = folder_to_list(dir, account_arg(args));
    const bool mdbox = Outside::get().looks_like_mdbox(Paths::resolve(base));
    result.data(mdbox ? mdbox_directories(folder, base) : maildir_directories(folder, base));
    return true;
}

std::string _trace_filter_file(const std::string& account) {
    if (account.empty() || account == account_user())
        return std::string(ConfigFiles::VFILTERS_DIR) + "/" + main_domain();
    SafeDir::Fixup::mail_base(account);  // an existing mail account of this one, else throws
    auto file = Orvane::Email::Filter::_fetchfilterfile(account);
    if (!file) throw Exception::InvalidParameter("The mail account “[_1]” does not exist.", {account});
    return *file;
}

int _is_dest_subaddress_valid(std::string_view subaddress, const std::string& basedir) {
    const bool mdbox = Outside::get().looks_like_mdbox(Paths::resolve(basedir));
    const int bad = mdbox ? Orvane::Email::Filter::mdbox_subaddress_contains_invalid_characters(subaddress)
                          : Orvane::Email::Filter::maildir_subaddress_contains_invalid_characters(subaddress);
    return bad ? 0 : 1;
}

bool trace_filter(Args& args, Result& result) {
    const std::string file = _trace_filter_file(account_arg(args));
    const auto [ok, text] = Outside::get().tracefilter(file, Value::to_text(args.get("msg")));
    if (!ok) {
        result.raw_error(text);
        return false;
    }
    result.data(json{{TRACE_KEY, text}});
    return true;
}

bool trace_delivery(Args& args, Result& result) {
    const std::string recipient = Value::to_text(args.get("recipient"));
    if (recipient.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "recipient"}});
    Validate::EmailRFC::is_valid_remote_or_die(recipient);
    result.data(admin_call(Ops::TRACE_DELIVERY, {account_authuser(), recipient}));
    return true;
}

bool fts_rescan_mailbox(Args& args, Result& result) {
    std::string account = is_webmail() ? account_authuser() : Value::to_text(args.get("account"));
    if (account.empty()) account = account_authuser();
    SafeDir::Fixup::mail_base(account);  // the account itself or one of its mail accounts, else throws
    result.data(admin_call(Ops::FTS_RESCAN_MAILBOX, {json{{"account", account}}}));
    return true;
}

bool list_filters_backups(Args&, Result& result) {
    json list = json::array();
    for (const auto& d : account_domains()) {
        if (!Validate::FilesystemNodeName::is_valid(d)) continue;
        struct stat st {};
        if (::stat(Paths::resolve(std::string(ConfigFiles::VFILTERS_DIR) + "/" + d).c_str(), &st) == 0 &&
            S_ISREG(st.st_mode))
            list.push_back(json{{"domain", d}});
    }
    result.data(list);
    return true;
}

void register_mailbox_functions() {
    register_function("browse_mailbox", browse_mailbox, Sets::A());
    register_function("trace_filter", trace_filter, Sets::A());
    register_function("list_filters_backups", list_filters_backups, Sets::F());
    register_function("trace_delivery", trace_delivery, Sets::A());
    register_function("fts_rescan_mailbox", fts_rescan_mailbox, Sets::D());
}

}  // namespace Orvane::API::Email

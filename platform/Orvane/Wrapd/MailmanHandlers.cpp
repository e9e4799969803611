#include "platform/Orvane/Wrapd/MailmanHandlers.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "Orvane/AcctUtils/DomainOwner.hpp"
#include "Orvane/Auth/Generate.hpp"
#include "Orvane/Digest.hpp"
#include "Orvane/Email/Lists.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Mailman.hpp"
#include "Orvane/Mailman/Filesys.hpp"
#include "Orvane/Mailman/NameUtils.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Rand/Get.hpp"
#include "Orvane/UserDatastore.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"
#include "Orvane/Validate/EmailOrvane.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/YAML.hpp"
#include "platform/Orvane/Mailman/Manager.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace Orvane::Wrapd::MailmanHandlers {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
namespace Ops = Mailman::Ops;

constexpr mode_t PUBLIC_DIR_MODE = 0755;
constexpr mode_t PRIVATE_MODE = 0600;
constexpr std::size_t OTP_LENGTH = 32;

// A refusal on arrival: becomes the helper's exception.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct List {
    std::string account;  // the domain's owner
    std::string name, domain, id;
};

void record(const char* op, uid_t peer, const std::string& list, bool accepted) {
    const std::string path = Paths::resolve(CALL_LOG);
    Mkdir::ensure_directory_existence_and_mode(path.substr(0, path.rfind('/')), 0700);
    std::ofstream(path, std::ios::app) << json{{"op", op}, {"uid", peer}, {"list", list}, {"accepted", accepted}}.dump()
                                       << "\n";
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The account the call acts for: the domain's owner, which must be the
// caller unless the caller is the superuser.
std::string owner_for(const Request& r, const std::string& domain) {
    const std::string owner = AcctUtils::DomainOwner::getdomainowner(domain);
    if (owner.empty() || owner == "root") throw Refused("The domain has no owner.");
    if (r.peer_uid != 0 && PwCache::getpwuid_name(r.peer_uid).value_or("") != owner)
        throw Refused("The caller does not own the domain.");
    return owner;
}

List checked_list(const Request& r, const json& name_arg, const json& domain_arg) {
    if (!name_arg.is_string() || !domain_arg.is_string()) throw Refused("The list name and domain must be texts.");
    List l;
    l.name = name_arg.get<std::string>();
    l.domain = domain_arg.get<std::string>();
    if (!Validate::Domain::Tiny::validdomainname(l.domain, true) || lower(l.domain) != l.domain)
        throw Refused("Invalid domain.");
    if (l.name.empty() || l.name.find_first_of(".-_") == 0 || lower(l.name) != l.name ||
        !Mailman::NameUtils::is_valid_name(Mailman::NameUtils::make_name(l.name, l.domain)))
        throw Refused("Invalid list name.");
    l.id = Mailman::NameUtils::make_name(l.name, l.domain);
    l.account = owner_for(r, l.domain);
    return l;
}

std::string list_dir(const List& l) { return Paths::resolve(Mailman::Filesys::get_list_dir(l.id)); }

bool is_real_dir(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string password_arg(const json& v) {
    if (!v.is_string() || v.get<std::string>().empty()) throw Refused("The password must be a non-empty text.");
    const std::string pw = v.get<std::string>();
    if (pw.find('\0') != std::string::npos) throw Refused("The password may not hold a NUL byte.");
    return pw;
}

// The list's directory locked for a change of its configuration.
class Locked {
public:
    explicit Locked(const List& l) : dir_(list_dir(l)), fd_(::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)) {
        if (!fd_) throw Refused("The list “" + l.name + "@" + l.domain + "” does not exist.");
        if (::flock(fd_.get(), LOCK_EX) != 0) throw std::runtime_error("The list cannot be locked.");
        path_ = Mailman::StandIn::config_path(l.id);
    }
    json read() const {
        auto text = LoadFile::load_if_exists(path_);
        json data = text ? json::parse(*text, nullptr, false) : json::object();
        return data.is_object() ? data : json::object();
    }
    void write(const json& data) const { FileUtils::Write::overwrite(path_, data.dump(), PRIVATE_MODE); }

private:
    std::string dir_;
    FileUtils::Fd fd_;
    std::string path_;
};

void ensure_dir(const std::string& production_path, mode_t mode) {
    Mkdir::ensure_directory_existence_and_mode(Paths::resolve(production_path), mode);
}

std::string create_list(const Request& r, const std::vector<json>& a) {
    if (a.size() < 3) throw Refused("CREATE_LIST takes a name, a password and a domain.");
    const List l = checked_list(r, a[0], a[2]);
    const std::string password = password_arg(a[1]);
    const bool is_private = a.size() > 3 && Value::is_true(a[3]);
    ensure_dir(Mailman::Filesys::MAILMAN_DIR(), PUBLIC_DIR_MODE);
    ensure_dir(Mailman::Filesys::MAILING_LISTS_DIR(), PUBLIC_DIR_MODE);
    const std::string dir = list_dir(l);
    if (::mkdir(dir.c_str(), PUBLIC_DIR_MODE) != 0) {
        if (errno == EEXIST) throw Refused("The list “" + l.name + "@" + l.domain + "” already exists.");
        throw std::runtime_error(std::string("The list directory cannot be made: ") + std::strerror(errno));
    }
    json config = {{"owners", json::array({l.account})},
                   {"moderators", json::array()},
                   {"password_hash", Auth::Generate::generate_password_hash(password)}};
    for (const auto& [name, opt] : Mailman::StandIn::privacy_options())
        config[name] = is_private ? opt.private_value : opt.public_value;
    try {
        Locked(l).write(config);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        throw;
    }
    return "The mailing list “" + l.name + "@" + l.domain + "” was created.\n";
}

std::string delete_list(const Request& r, const std::vector<json>& a) {
    if (a.size() < 2) throw Refused("DELETE_LIST takes a name and a domain.");
    const List l = checked_list(r, a[0], a[1]);
    const std::string dir = list_dir(l);
    if (!is_real_dir(dir)) throw Refused("The list “" + l.name + "@" + l.domain + "” does not exist.");
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) throw std::runtime_error("The list directory cannot be removed: " + ec.message());
    return "The mailing list “" + l.name + "@" + l.domain + "” was deleted.\n";
}

std::string set_password(const Request& r, const std::vector<json>& a) {
    if (a.size() < 3) throw Refused("SET_PASSWORD takes a name, a password and a domain.");
    const List l = checked_list(r, a[0], a[2]);
    const std::string password = password_arg(a[1]);
    Locked locked(l);
    json config = locked.read();
    config["password_hash"] = Auth::Generate::generate_password_hash(password);
    locked.write(config);
    return "The password of the mailing list “" + l.name + "@" + l.domain + "” was changed.";
}

std::string set_privacy_options(const Request& r, const std::vector<json>& a) {
    if (a.empty() || !a[0].is_object()) throw Refused("SET_PRIVACY_OPTIONS takes a map.");
    const List l = checked_list(r, a[0].value("list_name", json()), a[0].value("list_domain", json()));
    json settings = a[0];
    settings.erase("list_name");
    settings.erase("list_domain");
    if (settings.empty()) throw Refused("No privacy option was given.");
    const auto invalid = Mailman::StandIn::find_invalid(settings);
    if (!invalid.empty()) throw Refused("“" + invalid.begin()->first + "”: " + invalid.begin()->second);
    Locked locked(l);
    json config = locked.read();
    for (const auto& [name, value] : settings.items()) config[name] = static_cast<int>(Value::to_integer(value));
    locked.write(config);
    return "";
}

std::string generate_otp(const Request& r, const std::vector<json>& a) {
    if (a.size() < 2) throw Refused("GENERATE_OTP takes a name and a domain.");
    const List l = checked_list(r, a[0], a[1]);
    Locked locked(l);
    json config = locked.read();
    const std::string token = Rand::Get::getranddata(OTP_LENGTH);
    config["otp"] = {{"sha256", Digest::sha256_hex(token)}, {"expires", std::time(nullptr) + OTP_LIFETIME}};
    locked.write(config);
    return token;
}

json get_config(const Request& r, const std::vector<json>& a) {
    if (a.empty() || !a[0].is_string()) throw Refused("GET_CONFIG takes a list id.");
    const auto parts = Mailman::NameUtils::_parse_name(a[0].get<std::string>());
    if (!parts) throw Refused("Invalid list id.");
    const List l = checked_list(r, json(parts->first), json(parts->second));
    json config = Locked(l).read();
    config.erase("password_hash");
    config.erase("otp");
    return config;
}

// Bytes of the regular files below `dir`, links not followed.
std::uintmax_t bytes_below(const std::string& dir) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) total += it->file_size(ec);
    return total;
}

// Writes a file of the account's data directory as the account's own.
void write_owned(const std::string& path, const std::string& text, const PwCache::Entry& pw) {
    FileUtils::Write::overwrite(path, text, PRIVATE_MODE);
    [[maybe_unused]] int rc = ::chown(path.c_str(), pw.uid, pw.gid);
}

json export_lists(const Request& r) {
    if (r.peer_uid == 0) throw Refused("EXPORT_LISTS acts for the calling account.");
    const auto pw = PwCache::getpwuid_noshadow(r.peer_uid);
    if (!pw) throw Refused("Unknown caller.");
    json info = json::object();
    std::string usage;
    std::uintmax_t total = 0;
    std::error_code ec;
    for (fs::directory_iterator it(Paths::resolve(Mailman::Filesys::MAILING_LISTS_DIR()), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string id = it->path().filename().string();
        const auto parts = Mailman::NameUtils::_parse_name(id);
        if (!parts || !it->is_directory() || AcctUtils::DomainOwner::getdomainowner(parts->second) != pw->name) continue;
        const std::uintmax_t bytes = bytes_below(it->path().string());
        total += bytes;
        usage += id + "=" + std::to_string(bytes) + "\n";
        info[id] = {{"list", parts->first + "@" + parts->second}, {"domain", parts->second},
                    {"state", Mailman::ACTIVE_STATE}};
    }
    const std::string base = UserDatastore::get_path(pw->name);
    ensure_dir(base.substr(0, base.rfind('/')), 0711);
    const std::string dir = Paths::resolve(base);
    Mkdir::ensure_directory_existence_and_mode(dir, 0700);
    [[maybe_unused]] int rc = ::chown(dir.c_str(), pw->uid, pw->gid);
    write_owned(dir + "/" + std::string(Mailman::LIST_USAGE_FILE), usage, *pw);
    write_owned(dir + "/" + std::string(Email::Lists::DISK_USAGE_FILE), std::to_string(total) + "\n", *pw);
    write_owned(dir + "/" + std::string(Mailman::LIST_INFO_FILE), YAML::Dump(info), *pw);
    return json(1);
}

Reply sync_delegates(const Request& r) {
    const json& d = r.data;
    if (!d.is_object()) return Reply::failure("SYNC_DELEGATES takes a map.");
    const json delegates = d.value("delegates", json());
    if (!delegates.is_array()) return Reply::failure("The delegates must be a list.");
    List l;
    try {
        l = checked_list(r, d.value("list_name", json()), d.value("list_domain", json()));
        for (const auto& who : delegates) {
            if (!who.is_string() || !Validate::EmailOrvane::is_valid(who.get<std::string>()) ||
                lower(who.get<std::string>().substr(who.get<std::string>().find('@') + 1)) != l.domain)
                throw Refused("Each delegate must be an address of the list’s domain.");
        }
        Locked locked(l);
        json config = locked.read();
        config["moderators"] = delegates;
        locked.write(config);
    } catch (const std::exception& e) {
        record(Ops::SYNC_DELEGATES, r.peer_uid, l.id, false);
        return Reply::failure(e.what());
    }
    record(Ops::SYNC_DELEGATES, r.peer_uid, l.id, true);
    return Reply::ok(1);
}

using Op = std::function<json(const Request&, const std::vector<json>&)>;

// The list a call names, for the log (nothing of the other arguments).
std::string list_named(const std::vector<json>& a) {
    if (a.empty()) return "";
    if (a[0].is_object()) return Value::to_text(a[0].value("list_name", json())) + "@" + Value::to_text(a[0].value("list_domain", json()));
    std::string out = Value::to_text(a[0]);
    if (a.size() == 2) out += "@" + Value::to_text(a[1]);
    if (a.size() >= 3) out += "@" + Value::to_text(a[2]);
    return out;
}

void add(const char* function, Op op) {
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), Ops::ADMIN_MODULE, function, "call"},
                     [function, op](const Request& r) {
                         const auto args = r.call_args();
                         try {
                             json answer = op(r, args);
                             record(function, r.peer_uid, list_named(args), true);
                             return Reply::values({answer});
                         } catch (const Refused& e) {
                             record(function, r.peer_uid, list_named(args), false);
                             return Reply::exception("Orvane::Exception::InvalidParameter", e.what());
                         } catch (const std::exception& e) {
                             record(function, r.peer_uid, list_named(args), false);
                             return Reply::exception("Orvane::Exception::Generic", std::string(function) + " failed: " + e.what());
                         }
                     });
}

}  // namespace

void register_handlers() {
    add(Ops::CREATE_LIST, [](const Request& r, const std::vector<json>& a) { return json(create_list(r, a)); });
    add(Ops::DELETE_LIST, [](const Request& r, const std::vector<json>& a) { return json(delete_list(r, a)); });
    add(Ops::SET_PASSWORD, [](const Request& r, const std::vector<json>& a) { return json(set_password(r, a)); });
    add(Ops::SET_PRIVACY_OPTIONS,
        [](const Request& r, const std::vector<json>& a) { return json(set_privacy_options(r, a)); });
    add(Ops::GENERATE_OTP, [](const Request& r, const std::vector<json>& a) { return json(generate_otp(r, a)); });
    add(Ops::GET_CONFIG, [](const Request& r, const std::vector<json>& a) { return get_config(r, a); });
    add(Ops::EXPORT_LISTS, [](const Request& r, const std::vector<json>&) { return export_lists(r); });
    register_handler({std::string(Wrap::DEFAULT_NAMESPACE), Ops::ADMIN_MODULE, Ops::SYNC_DELEGATES, "adminfetch"},
                     sync_delegates);
}

}  // namespace Orvane::Wrapd::MailmanHandlers

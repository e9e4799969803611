/*
 * Reads and changes the team file of an account. Names are checked before they become part of a
 * path, and both writers go through change_team, which opens the file as a transaction, hands the
 * "users" object to a callback and saves the result. Passwords are hashed before that transaction
 * starts, and the reader strips the hash from what it returns. The registered component exposes
 * only reading a user and setting a password.
 */
#include "platform/Orvane/Team/ConfigFile.hpp"

#include <crypt.h>
#include <fcntl.h>
#include <string.h>

#include <memory>

#include "Orvane/Exception.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Team/Config.hpp"
#include "Orvane/Transaction/File/JSON.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "platform/Orvane/Team/Features.hpp"

namespace Orvane::Team::ConfigFile {
namespace {

using json = nlohmann::json;

constexpr mode_t FILE_MODE = 0600;
constexpr mode_t DIR_MODE = 0755;
constexpr const char* HASH_PREFIX = "$6$";  // SHA-512
constexpr const char* PASSWORD_KEY = "password";
constexpr const char* TEXT_KEYS[] = {"contact_email", "secondary_contact_email", "locale"};

void check_name(std::string_view name, std::string_view what) {
    // The validity test must come first: front() may not be called on an empty name.
    if (!Validate::FilesystemNodeName::is_valid(name) || name.front() == '.')
        throw Exception::InvalidParameter("“[_1]” is not a valid [_2].", {std::string(name), std::string(what)});
}

// It never returns, so callers may use the looked-up value straight after the test that calls it.
[[noreturn]] void not_found(std::string_view owner, std::string_view user) {
    throw Config::NotFound("The team user “[_1]” does not exist.", {std::string(user)},
                           {{"owner", std::string(owner)}, {"team_user", std::string(user)}});
}

// Makes a salted hash with a fresh salt per call, so the same password gives different text each
// time. It throws rather than return an empty hash.
std::string hash_password(std::string_view password) {
    if (password.empty()) throw Exception::InvalidParameter("The password cannot be empty.");
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    // A null pointer for the random bytes makes the library draw them from the system, and a count
    // of 0 selects its default cost.
    if (::crypt_gensalt_rn(HASH_PREFIX, 0, nullptr, 0, setting, sizeof setting) == nullptr)
        throw Exception::Generic("The system failed to make a password salt.");
    // The work area is too large to put on the stack lightly, hence the heap.
    auto data = std::make_unique<crypt_data>();
    // crypt_rn needs a NUL-terminated string, which a string_view does not promise.
    const std::string phrase(password);
    const char* hashed = ::crypt_rn(phrase.c_str(), setting, data.get(), sizeof(crypt_data));
    // The result points into the work area, so it is copied out before the wipe below. A result
    // starting with '*' is the library's failure mark, not a hash.
    std::string out = hashed != nullptr && hashed[0] != '*' ? hashed : "";
    ::explicit_bzero(data.get(), sizeof(crypt_data));
    if (out.empty()) throw Exception::Generic("The system failed to hash the password.");
    return out;
}

json public_entry(const json& entry) {
    // Works on a copy, so erasing the hash does not touch the document. An entry that is no object
    // yields just the three empty text fields.
    json out = entry.is_object() ? entry : json::object();
    out.erase(PASSWORD_KEY);
    for (const char* k : TEXT_KEYS)
        if (!out.contains(k) || !out[k].is_string()) out[k] = "";
    return out;
}

// Runs `change` on the team document under the file's lock and saves it.
// Without `create`, a missing file is the owner's missing team.
void change_team(std::string_view owner, bool create, const std::function<void(json& users)>& change) {
    const std::string path = config_path(owner);
    // The directory has to exist before the transaction can create the file in it.
    if (create) Mkdir::ensure_directory_existence_and_mode(Paths::resolve(Features::TEAM_DIR), DIR_MODE);
    auto t = Transaction::File::JSON::open({.path = path,
                                            .permissions = FILE_MODE,
                                            .sysopen_flags = create ? O_CREAT : 0,
                                            .restore_original_permissions = true});
    if (!t) throw Config::NotFound("The account “[_1]” has no team.", {std::string(owner)},
                                   {{"owner", std::string(owner)}});
    json doc = t->get_data();
    // A document that is no object, as in a file with no content yet, starts over as an empty one.
    if (!doc.is_object()) doc = json::object();
    doc["owner"] = std::string(owner);
    // Indexing adds a null "users" when there is none, and the test then turns it into an object;
    // the callback can rely on getting an object.
    if (!doc["users"].is_object()) doc["users"] = json::object();
    // If the callback throws, the two steps below are skipped and nothing is saved.
    change(doc["users"]);
    t->set_data(std::move(doc));
    t->save_and_close_or_die();
}

const bool registered = Registry::add(
    {std::string(CONFIG_MODULE), {}, {},
     ConfigInterface{[](const std::string& o, const std::string& u) { return get_team_user(o, u); },
                     [](const std::string& o, const std::string& u, const std::string& p) {
                         set_password(o, u, p);
                     }}});

}  // namespace

std::string config_path(std::string_view owner) {
    check_name(owner, "account name");
    return Paths::resolve(std::string(Features::TEAM_DIR) + "/" + std::string(owner));
}

json get_team_user(std::string_view owner, std::string_view team_user) {
    const std::string path = config_path(owner);
    check_name(team_user, "team user name");
    auto text = LoadFile::load_if_exists(path);
    if (!text) not_found(owner, team_user);
    json doc;
    try {
        doc = JSON::Load(*text, path);
    } catch (const std::exception& e) {
        throw Exception::Generic("The system failed to read the team configuration “[_1]”: [_2]",
                                 {path, Exception::get_string(e)});
    }
    const std::string name(team_user);
    // Tests each level before going deeper. Indexing may add a null "users", but only to this copy
    // in memory.
    if (!doc.is_object() || !doc["users"].is_object() || !doc["users"].contains(name)) not_found(owner, team_user);
    return public_entry(doc["users"][name]);
}

void set_password(std::string_view owner, std::string_view team_user, std::string_view password) {
    check_name(team_user, "team user name");
    // Hashing is slow on purpose, so it is done before the file is locked. An empty password is
    // also refused here, before the file is opened.
    const std::string hash = hash_password(password);
    change_team(owner, false, [&](json& users) {
        const std::string name(team_user);
        if (!users.contains(name) || !users[name].is_object()) not_found(owner, team_user);
        // Only the hash is replaced; the user's other fields stay.
        users[name][PASSWORD_KEY] = hash;
    });
}

void add_team_user(std::string_view owner, std::string_view team_user, json fields) {
    check_name(team_user, "team user name");
    if (!fields.is_object()) fields = json::object();
    // A password that is not a string makes get throw, so nothing is stored in that case.
    if (fields.contains(PASSWORD_KEY)) fields[PASSWORD_KEY] = hash_password(fields[PASSWORD_KEY].get<std::string>());
    // The whole entry is replaced: fields given without a password drop the hash an existing user
    // had.
    change_team(owner, true, [&](json& users) { users[std::string(team_user)] = fields; });
}

}  // namespace Orvane::Team::ConfigFile

/*
 * Loads a domain's list delegates into a JSON document, answers queries from it and edits it in
 * memory. `PrivsReader` holds the queries and the edits; `Privs` adds the lock and the write to
 * disk. Edits reach the file only through `Privs::save`, which also ends the session, so all
 * changes must come before it. Both classes are registered as factories behind the `PrivsStore`
 * interface.
 */
#include "platform/Orvane/Email/Privs.hpp"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Orvane/Email/Files.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeFile.hpp"
#include "Orvane/Validate/Domain/Tiny.hpp"

namespace Orvane::Email {

namespace {

constexpr mode_t PRIVS_MODE = 0640;

// Empty text counts as no data because the writer's open creates an empty file before reading it.
// With exceptions turned off, bad JSON yields a discarded value, which fails the object test just
// as a valid "[]" does.
nlohmann::json parse(const std::optional<std::string>& text, const std::string& path) {
    if (!text || text->empty()) return nlohmann::json::object();
    auto data = nlohmann::json::parse(*text, nullptr, false);
    if (!data.is_object())
        throw Exception::Generic("The mail privileges file “[_1]” is damaged.", {path});
    return data;
}

// Indexing inserts a null when "mailman" is missing, and anything that is not an object is
// replaced by an empty one. This changes the document, so the const queries use `find` instead.
nlohmann::json& lists(nlohmann::json& data) {
    if (!data["mailman"].is_object()) data["mailman"] = nlohmann::json::object();
    return data["mailman"];
}

// The writer's factory comes first and the reader's second. Both have the same type, so swapping
// them would still compile.
const bool registered = Registry::add(
    {std::string(PrivsStore::MODULE), {}, {},
     PrivsStore::Interface{[](const std::string& d) -> std::unique_ptr<PrivsStore> { return std::make_unique<Privs>(d); },
                      [](const std::string& d) -> std::unique_ptr<PrivsStore> {
                          return std::make_unique<PrivsReader>(d);
                      }}});

}  // namespace

// The name is validated first because it becomes a directory in the path.
std::string PrivsReader::path_for(const std::string& domain) {
    if (!Validate::Domain::Tiny::validdomainname(domain, true))
        throw Exception::InvalidParameter("“[_1]” is not a valid domain name.", {domain});
    const std::string home = Email::Hooks::homedir();
    if (home.empty()) throw Exception::Generic("The system does not know the home directory.");
    return Files::config_dir_under(home, domain) + "/" + std::string(PRIVS_FILE);
}

// Sets the path but loads nothing, leaving `Privs` to read the file once it holds the lock.
PrivsReader::PrivsReader(const std::string& domain, Locked) : path_(path_for(domain)) {}

PrivsReader::PrivsReader(const std::string& domain) : path_(path_for(domain)) {
    data_ = parse(LoadFile::load_if_exists(path_), path_);
}

bool PrivsReader::has_delegated_mailman_lists(const std::string& address) const {
    const auto it = data_.find("mailman");
    if (it == data_.end() || !it->is_object()) return false;
    for (const auto& [list, delegates] : it->items())
        if (delegates.is_array() && std::find(delegates.begin(), delegates.end(), address) != delegates.end())
            return true;
    return false;
}

// An unknown list gives an empty result, and entries that are not strings are left out.
std::vector<std::string> PrivsReader::get_mailman_list_delegates(const std::string& list) const {
    std::vector<std::string> out;
    const auto it = data_.find("mailman");
    if (it == data_.end() || !it->is_object() || !it->contains(list)) return out;
    for (const auto& d : (*it)[list])
        if (d.is_string()) out.push_back(d.get<std::string>());
    return out;
}

bool PrivsReader::delegate_has_access_to_mailman_list(const std::string& address, const std::string& list) const {
    const auto d = get_mailman_list_delegates(list);
    return std::find(d.begin(), d.end(), address) != d.end();
}

// The array is searched again before each addition, so repeats within `addresses` are dropped too:
// adding a, b, b to [a] gives [a, b]. An empty `addresses` still creates the list's entry.
void PrivsReader::add_mailman_delegates(const std::string& list, const std::vector<std::string>& addresses) {
    auto& entry = lists(data_)[list];
    if (!entry.is_array()) entry = nlohmann::json::array();
    for (const auto& a : addresses)
        if (std::find(entry.begin(), entry.end(), a) == entry.end()) entry.push_back(a);
}

// Removing a from [a, b] leaves [b]; removing b as well erases the list's key, so no empty array
// stays behind. Entries that are not strings are kept.
void PrivsReader::remove_mailman_delegates(const std::string& list, const std::vector<std::string>& addresses) {
    auto& all = lists(data_);
    if (!all.contains(list) || !all[list].is_array()) return;
    auto& entry = all[list];
    nlohmann::json kept = nlohmann::json::array();
    for (const auto& d : entry)
        if (!d.is_string() || std::find(addresses.begin(), addresses.end(), d.get<std::string>()) == addresses.end())
            kept.push_back(d);
    if (kept.empty())
        all.erase(list);
    else
        entry = kept;
}

void PrivsReader::remove_mailman_list(const std::string& list) { lists(data_).erase(list); }

// The names are copied first because `remove_mailman_delegates` can erase a list, which would
// invalidate an iterator over the same object.
void PrivsReader::remove_mailman_delegate_from_all_lists(const std::string& address) {
    std::vector<std::string> names;
    for (const auto& [list, _] : lists(data_).items()) names.push_back(list);
    for (const auto& list : names) remove_mailman_delegates(list, {address});
}

std::pair<bool, std::string> PrivsReader::save() {
    return {false, "The mail privileges were opened for reading only."};
}

// The lock comes before the read, so the data cannot be outdated by another writer that honours
// the lock. O_NOFOLLOW makes the open fail when the file itself is a symbolic link.
Privs::Privs(const std::string& domain) : PrivsReader(domain, Locked{}) {
    lock_ = SafeFile::safesysopen(fh_, path_, O_RDWR | O_CREAT | O_NOFOLLOW, PRIVS_MODE);
    if (!lock_)
        throw Exception::Generic("The system could not lock the mail privileges file “[_1]”: [_2]",
                                 {path_, std::string(std::strerror(errno))});
    try {
        data_ = parse(LoadFile::load_if_exists(path_), path_);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the lock is
        // released here.
        abort();
        throw;
    }
}

// Changes that were not saved are dropped.
Privs::~Privs() { abort(); }

// The lock is given up even when the write fails, so a second call reports a closed store; trying
// again takes a new `Privs` and the edits made anew.
std::pair<bool, std::string> Privs::save() {
    if (!lock_) return {false, "The mail privileges were already closed."};
    std::pair<bool, std::string> out{true, {}};
    try {
        FileUtils::Write::overwrite(path_, data_.dump(), PRIVS_MODE);
    } catch (const std::exception& e) {
        out = {false, Exception::get_string(e)};
    }
    abort();
    return out;
}

// `lock_` doubles as the sign that the store is open. Clearing it makes later calls do nothing, so
// the destructor does not release again after `save`.
void Privs::abort() noexcept {
    if (!lock_) return;
    SafeFile::safeclose(fh_, &*lock_);
    lock_.reset();
}

}  // namespace Orvane::Email

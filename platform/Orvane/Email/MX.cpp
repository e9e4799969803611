/*
 * Keeps per-domain mail settings in text files and answers which routing mode applies to a domain.
 * Changes pass through `change_map`, which treats reading, changing and replacing as one locked
 * step; `record_mode` supplies such a change. The lookup is registered during static
 * initialization, so the mail API can reach it through the registry.
 */
#include "platform/Orvane/Email/MX.hpp"

#include <sys/stat.h>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/API/Email/MX.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Mkdir.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Transaction/File/Raw.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Email::MX {
namespace {

constexpr mode_t MAP_FILE_MODE = 0644;
constexpr mode_t MAP_DIR_MODE = 0755;

}  // namespace

std::map<std::string, std::string> read_map(std::string_view file) {
    auto map = AcctUtils::Files::load_map(Paths::resolve(file), ":");
    return map ? *map : std::map<std::string, std::string>{};
}

// `change` edits the parsed map in place while the lock is held, so it should be short. If it
// throws, no new data has been set and the save is not reached.
void change_map(std::string_view file, const std::function<void(std::map<std::string, std::string>&)>& change) {
    const std::string path = Paths::resolve(file);
    // The directory is the panel's own: made when missing, its mode left
    // alone otherwise.
    const std::string dir = path.substr(0, path.rfind('/'));
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) Mkdir::ensure_directory_existence_and_mode(dir, MAP_DIR_MODE);
    auto txn = Transaction::File::Raw::open({.path = path, .permissions = MAP_FILE_MODE});
    // Read only after the transaction is open: a map loaded earlier could miss another writer's
    // change and undo it on saving.
    auto map = AcctUtils::Files::load_map(path, ":").value_or(std::map<std::string, std::string>{});
    change(map);
    std::string text;
    // The file is rebuilt from the map, so its lines come out in key order, whatever their order
    // was before.
    for (const auto& [key, value] : map) text += key + ": " + value + "\n";
    txn->set_data(std::move(text));
    // A check, even one that passes everything, makes the save a new file
    // renamed into place: the mail server never reads half a map.
    txn->save_and_close_or_die({.validate_cr = [](const std::string&) { return true; }});
}

// A recorded value that is not a known mode gives nothing, just like a domain without a line.
std::optional<std::string> recorded_mode(const std::string& domain) {
    auto map = read_map(ROUTING_MODES_FILE);
    auto it = map.find(domain);
    if (it == map.end()) return std::nullopt;
    return API::Email::canonical_routing_mode(it->second);
}

void record_mode(const std::string& domain, std::string_view mode) {
    // Checked before `change_map` is called, so an unknown mode neither takes the lock nor touches
    // the file.
    auto canonical = API::Email::canonical_routing_mode(mode);
    if (!canonical) throw Exception::Error::raw<Exception::InvalidParameter>("“" + std::string(mode) + "” is not a mail routing mode.");
    change_map(ROUTING_MODES_FILE, [&](auto& map) { map[domain] = *canonical; });
}

// Each source that yields no valid mode passes the question on to the next. For example.com with
// no usable record, the setting MXCHECK-example.com is tried, and a value there that is no mode
// ends in "auto". The user argument plays no part.
std::string get_mxcheck_configuration(const std::string& domain, const std::string&, const nlohmann::json& ovdata) {
    try {
        if (auto mode = recorded_mode(domain)) return *mode;
    } catch (const std::exception&) {
        // An unreadable file counts as no record.
    }
    const std::string key = std::string(API::Email::MXCHECK_SETTING_PREFIX) + domain;
    if (ovdata.is_object() && ovdata.contains(key))
        if (auto mode = API::Email::canonical_routing_mode(Value::to_text(ovdata[key]))) return *mode;
    return "auto";
}

namespace {
const bool registered = Registry::add(
    {API::Email::MXCHECK_MODULE, {}, {}, API::Email::MXCheckInterface{&get_mxcheck_configuration}});
}  // namespace

}  // namespace Orvane::Email::MX

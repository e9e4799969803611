// Interim functions of the API module "Email", until the mail accounts API
// registers its own under the same names: add_pop, delete_pop,
// edit_pop_quota, passwd_pop and dispatch_client_settings succeed without
// touching anything (the dispatcher journals each call, without the
// password); list_pops_with_disk lists the entries of the calling account's
// fixture, <root>/etc/orvane/interim_email/<user>.json (a JSON list of maps
// with "email", "_diskquota", ...; no file: no entries), through the
// arguments' filters, sorts and page.
#include <fstream>
#include <sstream>

#include "Orvane/API.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"

namespace {

constexpr std::string_view FIXTURE_DIR = "/etc/orvane/interim_email";

bool succeed(Orvane::Args&, Orvane::Result& result) {
    result.data(1);
    return true;
}

bool list_pops_with_disk(Orvane::Args& args, Orvane::Result& result) {
    nlohmann::json entries = nlohmann::json::array();
    const auto user = Orvane::PwCache::getusername();
    if (user && Orvane::Validate::FilesystemNodeName::is_valid(*user)) {
        std::ifstream in(Orvane::Paths::resolve(std::string(FIXTURE_DIR) + "/" + *user + ".json"));
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            entries = Orvane::JSON::parse(text.str(), {});
            if (!entries.is_array()) entries = nlohmann::json::array();
        }
    }
    result.data(std::move(entries));
    result.apply_any_filters_sorts_pagination(args);
    return true;
}

const bool registered = [] {
    for (const char* fn : {"add_pop", "delete_pop", "edit_pop_quota", "passwd_pop", "dispatch_client_settings"}) {
        Orvane::API::register_function("Email", fn, succeed);
    }
    Orvane::API::register_function("Email", "list_pops_with_disk", list_pops_with_disk);
    return true;
}();

}  // namespace

// ovsubaccount: creates a sub-account as the panel's account management
// does, through Orvane::UserManager::create_user run as the owning account.
//
//   ovsubaccount OWNER < attributes.json
//
// The attributes (username, domain, password, or send_invite for an
// invitation; services, alternate_email, team_owner, ...) come as one JSON
// object on standard input, so that no password shows on a command line.
// Services and invitations go through the privileged wrapper service, which
// must be running. Prints "user@domain guid"; on failure prints the reason
// on standard error and exits 1. Runs as root.
#include <unistd.h>

#include <iostream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "Orvane/AccessIds.hpp"
#include "Orvane/BinCheck.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Orvane.hpp"
#include "Orvane/UserManager.hpp"
#include "Orvane/Validate/Username.hpp"
#include "platform/Orvane/Platform/Accounts.hpp"

int main(int argc, char** argv) {
    if (auto rc = Orvane::BinCheck::check(argc, argv)) return *rc;
    if (argc != 2) {
        std::cerr << "usage: ovsubaccount OWNER < attributes.json\n";
        return 2;
    }
    const std::string owner = argv[1];
    try {
        if (::geteuid() != 0) throw std::runtime_error("run as root");
        if (!Orvane::Validate::Username::is_valid(owner)) throw std::runtime_error("the owner's name is not valid");
        const nlohmann::json attrs =
            nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()));
        if (!attrs.is_object()) throw std::runtime_error("the attributes must be a JSON object");
        Orvane::Platform::Accounts::install();
        Orvane::AccessIds::Code code = [owner, attrs]() -> Orvane::AccessIds::Values {
            Orvane::initcp(owner);
            const auto record = Orvane::UserManager::create_user(attrs);
            return {nlohmann::json(record->get("username").get<std::string>() + "@" +
                                   record->get("domain").get<std::string>() + " " + record->guid())};
        };
        const auto created = Orvane::AccessIds::do_as_user_with_exception({owner, code});
        std::cout << (created && created->is_string() ? created->get<std::string>() : std::string()) << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ovsubaccount: " << Orvane::Exception::get_string(e) << "\n";
        return 1;
    }
}

// ovwrapd: the privileged wrapper service stand-in as a program.
//
//   ovwrapd [--socket PATH] [--handler-timeout SECONDS]
//
// Listens on PATH (default: the wrapper socket under the installation root)
// until SIGTERM or SIGINT.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "Orvane/BinCheck.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/CustInfo/AdminHandlers.hpp"
#include "platform/Orvane/Ftp.hpp"
#include "platform/Orvane/Team/Features.hpp"
#include "platform/Orvane/Wrapd/FeatureHandlers.hpp"
#include "platform/Orvane/Wrapd/MailAccountHandlers.hpp"
#include "platform/Orvane/Wrapd/MailHandlers.hpp"
#include "platform/Orvane/Wrapd/MailmanHandlers.hpp"
#include "platform/Orvane/Wrapd/MXHandlers.hpp"
#include "platform/Orvane/Invite/Helpers.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

// Exit status 2 means an unknown option or one without its value, 1 means an exception reached the
// handler below, and 0 means run() returned. A result from BinCheck::check ends the program before
// any option is read.
int main(int argc, char** argv) {
    if (auto rc = Orvane::BinCheck::check(argc, argv)) return *rc;
    Orvane::Wrapd::ServerOptions options;
    // Set before the options are read so that --socket can replace it; a path given there is used
    // as it stands, without Paths::resolve.
    options.socket_path = Orvane::Paths::resolve(Orvane::Wrap::OVWRAPD_SOCKET_PATH);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--socket" && i + 1 < argc) {
            options.socket_path = argv[++i];
        } else if (arg == "--handler-timeout" && i + 1 < argc) {
            options.handler_timeout = std::strtod(argv[++i], nullptr);
        } else {
            std::cerr << "usage: ovwrapd [--socket PATH] [--handler-timeout SECONDS]\n";
            return 2;
        }
    }
    try {
        // Registration comes before the Server is built, because its constructor already listens:
        // a client that connects early still finds the handlers in place. Registering a key again
        // replaces its handler, so the order of these calls matters if two share a key.
        Orvane::Wrapd::register_builtin_handlers();
        Orvane::CustInfo::AdminHandlers::register_handlers();
        Orvane::Ftp::register_wrapd_handlers();
        Orvane::Wrapd::MailAccountHandlers::register_handlers();
        Orvane::Wrapd::register_mail_handlers();
        Orvane::Wrapd::MailmanHandlers::register_handlers();
        Orvane::Wrapd::MXHandlers::register_handlers();
        Orvane::Invite::Helpers::register_handlers();
        Orvane::Team::Features::install();
        Orvane::Wrapd::FeatureHandlers::register_handlers();
        Orvane::Wrapd::Server server(options);
        // Serves in this process, unlike start(), and blocks until a signal ends it.
        server.run();
    } catch (const std::exception& e) {
        std::cerr << "ovwrapd: " << Orvane::Exception::get_string(e) << "\n";
        return 1;
    }
    return 0;
}

// Orvane::ChangePasswd (stand-in): the panel's password-change service.
//
// change_password() writes a SHA-512 crypt(3) hash of the new password into
// the account's line of the shadow file under the installation root, under
// the file's transaction lock (the file is replaced whole, never seen
// half-written). A password below the required strength is refused before
// anything changes. The password is never logged or stored in clear.
//
// Registered as the component "Orvane::ChangePasswd" (interface below).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Orvane::ChangePasswd {

inline constexpr const char* SHADOW_FILE = "/etc/shadow";
// The application whose required strength a system password must reach.
inline constexpr const char* STRENGTH_APP = "passwd";

struct Request {
    std::string newpass{};
    std::string user{};
    std::vector<std::string> optional_services{};  // services also changed ("postgres")
    std::string ip{};                              // the client address
    std::string initiator{};                       // who asked for the change
    std::string origin{};                          // the application name
};

struct Answer {
    bool result = false;
    std::string message;   // why it failed, or a confirmation
    std::string rawout;    // the service's output
    std::vector<std::string> services;  // the services whose password changed
};

// Never throws: every failure is an answer with result false.
Answer change_password(const Request& request);

// The strength check the service applies: the password's strength and the
// strength required for STRENGTH_APP (default: Orvane::PasswdStrength::Check's
// rating and the server's minimum). Members left empty keep the current ones.
struct StrengthCheck {
    std::function<int(const std::string& password)> strength;
    std::function<int(const std::string& app)> required;
};
void set_strength_check(StrengthCheck check);

struct Interface {
    std::function<Answer(const Request&)> change_password;
};

}  // namespace Orvane::ChangePasswd

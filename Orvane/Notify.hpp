// Orvane::Notify: queueing a notification through the panel's notification
// service.
//
// The service is the component "Orvane::Notify" of the installation (its
// stand-in spools each notification as a file, platform/Orvane/Notify/
// Spool.hpp). A notification names its class (which notice), the
// application sending it, optionally a status and a priority, and the named
// values its class is built with, in order. The caller never uses an answer.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Orvane {

inline constexpr std::string_view NOTIFY_MODULE = "Orvane::Notify";

struct Notification {
    std::string class_name;   // the notice, "ContactInfo::Change"
    std::string application;  // who sends it
    nlohmann::json status;    // null when not given
    nlohmann::json priority;  // null when not given
    std::vector<std::pair<std::string, nlohmann::json>> constructor_args;  // named values, in order
};

// What the notification component provides.
struct NotifyInterface {
    std::function<void(const Notification&)> notification_class;
};

namespace Notify {

// Loads the service and queues the notification. Throws
// Exception::ModuleLoadError when the service is missing (or provides
// nothing to call), and what the service throws.
void notification_class(const Notification& notification);

}  // namespace Notify

}  // namespace Orvane

/*
 * Fetches the registered notification component and passes the notification to its function,
 * checking first that one is set, because calling an empty std::function would throw
 * std::bad_function_call instead of ModuleLoadError.
 */
#include "Orvane/Notify.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Notify {

void notification_class(const Notification& notification) {
    const auto& service = Registry::provided<NotifyInterface>(NOTIFY_MODULE);
    if (!service.notification_class)
        throw Exception::ModuleLoadError(
            {{"module", std::string(NOTIFY_MODULE)}, {"error", "The module provides no notification_class."}});
    service.notification_class(notification);
}

}  // namespace Orvane::Notify

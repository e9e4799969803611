#include "Orvane/Context.hpp"

#include <string>

#include "Orvane/Exception.hpp"

namespace Orvane::Context {

void _die_context(std::string_view context, std::string_view message) {
    std::string text = "Called in " + std::string(context) + " context";
    if (!message.empty()) text.append(": ").append(message);
    throw Exception::Error::raw<Exception::ContextError>(std::move(text));
}

}  // namespace Orvane::Context

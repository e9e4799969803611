// Orvane::Context: the error for a function called for a kind of result it
// does not give.
//
// C++ return types carry the shape of a result (a vector, a struct, a
// [[nodiscard]] value), so callers cannot ask for the wrong one and there is
// nothing to test at run time; code that receives a request for an unwanted
// shape by other means (an API argument, a helper's answer) raises the
// context error through _die_context.
#pragma once

#include <string_view>

namespace Orvane::Context {

// Throws Orvane::Exception::ContextError (raw text "Called in <context>
// context: <message>", or without ": <message>" when it is empty).
[[noreturn]] void _die_context(std::string_view context, std::string_view message = {});

}  // namespace Orvane::Context

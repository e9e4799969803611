// The built-in virtual methods and filters of the engine.
#pragma once

#include <map>
#include <string>
#include <variant>

#include "tt2/Engine.hpp"

namespace tt2::detail {

using VMethodTable = std::map<std::string, VMethod, std::less<>>;

void add_scalar_vmethods(VMethodTable& table);
void add_list_vmethods(VMethodTable& table);
void add_hash_vmethods(VMethodTable& table);

// A registered filter: a plain one (arguments ignored) or a factory.
using FilterEntry = std::variant<Filter, FilterFactory>;
using FilterTable = std::map<std::string, FilterEntry, std::less<>>;

void add_filters(FilterTable& table);

// The largest text or list the built-ins make (repeat, ranges, padding).
inline constexpr std::size_t kMaxBuilt = 64u << 20;

}  // namespace tt2::detail

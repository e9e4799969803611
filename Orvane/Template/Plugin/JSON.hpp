// Orvane::Template::Plugin::JSON: JSON for templates.
//
//   [% USE JSON %]
//   [% JSON.stringify(data) %]      JSON with every "<" written as "\u003c",
//                                   safe inside a <script> element
//   [% JSON.canonical.stringify(data) %]   the same with sorted keys
//   [% data = JSON.parse(text) %]   [% data = JSON.loadfile(path) %]
//
// Loading the plug-in also defines the methods `json` (a text as a JSON
// string; a list or hash dumped) and `json_safe` (the stringify form) of
// texts, lists and hashes.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tt2/Engine.hpp"

namespace Orvane::Template::Plugin::JSON {

inline constexpr const char* NAME = "JSON";
// What replaces "<" in stringify's output.
inline constexpr const char* LT_ESCAPE = "\\u003c";

// Defines the plug-in in `engine`.
void define(tt2::Engine& engine);
// The dump of `data` with every "<" replaced by LT_ESCAPE.
std::string stringify(const nlohmann::json& data, bool canonical = false);

}  // namespace Orvane::Template::Plugin::JSON

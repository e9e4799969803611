// Orvane::Template::Plugin::HTTP: HTTP helpers for templates.
//
//   [% USE HTTP %]
//   [% HTTP.STATUS_CODES.404 %]              Not Found
//   [% data = HTTP.parse(json_text) %]       JSON text to data
//   [% HTTP.make_query_string(map) %]        a=1&b=2
//   [% HTTP.get_client_url(request_uri) %]   https://host/path
#pragma once

#include "tt2/Engine.hpp"

namespace Orvane::Template::Plugin::HTTP {

inline constexpr const char* NAME = "HTTP";

// Defines the plug-in in `engine`.
void define(tt2::Engine& engine);
// The plug-in object.
tt2::Value make();

}  // namespace Orvane::Template::Plugin::HTTP

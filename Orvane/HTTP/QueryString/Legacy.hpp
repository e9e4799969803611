// Orvane::HTTP::QueryString::Legacy: the form parser's reading of a query
// string (or URL-encoded body) into an ordered map.
#pragma once

#include <string_view>

#include "Orvane/IxHash.hpp"

namespace Orvane::HTTP::QueryString::Legacy {

// The pairs of `text`: split at every "&", each piece at its first "=" (a
// piece without one is a name with an empty value), name and value decoded
// by form rules ("+" a space, %XX a byte). Empty pieces are skipped. A
// repeated name K is stored as K-0, K-1, ... (the first free number), so the
// map keeps every value in order of arrival. Never fails on malformed input.
IxHash legacy_parse_query_string_sr(std::string_view text);

}  // namespace Orvane::HTTP::QueryString::Legacy

// Orvane::Encoder::Tiny::Rare: the encoders that few pages need.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Encoder::Tiny::Rare {

// The text safe inside a CSS string or identifier: every ASCII byte other than
// a letter or digit becomes a CSS hex escape followed by a space ("<" gives
// "\3c "); bytes of multi-byte UTF-8 characters pass through.
std::string css_encode_str(std::string_view text);

}  // namespace Orvane::Encoder::Tiny::Rare

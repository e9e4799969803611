// Orvane::Encoder::URI: percent-encoding for URIs and form data.
//
// Encoding escapes every byte outside the unreserved set of RFC 3986
// (A-Z a-z 0-9 - . _ ~) as %XX with upper-case hex digits. Decoding turns
// "%" plus two hex digits into that byte and leaves any other "%" as it is.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::Encoder::URI {

// The text percent-encoded ("a b/c" gives "a%20b%2Fc").
std::string uri_encode_str(std::string_view text);

// Form decoding: every "+" becomes a space, then the %XX escapes are decoded
// ("a+b%20c" gives "a b c").
std::string uri_decode_str(std::string_view text);

// Only the %XX escapes are decoded; a "+" stays.
std::string uri_decode_str_noform(std::string_view text);

// The path with each piece between slashes encoded and the slashes kept
// ("/a b/c/" gives "/a%20b/c/").
std::string uri_encode_dirstr(std::string_view path);

}  // namespace Orvane::Encoder::URI

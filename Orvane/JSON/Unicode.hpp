// Orvane::JSON::Unicode: rewrites the \u escapes of a JSON text as UTF-8.
//
// The JSON readers decode escapes themselves (by the same rules); this is for
// callers that want the text with its escapes already turned into bytes.
#pragma once

#include <cstddef>
#include <string>

namespace Orvane::JSON::Unicode {

// Replaces in place every \uXXXX escape of `text` that is preceded by an even
// number of backslashes ("\\u0041" is a backslash and text, not "A"): a
// surrogate pair becomes the UTF-8 bytes of its character, any other value
// its UTF-8 bytes, except values below 32, the backslash (92) and the double
// quote (34), which stay escaped. Returns the number of escapes replaced.
// Throws Exception::InvalidParameter (name "text", the escape as value) for a
// tail surrogate without a lead, and a lead not followed by a tail escape.
std::size_t replace_unicode_escapes_with_utf8(std::string& text);

}  // namespace Orvane::JSON::Unicode

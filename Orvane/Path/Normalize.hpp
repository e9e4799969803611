// Orvane::Path::Normalize: lexical normalisation of paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::Path::Normalize {

// `path` without empty and "." components, each ".." taking away the
// component before it (links are not looked at): "/a/./b/../c/" is "/a/c",
// "../x/../../y" is "../../y", "/../a" is "/a". Nothing for an empty path.
std::optional<std::string> normalize(std::string_view path);

}  // namespace Orvane::Path::Normalize

// Orvane::UntrustedException: an exception rebuilt in the parent from the
// record of a forked child that may have run as an account user.
//
// The child's class name, text and fields arrive as data. The rebuilt object
// is of the named class when the family knows it (so it can be caught by its
// C++ type), else a family object that carries the name (isa answers for it);
// a class name that breaks the module-name rule becomes the root class. Its
// text is the child's text, its id the child's id, its fields the child's
// metadata (plain values only). The child's own stack trace is kept in the
// field "child_longmess".
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::UntrustedException {

// Builds the exception from the parts of a structured exception map.
// `string` may begin with the child's "(EID <id>) " prefix, which becomes the
// id. Never throws (except std::bad_alloc).
Exception::Ptr create(std::string_view cls, std::string_view string, std::string_view longmess,
                      const nlohmann::json& metadata);

// The same from a map with "class", "string", "longmess" and "metadata";
// nullptr when `map` is not such a map.
Exception::Ptr from_map(const nlohmann::json& map);

}  // namespace Orvane::UntrustedException

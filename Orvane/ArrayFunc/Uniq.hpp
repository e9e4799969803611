// Orvane::ArrayFunc::Uniq: distinct values of a list.
#pragma once

#include <string>
#include <vector>

namespace Orvane::ArrayFunc::Uniq {

// The distinct values of `list` in the order of their first appearance.
std::vector<std::string> uniq(const std::vector<std::string>& list);

}  // namespace Orvane::ArrayFunc::Uniq

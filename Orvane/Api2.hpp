// Orvane::Api2: the defaults of the API's record filters, sorts and pages.
#pragma once

#include <cstddef>
#include <string_view>

namespace Orvane::Api2::Filter {
// The comparison of a filter that names none.
inline constexpr std::string_view DEFAULT_TYPE = "contains";
}  // namespace Orvane::Api2::Filter

namespace Orvane::Api2::Sort {
// "lexicographic" (text, ignoring letter case), "numeric", or
// "numeric_zero_as_max" (numbers, 0 counting as the greatest).
inline constexpr std::string_view DEFAULT_METHOD = "lexicographic";
// True for the three method names above.
bool is_valid_sort_method(std::string_view method);
}  // namespace Orvane::Api2::Sort

namespace Orvane::Api2::Paginate {
inline constexpr std::size_t DEFAULT_PAGE_SIZE = 20;
}  // namespace Orvane::Api2::Paginate

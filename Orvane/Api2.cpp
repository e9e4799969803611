/*
 * Compares the name exactly, so letter case counts and "" is refused.
 */
#include "Orvane/Api2.hpp"

namespace Orvane::Api2::Sort {

bool is_valid_sort_method(std::string_view method) {
    return method == "lexicographic" || method == "numeric" || method == "numeric_zero_as_max";
}

}  // namespace Orvane::Api2::Sort

// Orvane::Form::Utils: the numbering of repeated form names, and the sort
// that keeps numbered repeats of one name in numeric order.
//
// The form parser stores the first value of a name K under K and the later
// ones under K-0, K-1, ... (uploads: NAME, then stem-2.ext, stem-3.ext, ...).
// RepeatNumbering hands out those keys in amortised constant time per key,
// however often a name repeats.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orvane::Form::Utils {

// `keys` sorted so that keys of one stem with a numeric suffix after their
// last hyphen (name-2, name-10) are in numeric order, each after the bare
// stem; all other keys are in byte order of their text (stem for numbered
// keys). "x-10", "x-9", "w" give "w", "x-9", "x-10". Never throws (except
// std::bad_alloc).
std::vector<std::string> restore_same_name_keys_order(std::vector<std::string> keys);

// Hands out the first free key of a name: the name itself, else the name
// with "-N" for N counting up from `first_number` (stem + "-N" + extension
// when split_extension is set: the extension is what follows the last dot).
class RepeatNumbering {
public:
    explicit RepeatNumbering(std::size_t first_number = 0, bool split_extension = false)
        : first_(first_number), split_extension_(split_extension) {}

    // The first candidate for which `taken` is false; each number is tried
    // at most once per name, so repeats cost constant time each.
    std::string unique(std::string_view name, const std::function<bool(const std::string&)>& taken);

private:
    std::size_t first_;
    bool split_extension_;
    std::unordered_map<std::string, std::size_t> next_;
};

}  // namespace Orvane::Form::Utils

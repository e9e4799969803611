// Orvane::FHUtils::Tiny: comparing handles, and descriptor bit strings.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace Orvane::FHUtils::Tiny {

// True when both are the same descriptor number. Two descriptors duplicated
// from one another are not the same.
bool are_same(int a, int b) noexcept;

// True when both are the same stream, or both have real descriptors (not 0,
// not -1) and these are equal.
bool are_same(std::FILE* a, std::FILE* b) noexcept;

// A bit string with bit `fd` set for each descriptor (bit 0 of byte 0 is
// descriptor 0; bit 5 is 0x20 of byte 0; descriptor 9 is 0x02 of byte 1).
// Negative numbers are skipped.
std::string to_bitmask(const std::vector<int>& fds);

}  // namespace Orvane::FHUtils::Tiny

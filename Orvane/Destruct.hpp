// Orvane::Destruct: tells destructors whether the process is ending.
//
// Once the program has returned from main or called exit(), objects of static
// storage are being destroyed and what they refer to may be gone; guards then
// skip their work.
#pragma once

namespace Orvane::Destruct {

// True once the process has started its exit sequence (after main returned
// or exit() was called, when this library's exit handler has run). Never
// throws.
bool in_dangerous_global_destruction() noexcept;

}  // namespace Orvane::Destruct

// Orvane::Parser::Vars: process-wide settings of the page output.
#pragma once

namespace Orvane::Parser::Vars {

// Set while output is produced in the alternate (machine-readable) mode;
// texts then stay fixed English instead of being localised.
inline bool altmode = false;

}  // namespace Orvane::Parser::Vars

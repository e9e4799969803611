// Orvane::Fcntl: open flags composed by name.
//
//   int flags = Fcntl::or_flags({"O_WRONLY", "O_CREAT", "O_CLOEXEC"});
#pragma once

#include <string>
#include <vector>

namespace Orvane::Fcntl {

// The bitwise OR of the named constants of Orvane::Fcntl::Constants. Results
// are kept per list of names for the life of the process. Throws
// Orvane::Exception::InvalidParameter naming the first unknown name.
long or_flags(const std::vector<std::string>& names);

}  // namespace Orvane::Fcntl

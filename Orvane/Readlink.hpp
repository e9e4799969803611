// Orvane::Readlink: complete resolution of a path's symbolic links.
#pragma once

#include <string>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::IO {
// A symbolic link on the way belongs to a user the process must not trust
// (fields "path" = the link, "owner" = its uid).
class UntrustedSymlinkError : public Error {
    ORVANE_EXCEPTION_CLASS_BODY(UntrustedSymlinkError, Error, "IO::UntrustedSymlinkError")
protected:
    std::string fields_phrase(Args& args) const override;
};
}  // namespace Orvane::Exception::IO

namespace Orvane::Readlink {

// Links followed before a path counts as a loop.
inline constexpr int MAX_LINKS = 40;

struct DeepOptions {
    // Refuse every link that is not owned by root or the effective user.
    bool trusted_links_only = false;
};

// `path` with every symbolic link on it (in any component) replaced by its
// target, "." and ".." taken as the file system sees them, repeated slashes
// dropped. A relative path stays relative to the working directory. The part
// from the first component that does not exist on is kept as written.
// Throws Exception::IO::SymlinkReadError (path, error; ELOOP after MAX_LINKS
// links), Exception::IO::UntrustedSymlinkError, and InvalidParameter for an
// empty path or one with a NUL byte.
std::string deep(const std::string& path, const DeepOptions& options = {});

}  // namespace Orvane::Readlink

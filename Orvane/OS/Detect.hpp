// Orvane::OS::Detect: the release-file reader behind Orvane::OS.
//
// It reads the distribution identifier and release numbers from the
// os-release(5) file and keeps them in a symbolic link whose target text is
// "os|distro|major|minor|build", so that later processes need not parse the
// file again. An override link beside it (a custom identity) pins the kept
// identity whatever the release file says.
#pragma once

#include <string>
#include <string_view>

namespace Orvane::OS::Detect {

// Fixed locations (resolved through Orvane::Paths).
inline constexpr std::string_view RELEASE_FILE = "/etc/os-release";
inline constexpr std::string_view CACHE_DIR = "/var/orvane";
inline constexpr std::string_view CACHE_LINK = "/var/orvane/os.cache";
inline constexpr std::string_view OVERRIDE_LINK = "/var/orvane/os.custom";
// When this file exists, the distribution identifier becomes DERIVED_DISTRO.
inline constexpr std::string_view DERIVED_MARKER_FILE = "/etc/derived-release";
inline constexpr std::string_view DERIVED_DISTRO = "derivedlinux";
// The kernel name of the identity.
inline constexpr std::string_view KERNEL_NAME = "linux";
// The argument that get_os_info insists on.
inline constexpr std::string_view CONFIRMATION = "i_am_the_os_facade";

struct Identity {
    std::string os;
    std::string distro;
    std::string major;
    std::string minor;
    std::string build;
    bool operator==(const Identity&) const = default;
};

// The identity: from the cache link when it is current (the override link
// exists, or the release file is missing, or the release file is older than
// the link), else from the release file, which the superuser then records in
// the link. Throws Exception::InvalidParameter without the CONFIRMATION
// argument; Exception::Generic naming the four values when the release file
// lacks the distribution or a number, or a value holds '|' (the cache
// separator).
Identity get_os_info(std::string_view confirmation);

// The identity read from an os-release text (no cache involved). Throws as
// get_os_info.
Identity parse_release(std::string_view text, bool derived);

// Removes both links. Never throws.
void remove_links();

}  // namespace Orvane::OS::Detect

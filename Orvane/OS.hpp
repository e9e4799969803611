// Orvane::OS: which Linux distribution and release the server runs, and its
// answers to the questions the panel asks about it (paths, package manager,
// service names, supported features).
//
// One distribution object is made per process from the identity of
// Orvane::OS::Detect: the component named CLASS_PREFIX + the distribution
// identifier with its first letter upper-cased + the major number
// ("Orvane::OS::Debian12"), or FALLBACK_CLASS when no such component is
// registered. The classes are installation components (their stand-ins live
// in platform/); this facade only forwards the property names it knows.
//
//   std::string file = Orvane::OS::pam_file_controlling_crypt_algo();
//   nlohmann::json v = Orvane::OS::get("is_systemd");
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/OS/Detect.hpp"

namespace Orvane::OS {

using json = nlohmann::json;
using Identity = Detect::Identity;

inline constexpr std::string_view CLASS_PREFIX = "Orvane::OS::";
inline constexpr std::string_view FALLBACK_CLASS = "Orvane::OS::Linux";
inline constexpr std::string_view ALL_MODULE = "Orvane::OS::All";
// clear_cache() works only while this module is loaded (test policy).
inline constexpr std::string_view TEST_POLICY_MODULE = "Test::Orvane::Policy";

// What a distribution class provides: its answer to one property for the
// given identity, or nothing when it cannot answer that property.
struct DistributionInterface {
    std::function<std::optional<json>(const Identity& identity, std::string_view property)> answer;
};

// What the table of all distributions provides: distribution identifier ->
// {"pretty_distro": text, "majors": [numbers]} for the supported ones.
struct AllInterface {
    json supported_distros;
};

// The fields of the process's identity. Throw as Detect::get_os_info.
std::string distro();
std::string major();
std::string minor();
std::string build();
const Identity& identity();

// Every property name the facade forwards.
const std::vector<std::string>& supported_methods();

// The distribution object's answer to `property`. Throws Exception::Generic
// (with a stack trace) for a name not in supported_methods() or one that the
// distribution class cannot answer.
json get(std::string_view property);

// The properties the system reads, by name.
std::string pam_file_controlling_crypt_algo();
json binary_locations();
std::string base_distro();

// Whether the list property holds `value`. Throws Exception::Generic when
// the property does not give a list, and as get().
bool list_contains_value(std::string_view property, const json& value);

// Throws Exception::Generic when the base distribution is "ubuntu".
void assert_unreachable_on_ubuntu();

// The display name of `distro` from the table of supported distributions;
// nothing when the table or the distribution is unknown.
std::optional<std::string> lookup_pretty_distro(std::string_view distro);

// Forget the distribution object. clear_cache throws Exception::Generic
// unless TEST_POLICY_MODULE is loaded. The other two also remove the
// identity links, so the next process reads the release file again.
void clear_cache();
void clear_cache_after_cloudlinux_update();
void flush_disk_caches();

}  // namespace Orvane::OS

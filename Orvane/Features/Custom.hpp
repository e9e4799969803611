// Orvane::Features::Custom: custom features declared by the installation in
// a YAML file with the lists "configurable" and "always_on".
//
// Without the file every feature counts as configurable and none as always
// on.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Orvane::Features {

class Custom {
public:
    static constexpr const char* CUSTOM_FEATURES_FILE = "/var/orvane/features/custom_features.yaml";

    // Reads the file (under the installation root) once; a file that does
    // not parse counts as missing, with a warning. Never throws.
    Custom();

    bool custom_file_exists() const { return exists_; }
    const std::set<std::string>& configurable() const { return configurable_; }
    const std::set<std::string>& always_on() const { return always_on_; }
    bool is_configurable(std::string_view feature) const;
    bool is_always_on(std::string_view feature) const;
    // Configurable or always on.
    bool is_available(std::string_view feature) const;

private:
    bool exists_ = false;
    std::set<std::string> configurable_;
    std::set<std::string> always_on_;
};

}  // namespace Orvane::Features

/*
 * Loads two lists of feature names from a YAML file on construction and answers queries from them.
 * While exists_ is false, every name counts as configurable and none as always on.
 */
#include "Orvane/Features/Custom.hpp"

#include <yaml-cpp/yaml.h>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Paths.hpp"

namespace Orvane::Features {

Custom::Custom() {
    auto text = AcctUtils::Files::read_file(Paths::resolve(CUSTOM_FEATURES_FILE));
    if (!text) return;
    try {
        YAML::Node doc = YAML::Load(*text);
        // A key that is absent or not a sequence leaves its set empty, and entries that are not
        // scalars are skipped.
        auto take = [&](const char* key, std::set<std::string>& into) {
            if (doc[key] && doc[key].IsSequence())
                for (const auto& n : doc[key])
                    if (n.IsScalar()) into.insert(n.as<std::string>());
        };
        take("configurable", configurable_);
        take("always_on", always_on_);
        // Set last, so an exception while either list is read leaves it untouched.
        exists_ = true;
    } catch (const std::exception& e) {
        Debug::log_warn(std::string("The custom features file does not parse: ") + e.what());
        // The first list may already be filled when the second one throws, so both are emptied.
        configurable_.clear();
        always_on_.clear();
    }
}

bool Custom::is_configurable(std::string_view f) const {
    return !exists_ || configurable_.contains(std::string(f));
}

bool Custom::is_always_on(std::string_view f) const { return exists_ && always_on_.contains(std::string(f)); }

bool Custom::is_available(std::string_view f) const { return is_configurable(f) || is_always_on(f); }

}  // namespace Orvane::Features

#include "Orvane/Features/Load.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/AcctUtils/Hooks.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Validate/FilesystemNodeName.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Features::Load {

std::optional<std::string> featurelist_file(std::string_view list) {
    if (!Validate::FilesystemNodeName::is_valid(list) || list.front() == '.') return std::nullopt;
    return Paths::resolve(std::string(FEATURES_DIR) + "/" + std::string(list));
}

bool is_feature_list(std::string_view list) {
    auto file = featurelist_file(list);
    struct stat st {};
    return file && ::stat(file->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<FeatureMap> load_feature_file(const std::string& path) {
    return AcctUtils::Files::load_map(path, "=");
}

FeatureMap load_featurelist(std::string_view list, bool quiet) {
    auto file = featurelist_file(list);
    if (!file) throw Exception::InvalidParameter("“[_1]” is not a valid feature list name.", {std::string(list)});
    if (auto map = load_feature_file(*file)) return *map;
    int err = errno;
    if (err == EACCES && ::geteuid() != 0) {
        try {
            auto answer = AcctUtils::Hooks::get().adminbin_call("Orvane", "Features", "LOAD_FEATURELIST",
                                                                 nlohmann::json::array({std::string(list)}));
            FeatureMap out;
            if (answer.is_object())
                for (auto& [k, v] : answer.items()) out[k] = Value::to_text(v);
            return out;
        } catch (const std::exception& e) {
            if (!quiet) Debug::log_warn("Could not read the feature list “" + std::string(list) + "”: " + e.what());
            return {};
        }
    }
    if (!quiet && err != ENOENT)
        Debug::log_warn("Could not read the feature list “" + *file + "”: " + std::strerror(err));
    return {};
}

FeatureMap load_and_fix_perms(std::string_view list) {
    auto file = featurelist_file(list);
    if (file && ::geteuid() == 0) ::chmod(file->c_str(), 0644);
    return load_featurelist(list);
}

}  // namespace Orvane::Features::Load

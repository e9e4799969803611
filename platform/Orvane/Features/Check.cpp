#include "platform/Orvane/Features/Check.hpp"

#include "Orvane/Config/LoadOvUserFile.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Features/Orvane.hpp"
#include "Orvane/Features/Utils.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Security/Authz.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::Features::Check {

bool check_feature_for_user(const std::string& user, const std::string& feature) {
    if (user.empty() || feature.empty()) return false;
    try {
        nlohmann::json data = Config::LoadOvUserFile::load(user, {.quiet = true}).data();
        if (!data.is_object() || data.empty()) return false;
        const std::string list = data.contains("FEATURELIST") ? Value::to_text(data["FEATURELIST"]) : "default";
        Features::Orvane::augment_hashref_with_features(list, data);
        return Features::Utils::ovuser_data_has_feature(data, feature) != 0;
    } catch (const std::exception& e) {
        Debug::log_warn("The features of “" + user + "” could not be read: " + Exception::get_string_no_id(e));
        return false;
    }
}

namespace {
const bool registered = Registry::add({FEATURE_CHECK_MODULE, {}, {}, FeatureCheckInterface{&check_feature_for_user}});
}  // namespace

}  // namespace Orvane::Features::Check

/*
 * Looks up one server setting in the loaded configuration and registers that lookup as a
 * component.
 */
#include "platform/Orvane/ExpVar/Utils.hpp"

#include "Orvane/Config/LoadOvConf.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::ExpVar::Utils {

bool haspostgres() {
    const auto& conf = Orvane::Config::LoadOvConf::loadovconf_not_copy();
    // `contains` must come first: indexing a const JSON object with a missing key is undefined
    // behaviour.
    return conf.is_object() && conf.contains("haspostgres") && Orvane::Value::is_true(conf["haspostgres"]);
}

namespace {
const bool registered = Orvane::Registry::add({"Orvane::ExpVar::Utils", {}, {}, Interface{&haspostgres}});
}

}  // namespace Orvane::ExpVar::Utils

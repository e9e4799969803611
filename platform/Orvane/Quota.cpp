#include "platform/Orvane/Quota.hpp"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "Orvane/Paths.hpp"
#include "Orvane/Registry.hpp"

namespace Orvane::Quota {

std::string fixture_path(uid_t uid) {
    return Paths::resolve(std::string(FIXTURE_DIR) + "/" + std::to_string(uid));
}

QuotaReport displayquota() {
    std::ifstream in(fixture_path(::geteuid()));
    QuotaReport r;
    if (!(in >> r.used >> r.limit >> r.remaining)) return {std::string(QUOTA_NOT_ENABLED_STRING), {}, {}};
    return r;
}

namespace {

const bool registered = Registry::add(
    {"Orvane::Quota", {}, {}, QuotaInterface{std::string(QUOTA_NOT_ENABLED_STRING), &displayquota}});

}  // namespace

}  // namespace Orvane::Quota

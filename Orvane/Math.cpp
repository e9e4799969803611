#include "Orvane/Math.hpp"

#include <cmath>

#include "Orvane/Exception.hpp"
#include "Orvane/Parser/Vars.hpp"

namespace Orvane::Math {

double ceil(double x) { return std::ceil(x); }

double floor(double x) { return std::floor(x); }

double roundto(double value, double step, double maximum) {
    if (value >= maximum) return maximum;
    if (step == 0) throw Exception::InvalidParameter("The rounding step must not be 0.");
    return step * std::trunc(value / step + 0.50000000000008);
}

std::string human_format_bytes(std::optional<double> bytes) {
    if (!bytes) return get_none_text();
    return Exception::localize("[format_bytes,_1]", {*bytes});
}

std::string _toHumanSize(std::optional<double> bytes) { return human_format_bytes(bytes); }

const std::string& get_none_text() {
    static const std::string text =
        Parser::Vars::altmode ? std::string("None") : Exception::localize("None", {});
    return text;
}

}  // namespace Orvane::Math

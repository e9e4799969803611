#include "Orvane/Validate/Errors.hpp"

namespace Orvane::Validate {

std::string InvalidUsername::fields_phrase(Exception::Args& args) const {
    args.push_back(get("name"));
    return "“[_1]” is not a valid user name.";
}

std::string InvalidDomain::fields_phrase(Exception::Args& args) const {
    args.push_back(get("domain"));
    args.push_back(get("reason"));
    return "“[_1]” is not a valid domain name: [_2]";
}

std::string UserNotFound::fields_phrase(Exception::Args& args) const {
    args.push_back(get("user"));
    return "The user “[_1]” does not exist.";
}

}  // namespace Orvane::Validate

// Orvane::Validate::Errors: the exception classes of the validation rules.
//
// Each class takes named fields and builds its message from them, unless a
// message is given (the virtual-name checks give one per failed check).
#pragma once

#include "Orvane/Exception.hpp"

namespace Orvane::Validate {

// Fields: "name".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(InvalidUsername, ::Orvane::Exception::InvalidParameter,
                                    "InvalidParameter::Username");
// Given a message per failed check; fields "name".
ORVANE_EXCEPTION_CLASS(InvalidVirtualUsername, InvalidUsername, "InvalidParameter::VirtualUsername");
// Fields: "domain", "reason".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(InvalidDomain, ::Orvane::Exception::InvalidParameter,
                                    "InvalidParameter::Domain");
ORVANE_EXCEPTION_CLASS(DomainNotAllowed, InvalidDomain, "InvalidParameter::DomainNotAllowed");
// Fields: "user".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(UserNotFound, ::Orvane::Exception::Error, "UserNotFound");
// Fields: "name", and "limit" or "character" (a node-name rule's refusal).
ORVANE_EXCEPTION_CLASS(InvalidNodeName, ::Orvane::Exception::InvalidParameter, "InvalidParameter::NodeName");
// Fields: "value", "name" (optional parameter name).
ORVANE_EXCEPTION_CLASS(InvalidBoolean, ::Orvane::Exception::InvalidParameter, "InvalidParameter::Boolean");

}  // namespace Orvane::Validate

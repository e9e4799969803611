// Orvane::ContactInfo::Challenge::Lookup: the contact address behind a name,
// per kind of account. Each lookup gives the contacts found (none or one).
#pragma once

#include <string>
#include <vector>

#include "Orvane/ContactInfo/Challenge.hpp"

namespace Orvane::ContactInfo::Challenge::Lookup {

using Contacts = std::vector<ContactObj>;

namespace Orvane {
// A panel account: the first of CONTACTEMAIL and CONTACTEMAIL2 of its account
// data; when both are empty (and it is not the superuser and has a
// password-database entry), the contact-information store's address.
// Throws as Util::CustInfo::lookup.
Contacts lookup(const std::string& name);
}  // namespace Orvane

namespace Sub {
// A sub-account (local@domain): the record's alternate_email, looked up as
// the domain's owner, else the owner's contact-information store's address
// for the full name; nothing when the domain has no owner. Throws the
// owner lookup's, the run-as-owner call's and the store's exceptions.
Contacts lookup(const std::string& name);
}  // namespace Sub

namespace Fake {
// One fake contact (Challenge::Fake::Email::generate). Throws as
// Challenge::Salt::get_salt.
Contacts lookup(const std::string& name);
}  // namespace Fake

namespace Util::CustInfo {
// The address the owning account's contact-information store holds for
// `full_name` (its primary e-mail field, else the secondary one), decoded
// from HTML; "" when there is none or it is not a valid address. Runs as
// the owner (after Orvane::initcp for the owner). Throws what the run-as-owner
// call and the store throw.
std::string lookup(const std::string& owner, const std::string& full_name);
}  // namespace Util::CustInfo

}  // namespace Orvane::ContactInfo::Challenge::Lookup

#include "Orvane/ContactInfo/Challenge.hpp"

#include <functional>

#include "Orvane/ContactInfo/Challenge/Lookup.hpp"
#include "Orvane/ContactInfo/Challenge/Obscure.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Exception.hpp"

namespace Orvane::ContactInfo::Challenge {

ContactObj::ContactObj(std::string value, std::string contact_type, int is_fake) : value_(std::move(value)) {
    set_contact_type(std::move(contact_type));
    set_is_fake(is_fake);
}

void ContactObj::validate_contact_type(std::string_view type) {
    if (type != EMAIL_TYPE)
        throw Exception::InvalidParameter(Exception::Fields{{"name", "contact_type"}, {"value", std::string(type)}});
}

void ContactObj::validate_is_fake(int value) {
    if (value != 0 && value != 1)
        throw Exception::InvalidParameter(Exception::Fields{{"name", "is_fake"}, {"value", value}});
}

void ContactObj::set_contact_type(std::string t) {
    validate_contact_type(t);
    contact_type_ = std::move(t);
}

void ContactObj::set_is_fake(int f) {
    validate_is_fake(f);
    is_fake_ = f;
}

Challenge::Challenge(Options options)
    : user_(std::move(options.user)),
      contact_type_(options.contact_type.value_or(std::string(EVERY_TYPE))),
      include_fake_(options.include_fake) {
    if (user_.empty()) throw Exception::MissingParameter(Exception::Fields{{"name", "user"}});
    if (contact_type_ != EVERY_TYPE) {
        try {
            ContactObj::validate_contact_type(contact_type_);
        } catch (const Exception::InvalidParameter&) {
            throw Exception::InvalidParameter("“[_1]” is not a valid contact type.", {contact_type_});
        }
    }
}

const ContactObj& Challenge::_lookup_contact() {
    if (contact_obj_) return *contact_obj_;
    auto keep_type = [this](Lookup::Contacts contacts) {
        if (contact_type_ != EVERY_TYPE)
            std::erase_if(contacts, [this](const ContactObj& c) { return c.contact_type() != contact_type_; });
        return contacts;
    };
    const bool is_sub = user_.find('@') != std::string::npos;
    Lookup::Contacts found;
    try {
        found = keep_type(is_sub ? Lookup::Sub::lookup(user_) : Lookup::Orvane::lookup(user_));
    } catch (const std::exception& e) {
        if (!include_fake_) throw;
        // The fake takes over, as for a name that matches no account.
        Debug::log_warn("The contact address of “" + user_ + "” could not be looked up: " +
                        Exception::get_string_no_id(e));
    }
    if (found.empty() && include_fake_) found = keep_type(Lookup::Fake::lookup(user_));
    if (found.empty())
        throw Exception::Generic("No contact address is available for this account.");
    contact_obj_ = std::move(found.front());
    return *contact_obj_;
}

std::string Challenge::get_obscured_contact() {
    const ContactObj& c = _lookup_contact();
    // One obscuring module per contact type; only e-mail exists.
    return Obscure::Email::obscure(c.value());
}

int Challenge::verify(std::string_view answer) {
    const ContactObj& c = _lookup_contact();
    if (c.is_fake()) return 0;
    return Encoder::Tiny::safe_html_decode_str(answer) == c.value() ? 1 : 0;
}

}  // namespace Orvane::ContactInfo::Challenge

// Orvane::ContactInfo::Challenge: the contact-address puzzle of the reset
// road.
//
// A Challenge finds the contact address of a panel account (a name without
// "@") or a sub-account (name@domain), shows it obscured
// (Challenge::Obscure::Email) and checks the visitor's answer. For a name
// that matches no account, and with include_fake set, it uses a fake address
// made from the name and the per-server salt (Challenge::Fake::Email), the
// same on every visit; a fake never verifies. A lookup that fails with
// include_fake set is logged and counts as "no address", so every name gets
// a contact and the pages cannot tell an unknown name from a known one.
//
// The package's parts: ContactObj (a contact), Lookup (the per-kind
// lookups), Obscure, Fake, Salt and Hooks (the two stores it reads).
//
//   ContactInfo::Challenge::Challenge c({.user = name, .contact_type = "email", .include_fake = true});
//   show(c.get_obscured_contact());
//   if (c.verify(answer)) ...
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Orvane::ContactInfo::Challenge {

// The contact type of e-mail addresses (capitalised it names the obscuring
// module), and the reserved value meaning every type.
inline constexpr std::string_view EMAIL_TYPE = "email";
inline constexpr std::string_view EVERY_TYPE = "all";

// One contact: an address, its type and whether it is a fake.
class ContactObj {
public:
    // Throws Exception::InvalidParameter (naming the value and the
    // attribute) for a type other than EMAIL_TYPE or is_fake other than 0/1.
    ContactObj(std::string value, std::string contact_type, int is_fake);

    const std::string& value() const noexcept { return value_; }
    const std::string& contact_type() const noexcept { return contact_type_; }
    int is_fake() const noexcept { return is_fake_; }

    void set_value(std::string v) { value_ = std::move(v); }
    void set_contact_type(std::string t);
    void set_is_fake(int f);

    // The validators: throw Exception::InvalidParameter.
    static void validate_contact_type(std::string_view type);
    static void validate_is_fake(int value);

private:
    std::string value_;
    std::string contact_type_;
    int is_fake_ = 0;
};

class Challenge {
public:
    struct Options {
        std::string user{};                          // the typed name; required
        std::optional<std::string> contact_type{};   // EVERY_TYPE when unset
        bool include_fake = false;
    };

    // Throws Exception::MissingParameter (no user), Exception::InvalidParameter
    // (a contact type that is neither EVERY_TYPE nor one ContactObj accepts).
    explicit Challenge(Options options);

    // The contact's address obscured by the module of its type. Throws as
    // _lookup_contact and Obscure::Email::obscure.
    std::string get_obscured_contact();

    // 0 for a fake contact; else 1 when `answer` equals the address exactly
    // (case and all). `answer` may be the HTML-encoded form field: it is
    // decoded first. Throws as _lookup_contact.
    int verify(std::string_view answer);

    // The contact, looked up once. Throws Exception::Generic (a localised
    // no-contact-address message) when none is found and no fake is allowed;
    // without include_fake, the lookups' own exceptions.
    const ContactObj& _lookup_contact();

    const std::string& user() const noexcept { return user_; }
    const std::string& contact_type() const noexcept { return contact_type_; }
    bool include_fake() const noexcept { return include_fake_; }

private:
    std::string user_;
    std::string contact_type_;
    bool include_fake_;
    std::optional<ContactObj> contact_obj_;
};

}  // namespace Orvane::ContactInfo::Challenge

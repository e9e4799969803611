// Orvane::UserManager::Record: one sub-account (or a service account, a
// possible sub-account, or the owner's own account when lists are built),
// and Record::Lite, the unvalidated form that listings build.
//
// Attributes (a map; see Orvane::ValidationAccessor for the validation):
//   stored booleans  has_invite, synced_password                 ^[01]$
//   stored others    guid, type (sub|hypothetical|service|orvane), username,
//                    domain, real_name, alternate_email, phone_number,
//                    avatar_url, password_hash, digest_auth_hash,
//                    invite_expiration (none, or a time after 1300000000)
//   computed or attached booleans  can_delete, can_set_password,
//                    can_set_quota, special, has_siblings,
//                    sub_account_exists, dismissed, has_expired_invite
//   computed or attached others    full_username, services, issues,
//                    merge_candidates, dismissed_merge_candidates,
//                    parent_type, team_owner
//   held in memory only            password (the plain password during a
//                    change), and the annotation list the record was built with
// The stored attributes are the columns of the users table
// (Orvane::UserManager::Storage). The serialised forms (as_hashref, TO_JSON)
// never carry the plain password, and carry the two hashes only when asked
// for everything (as_hashref(true), which the store uses to write a row).
//
// Services map: {"email": {enabled, quota, send_welcome_email},
//                "ftp": {enabled, quota, homedir},
//                "filedav": {enabled, homedir, private, perms, enabledigest}};
// reading it fills a missing service with {"enabled": 0}.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/DBI.hpp"
#include "Orvane/ValidationAccessor.hpp"

namespace Orvane::UserManager {

class AnnotationList;
class Annotation;

class Record : public ValidationAccessor {
public:
    class Lite;

    static constexpr std::array<std::string_view, 3> SERVICES = {"email", "ftp", "filedav"};
    static constexpr std::array<std::string_view, 2> INTRINSIC_BOOLEANS = {"has_invite", "synced_password"};
    static constexpr std::array<std::string_view, 11> INTRINSIC_OTHERS = {
        "guid",         "type",       "username",      "domain",           "real_name",        "alternate_email",
        "phone_number", "avatar_url", "password_hash", "digest_auth_hash", "invite_expiration"};
    static constexpr std::array<std::string_view, 8> DYNAMIC_BOOLEANS = {
        "can_delete",  "can_set_password",   "can_set_quota", "special", "has_siblings", "sub_account_exists",
        "dismissed",   "has_expired_invite"};
    static constexpr std::array<std::string_view, 7> DYNAMIC_OTHERS = {
        "full_username", "services",   "issues", "merge_candidates", "dismissed_merge_candidates",
        "parent_type",   "team_owner"};
    // The characters a real name may not hold (besides control characters).
    static constexpr std::string_view REAL_NAME_FORBIDDEN = "<>\"\\";
    // The users table's name.
    static constexpr std::string_view TABLE = "users";

    // Builds and validates. Throws Exception::InvalidParameter (or the name
    // rules' own exceptions) for a refused value.
    explicit Record(json attrs = json::object());
    ~Record() override = default;
    Record(const Record&) = default;
    Record& operator=(const Record&) = default;

    // The guid; made (user, domain, time, host-name digest, type, random
    // number; upper-cased) and stored on first need.
    std::string guid();
    void guid(std::string value);

    // The plain password (nullopt when none was set). A non-empty new
    // password is stored and both hashes are made from it.
    std::optional<std::string> password() const;
    void password(std::string_view new_password);

    // user@domain, the user name alone without a domain, or nullopt.
    std::optional<std::string> full_username() const;
    int has_expired_invite() const;

    // The services map with defaults filled in.
    json services() const;
    void services(json map);
    // Whether a service is enabled; with a state, sets it. Throws
    // Exception::InvalidParameter for an unknown service.
    int has_service(std::string_view service) const;
    int has_service(std::string_view service, bool state);
    // For a record of type "service": the first enabled service.
    std::optional<std::string> service() const;
    // 1 when either record holds a plain password, or both have the service
    // and a setting differs (compared as text, missing as ""); else 0.
    int have_service_settings_changed(const Record& other, std::string_view service) const;

    // 1 for a "sub" or "service" record that is not special.
    int can_delete() const;

    // The annotation list the record was built with, and its entry for this
    // record (a service record only).
    void set_annotation_list(std::shared_ptr<const AnnotationList> list) { annotation_list_ = std::move(list); }
    const std::shared_ptr<const AnnotationList>& annotation_list() const { return annotation_list_; }
    const Annotation* annotation() const;

    // The issues (a list of maps, see Orvane::UserManager::Issue).
    json issues() const;
    void issues(json list);
    void add_issue(json fields);

    // Takes the service that `service_record` stands for: its settings win
    // over this record's for that service, its issues are appended. Throws
    // Exception::InvalidParameter when the other record has no service.
    void absorb_service_account_attributes(const Record& service_record);

    // A new full Record from these attributes with `changes` merged in (maps
    // merged recursively, other values replaced). Throws
    // Exception::InvalidParameter for changes that are not a map or nest
    // deeper than nine levels; refused values throw as the constructor.
    Record overlay(const json& changes) const;

    // The serialised form: the stored and computed attributes (the guid made
    // first); without `include_all`, no hash. Never the plain password.
    json as_hashref(bool include_all = false);
    // The attribute map without the plain password and the hashes.
    json TO_JSON() const;
    json merge_candidates_serializable() const;
    json dismissed_merge_candidates_serializable() const;
    json issues_serializable() const { return issues(); }

    // The statement and values that write the record into the users table.
    std::pair<std::string, DBI::Binds> as_insert();
    std::pair<std::string, DBI::Binds> as_update();

    // The full record of this one: itself for a full record; a Lite one
    // becomes full (same attributes, nothing validated).
    virtual Record upgrade_obj() const { return *this; }
    Record& as_self() { return *this; }
    virtual bool is_lite() const { return false; }

protected:
    struct NoValidation {};
    Record(json attrs, NoValidation);
    bool VALIDATION() const override { return true; }
    std::optional<bool> validate(std::string_view name, const json& value) const override;

private:
    // The stored attributes in sorted order (the table's columns).
    std::vector<std::string> stored_columns() const;

    std::shared_ptr<const AnnotationList> annotation_list_;
};

class Record::Lite : public Record {
public:
    explicit Lite(json attrs = json::object()) : Record(std::move(attrs), NoValidation{}) {}
    Record upgrade_obj() const override;
    bool is_lite() const override { return true; }

protected:
    bool VALIDATION() const override { return false; }
};

}  // namespace Orvane::UserManager

// Orvane::UserManager::Annotation: the link between a sub-account and one of
// its service accounts (a mail, FTP or Filedav login of the same name), and
// Orvane::UserManager::AnnotationList, the annotations of an owner with an
// index by full name and service.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/DBI.hpp"

namespace Orvane::UserManager {

class Record;

class Annotation {
public:
    using json = nlohmann::json;
    static constexpr std::string_view TABLE = "annotations";

    // Fields: service (email|ftp|filedav), username, domain, owner_guid,
    // merged, dismissed_merge.
    explicit Annotation(json fields = json::object());

    const json& get(std::string_view field) const;
    void set(std::string_view field, json value) { fields_[std::string(field)] = std::move(value); }
    std::string service() const;
    std::string username() const;
    std::string domain() const;
    std::string owner_guid() const;
    bool merged() const;
    bool dismissed_merge() const;
    std::string full_username() const { return username() + "@" + domain(); }
    const json& fields() const { return fields_; }

    // A fixed statement and its six values (service, username, domain,
    // owner_guid, merged, dismissed_merge); the update matches service,
    // username and domain.
    std::pair<std::string, DBI::Binds> as_insert() const;
    std::pair<std::string, DBI::Binds> as_update() const;

private:
    json fields_;
};

class AnnotationList {
public:
    explicit AnnotationList(std::vector<Annotation> annotations = {});

    const std::vector<Annotation>& annotations_ar() const { return annotations_; }
    const std::vector<Annotation>& all() const { return annotations_; }
    // The annotation of a service record (its full name and service). Throws
    // Exception::InvalidParameter for a record that is not of type "service"
    // or lacks a full name or service.
    const Annotation* lookup(const Record& record) const;
    // The annotation of a full name and service; the later of two wins.
    const Annotation* lookup_by(std::string_view full_username, std::string_view service) const;

private:
    std::vector<Annotation> annotations_;
    std::map<std::pair<std::string, std::string>, std::size_t> index_;
};

}  // namespace Orvane::UserManager

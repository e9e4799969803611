#include "Orvane/UserManager/Annotation.hpp"

#include "Orvane/Exception.hpp"
#include "Orvane/UserManager/Record.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::UserManager {

Annotation::Annotation(json fields) : fields_(fields.is_object() ? std::move(fields) : json::object()) {}

const nlohmann::json& Annotation::get(std::string_view field) const {
    static const json none;
    auto it = fields_.find(std::string(field));
    return it == fields_.end() ? none : *it;
}

std::string Annotation::service() const { return Value::to_text(get("service")); }
std::string Annotation::username() const { return Value::to_text(get("username")); }
std::string Annotation::domain() const { return Value::to_text(get("domain")); }
std::string Annotation::owner_guid() const { return Value::to_text(get("owner_guid")); }
bool Annotation::merged() const { return Value::is_true(get("merged")); }
bool Annotation::dismissed_merge() const { return Value::is_true(get("dismissed_merge")); }

namespace {
DBI::Binds six_values(const Annotation& a) {
    return {a.service(), a.username(), a.domain(), a.owner_guid(), a.merged() ? 1 : 0, a.dismissed_merge() ? 1 : 0};
}
}  // namespace

std::pair<std::string, DBI::Binds> Annotation::as_insert() const {
    return {"INSERT INTO annotations (service, username, domain, owner_guid, merged, dismissed_merge) "
            "VALUES (?, ?, ?, ?, ?, ?)",
            six_values(*this)};
}

std::pair<std::string, DBI::Binds> Annotation::as_update() const {
    DBI::Binds v = six_values(*this);
    v.push_back(service());
    v.push_back(username());
    v.push_back(domain());
    return {"UPDATE annotations SET service = ?, username = ?, domain = ?, owner_guid = ?, merged = ?, "
            "dismissed_merge = ? WHERE service = ? AND username = ? AND domain = ?",
            v};
}

AnnotationList::AnnotationList(std::vector<Annotation> annotations) : annotations_(std::move(annotations)) {
    for (std::size_t i = 0; i < annotations_.size(); ++i) {
        index_[{annotations_[i].full_username(), annotations_[i].service()}] = i;
    }
}

const Annotation* AnnotationList::lookup(const Record& record) const {
    if (Value::to_text(record.get("type")) != "service") {
        throw Exception::InvalidParameter("Only a service account has an annotation.");
    }
    const auto full = record.full_username();
    const auto service = record.service();
    if (!full || !service) throw Exception::InvalidParameter("The service account lacks a name or a service.");
    return lookup_by(*full, *service);
}

const Annotation* AnnotationList::lookup_by(std::string_view full_username, std::string_view service) const {
    auto it = index_.find({std::string(full_username), std::string(service)});
    return it == index_.end() ? nullptr : &annotations_[it->second];
}

}  // namespace Orvane::UserManager

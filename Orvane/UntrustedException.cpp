/*
 * Rebuilds an exception from a child's data: from_map checks the map and picks out its entries,
 * and create splits off the id, filters the fields and makes the object.
 */
#include "Orvane/UntrustedException.hpp"

#include "Orvane/LoadModule.hpp"

namespace Orvane::UntrustedException {
namespace {

constexpr std::string_view ID_PREFIX = "(EID ";
constexpr std::string_view ROOT_CLASS = "Orvane::Exception";

std::string text_of(const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }

}  // namespace

Exception::Ptr create(std::string_view cls, std::string_view string, std::string_view longmess,
                      const nlohmann::json& metadata) {
    const std::string_view name = LoadModule::is_valid_module_name(cls) ? cls : ROOT_CLASS;
    std::string id;
    std::string_view text = string;
    // "(EID ab12) Disk full" gives the id "ab12" and the text "Disk full". Without a closing ") "
    // the whole text is kept and no id is set.
    if (text.substr(0, ID_PREFIX.size()) == ID_PREFIX) {
        auto close = text.find(") ", ID_PREFIX.size());
        if (close != std::string_view::npos) {
            id = std::string(text.substr(ID_PREFIX.size(), close - ID_PREFIX.size()));
            text.remove_prefix(close + 2);
        }
    }
    Exception::Fields fields;
    // Arrays and objects among the values are dropped, and metadata that is no object gives no
    // fields.
    if (metadata.is_object())
        for (const auto& [k, v] : metadata.items())
            if (!v.is_structured()) fields.emplace_back(k, v);
    if (!longmess.empty()) fields.emplace_back("child_longmess", std::string(longmess));
    auto e = Exception::create_raw(name, std::string(text), std::move(fields));
    if (!id.empty()) e->set_id(id);
    return e;
}

Exception::Ptr from_map(const nlohmann::json& map) {
    // The type test must come first, as the lookups after it need an object. A text or trace of
    // another type becomes empty through text_of.
    if (!map.is_object() || !map.contains("class") || !map["class"].is_string()) return nullptr;
    return create(map["class"].get<std::string>(), text_of(map.value("string", nlohmann::json())),
                  text_of(map.value("longmess", nlohmann::json())), map.value("metadata", nlohmann::json::object()));
}

}  // namespace Orvane::UntrustedException

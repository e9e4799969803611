#include "Orvane/HTTP/QueryString.hpp"

#include <map>

#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::HTTP::QueryString {

namespace {

void add_pair(std::string& out, const std::string& key, const nlohmann::json& value) {
    if (!out.empty()) out += '&';
    out += key;
    out += '=';
    out += Encoder::URI::uri_encode_str(Value::to_text(value));
}

}  // namespace

std::string make_query_string(const nlohmann::json& map) {
    if (!map.is_object())
        Exception::Error::raw<Exception::InvalidParameter>("A query string is made from a map of names and values.")
            .rethrow();
    std::string out;
    for (const auto& [k, v] : map.items()) {  // nlohmann keeps object keys sorted
        if (v.is_null()) continue;
        const std::string key = Encoder::URI::uri_encode_str(k);
        if (v.is_array()) {
            for (const auto& e : v) add_pair(out, key, e);
        } else {
            add_pair(out, key, v);
        }
    }
    return out;
}

std::string make_query_string(const std::vector<std::string>& flat) {
    nlohmann::json map = nlohmann::json::object();
    for (std::size_t i = 0; i < flat.size(); i += 2) map[flat[i]] = i + 1 < flat.size() ? flat[i + 1] : "";
    return make_query_string(map);
}

std::string make_query_string_sr(const nlohmann::json& map) { return make_query_string(map); }
std::string make_query_string_sr(const std::vector<std::string>& flat) { return make_query_string(flat); }

nlohmann::json parse_query_string_sr(std::string_view text) {
    nlohmann::json out = nlohmann::json::object();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t amp = text.find('&', start);
        if (amp == std::string_view::npos) amp = text.size();
        std::string_view piece = text.substr(start, amp - start);
        start = amp + 1;
        const std::size_t eq = piece.find('=');
        std::string name = Encoder::URI::uri_decode_str(piece.substr(0, eq));
        if (name.empty()) continue;
        std::string value =
            eq == std::string_view::npos ? std::string() : Encoder::URI::uri_decode_str(piece.substr(eq + 1));
        auto it = out.find(name);
        if (it == out.end()) {
            out[name] = std::move(value);
        } else if (it->is_array()) {
            it->push_back(std::move(value));
        } else {
            *it = nlohmann::json::array({std::move(*it), std::move(value)});
        }
    }
    return out;
}

}  // namespace Orvane::HTTP::QueryString

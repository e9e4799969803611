#include "Orvane/Template/Plugin/HTTP.hpp"

#include "Orvane/CGI/URL.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/HTTP/QueryString.hpp"
#include "Orvane/HTTP/StatusCodes.hpp"
#include "Orvane/JSON.hpp"

namespace Orvane::Template::Plugin::HTTP {

namespace {

class Object : public tt2::Object {
public:
    std::optional<tt2::Value> call(std::string_view name, const tt2::List& args) override {
        if (name == "STATUS_CODES") return status_codes();
        if (name == "parse") {
            try {
                return tt2::Value::from_json(JSON::Load(args.empty() ? std::string() : args[0].text()));
            } catch (const std::exception& e) {
                throw tt2::Exception("HTTP", e.what());
            }
        }
        if (name == "make_query_string") {
            nlohmann::json map = args.empty() ? nlohmann::json::object() : args[0].to_json();
            if (!map.is_object()) throw tt2::Exception("HTTP", "make_query_string needs a hash");
            return tt2::Value(::Orvane::HTTP::QueryString::make_query_string(map));
        }
        if (name == "get_client_url") {
            if (args.empty() || !args[0].defined()) return tt2::Value(CGI::URL::get_client_url());
            return tt2::Value(CGI::URL::get_client_url(args[0].text()));
        }
        return std::nullopt;
    }

private:
    static tt2::Value status_codes() {
        static const tt2::Value table = [] {
            tt2::Hash h;
            for (const auto& [code, text] : ::Orvane::HTTP::StatusCodes::STATUS_CODES())
                h[std::to_string(code)] = tt2::Value(text);
            return tt2::Value::hash(std::move(h));
        }();
        return table;
    }
};

}  // namespace

tt2::Value make() { return tt2::Value(tt2::ObjectPtr(std::make_shared<Object>())); }

void define(tt2::Engine& engine) {
    engine.define_plugin(NAME, [](tt2::Engine&, const tt2::List&) { return make(); });
}

}  // namespace Orvane::Template::Plugin::HTTP

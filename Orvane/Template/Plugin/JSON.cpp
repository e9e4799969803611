#include "Orvane/Template/Plugin/JSON.hpp"

#include "Orvane/JSON.hpp"

namespace Orvane::Template::Plugin::JSON {

namespace {

std::string escape_lt(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '<')
            out += LT_ESCAPE;
        else
            out += c;
    }
    return out;
}

class Object : public tt2::Object, public std::enable_shared_from_this<Object> {
public:
    explicit Object(bool canonical) : canonical_(canonical) {}
    std::optional<tt2::Value> call(std::string_view name, const tt2::List& args) override {
        if (name == "canonical") {
            canonical_ = args.empty() || args[0].truthy();
            return tt2::Value(tt2::ObjectPtr(shared_from_this()));
        }
        if (name == "stringify")
            return tt2::Value(stringify(args.empty() ? nlohmann::json() : args[0].to_json(), canonical_));
        try {
            if (name == "parse") return tt2::Value::from_json(::Orvane::JSON::Load(arg_text(args)));
            if (name == "loadfile") return tt2::Value::from_json(::Orvane::JSON::LoadFile(arg_text(args)));
        } catch (const std::exception& e) {
            throw tt2::Exception("JSON", e.what());
        }
        return std::nullopt;
    }

private:
    static std::string arg_text(const tt2::List& args) { return args.empty() ? std::string() : args[0].text(); }
    bool canonical_;
};

}  // namespace

std::string stringify(const nlohmann::json& data, bool canonical) {
    // nlohmann's maps keep their keys sorted, so every dump is canonical.
    (void)canonical;
    return escape_lt(data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void define(tt2::Engine& engine) {
    engine.define_plugin(NAME, [](tt2::Engine& e, const tt2::List&) {
        const auto as_json = [](const tt2::Value& self, const tt2::List&) {
            return tt2::Value(self.to_json().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        };
        const auto as_safe = [](const tt2::Value& self, const tt2::List&) {
            return tt2::Value(stringify(self.to_json()));
        };
        for (const char* type : {"scalar", "list", "hash"}) {
            e.define_vmethod(type, "json", as_json);
            e.define_vmethod(type, "json_safe", as_safe);
        }
        return tt2::Value(tt2::ObjectPtr(std::make_shared<Object>(false)));
    });
}

}  // namespace Orvane::Template::Plugin::JSON

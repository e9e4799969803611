/*
 * Keeps the process-wide state of the dispatcher and runs calls against it. A call is journaled
 * first, then meets a forced failure if one is set, and only then is looked up in the handler
 * table and run; a thrown std::exception is turned into a failed Result. The table, the failures
 * and the journal are shared by the whole process, use no lock here and last until replaced,
 * erased or cleared. Override works by swapping an entry of the same table.
 */
#include "Orvane/API.hpp"

#include <map>

#include "Orvane/Exception.hpp"

namespace Orvane::API {

namespace {

using Key = std::pair<std::string, std::string>;

// A function-local static is built on first use, so registrations from namespace-scope
// initialisers in other source files work in whatever order those run.
std::map<Key, Handler>& table() {
    static std::map<Key, Handler> t;
    return t;
}

std::map<Key, std::string>& failures() {
    static std::map<Key, std::string> f;
    return f;
}

std::vector<Call>& journal() {
    static std::vector<Call> j;
    return j;
}

Key key_of(std::string_view module, std::string_view function) { return {std::string(module), std::string(function)}; }

// Matches by substring after lower-casing: "Password_Hash" is dropped for "pass", and "compass" is
// too.
bool is_secret_key(const std::string& k) {
    std::string lower;
    for (char c : k) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"pass", "hash", "digest", "token", "cookie", "secret"}) {
        if (lower.find(word) != std::string::npos) return true;
    }
    return false;
}

nlohmann::json without_secrets(const nlohmann::json& args) {
    if (!args.is_object()) return args;
    nlohmann::json out = nlohmann::json::object();
    for (auto it = args.begin(); it != args.end(); ++it) {
        if (!is_secret_key(it.key())) out[it.key()] = it.value();
    }
    return out;
}

}  // namespace

bool register_function(std::string_view module, std::string_view function, Handler handler) {
    table()[key_of(module, function)] = std::move(handler);
    return true;
}

bool has_function(std::string_view module, std::string_view function) {
    return table().contains(key_of(module, function));
}

Result execute(std::string_view module, std::string_view function, const nlohmann::json& args) {
    const Key key = key_of(module, function);
    // Journaled before the lookup, so calls that are forced to fail or name an unknown function
    // are listed as well.
    journal().push_back({key.first, key.second, without_secrets(args)});
    Result result;
    // Tested before the table, so a failure can be set for a function that was never registered.
    if (auto f = failures().find(key); f != failures().end()) {
        result.raw_error(f->second);
        result.status(false);
        return result;
    }
    auto it = table().find(key);
    if (it == table().end()) {
        result.raw_error("The API function “" + key.first + "::" + key.second + "” does not exist.");
        result.status(false);
        return result;
    }
    const Handler handler = it->second;  // a handler may replace its own entry
    try {
        Args a(args.is_null() ? nlohmann::json::object() : args);
        const bool ok = handler(a, result);
        result.status(ok);
    } catch (const std::exception& e) {
        result.error_from_exception(e);
        result.status(false);
    }
    return result;
}

Result execute_or_die(std::string_view module, std::string_view function, const nlohmann::json& args) {
    Result result = execute(module, function, args);
    if (!result.status()) {
        std::string text = result.errors_as_string("\n");
        if (text.empty()) text = "The API function “" + std::string(module) + "::" + std::string(function) + "” failed.";
        throw Exception::Error::raw<Exception::Generic>(std::move(text));
    }
    return result;
}

const std::vector<Call>& calls() { return journal(); }
void clear_calls() { journal().clear(); }

void set_failure(std::string_view module, std::string_view function, std::string error) {
    failures()[key_of(module, function)] = std::move(error);
}
void clear_failures() { failures().clear(); }

// Overrides of one function must end in reverse order of creation: each puts back the handler it
// found, so ending the outer one first would later revive its handler.
Override::Override(std::string module, std::string function, Handler handler)
    : module_(std::move(module)), function_(std::move(function)) {
    auto& t = table();
    auto it = t.find({module_, function_});
    if (it != t.end()) previous_ = it->second;
    t[{module_, function_}] = std::move(handler);
}

Override::~Override() {
    if (previous_) {
        table()[{module_, function_}] = std::move(*previous_);
    } else {
        table().erase({module_, function_});
    }
}

}  // namespace Orvane::API

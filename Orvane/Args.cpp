/*
 * Splits an API call's argument map into ready-made record transforms and gives checked access to
 * the rest. The constructor runs parse_controls once: it sorts the "api." keys by prefix, builds
 * the filters, sorts, page and columns from them, and files what is refused in the invalid lists.
 * The control arguments also stay in args_, and add() changes args_ alone, so a control added
 * later builds nothing. The checked getters rest on each other: get_length_required on
 * get_required, that on exists and get, and the _multiple family on get_multiple.
 */
#include "Orvane/Args.hpp"

#include <algorithm>
#include <map>
#include <sys/stat.h>

#include "Orvane/Api2.hpp"
#include "Orvane/Form.hpp"
#include "Orvane/Form/Utils.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/Regex.hpp"
#include "Orvane/Value.hpp"

namespace Orvane {

namespace {

using json = nlohmann::json;

bool is_empty_value(const json& v) {
    if (v.is_null()) return true;
    return Value::to_text(v).empty();
}

json names_list(const std::vector<std::string>& names) {
    json out = json::array();
    for (const auto& n : names) out.push_back(n);
    return out;
}

std::string joined(const std::vector<std::string>& names, std::string_view sep) {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += sep;
        out += n;
    }
    return out;
}

// The list must hold at least one name, since front() on an empty vector is undefined; the same
// goes for throw_empty.
[[noreturn]] void throw_missing(const std::vector<std::string>& missing) {
    throw Exception::MissingParameter(
        "Provide the [list_and_quoted,_1] [numerate,_2,parameter,parameters].", {names_list(missing), missing.size()},
        {{"name", missing.front()}, {"names", names_list(missing)}, {"count", missing.size()}});
}

[[noreturn]] void throw_empty(const std::vector<std::string>& empty) {
    throw Exception::Empty("The [list_and_quoted,_1] [numerate,_2,parameter,parameters] cannot be empty.",
                           {names_list(empty), empty.size()},
                           {{"name", empty.front()}, {"names", names_list(empty)}, {"count", empty.size()}});
}

bool safe_upload_name(std::string_view name, bool allow_slash) {
    if (name.empty()) return true;
    if (name == "." || name == "..") return false;
    // The byte is read as unsigned so that bytes from 0x80 up, as in UTF-8 names, do not turn
    // negative and fall under the 0x20 test.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return false;
        if (std::string_view("\\*?<>|\"").find(static_cast<char>(c)) != std::string_view::npos) return false;
        if (c == '/' && !allow_slash) return false;
    }
    return true;
}

// The names that are numbered repeats of `key` (key, key-0, key-1, ...).
bool is_repeat_of(const std::string& name, std::string_view key) {
    if (name == key) return true;
    // The length test asks for at least one character after the hyphen and keeps name[key.size()]
    // in range. For the key "ip", "ip-0" and "ip-12" are repeats; "ip-" and "ip-a" are not.
    if (name.size() <= key.size() + 1 || !name.starts_with(key) || name[key.size()] != '-') return false;
    return name.find_first_not_of("0123456789", key.size() + 1) == std::string::npos;
}

}  // namespace

Args::Args(json args) : Args(std::move(args), ApiInfo{}) {}

// Null becomes {} here, but any other non-object is kept as it is, so lookups depend on an
// is_object() test.
Args::Args(json args, const ApiInfo& api_info) : args_(args.is_null() ? json::object() : std::move(args)) {
    parse_controls(api_info.description);
}

void Args::parse_controls(const json& api_info) {
    if (!args_.is_object()) return;
    json filter_controls = json::object(), sort_controls = json::object(), page_controls = json::object();
    std::vector<std::string> column_names;
    for (auto it = args_.begin(); it != args_.end(); ++it) {
        const std::string& k = it.key();
        if (!k.starts_with("api.")) continue;
        if (k.starts_with(FILTER_PREFIX)) {
            filter_controls[k.substr(FILTER_PREFIX.size())] = it.value();
        } else if (k.starts_with(SORT_PREFIX)) {
            sort_controls[k.substr(SORT_PREFIX.size())] = it.value();
        } else if (k.starts_with(PAGINATE_PREFIX)) {
            page_controls[k.substr(PAGINATE_PREFIX.size())] = it.value();
        } else if (k.starts_with(COLUMNS_PREFIX)) {
            column_names.push_back(Value::to_text(it.value()));
        }
    }

    for (auto& f : Filter::Utils::parse_filters(filter_controls)) {
        if (f.type.is_null() || Value::to_text(f.type).empty()) f.type = std::string(Api2::Filter::DEFAULT_TYPE);
        const json parsed = {{"column", f.column}, {"type", f.type}, {"term", f.term}};
        try {
            filters_.push_back(
                std::make_shared<Filter>(Value::to_text(f.column), Value::to_text(f.type), Value::to_text(f.term)));
        } catch (const Exception::Error& e) {
            // The caught exception ends with this handler, so the list keeps a clone. Only
            // Exception::Error is caught; anything else leaves the constructor.
            invalid_filters_.push_back({parsed, e.clone()});
        }
    }

    // The tests run in this order because operator[] on a const json object is undefined for an
    // absent key.
    const json* methods = (api_info.is_object() && api_info.contains("sort_method") &&
                           api_info["sort_method"].is_object())
                              ? &api_info["sort_method"]
                              : nullptr;
    for (auto& s : Sort::Utils::parse_sorts(sort_controls)) {
        const std::string column = Value::to_text(s.column);
        std::string method;
        // The sort's own method comes first, then the function's method for the column. With
        // {"size": "numeric"}, a sort on size that names no method is numeric, but one that asks
        // for "foo" becomes lexicographic: its own method was taken, then found invalid and
        // replaced by the default.
        if (s.method) {
            method = *s.method;
        } else if (methods && methods->contains(column)) {
            method = Value::to_text((*methods)[column]);
        }
        if (!Api2::Sort::is_valid_sort_method(method)) method = std::string(Api2::Sort::DEFAULT_METHOD);
        const json parsed = {{"column", s.column}, {"reverse", s.reverse ? 1 : 0}, {"method", method}};
        try {
            sorts_.push_back(std::make_shared<Sort>(column, s.reverse, method));
        } catch (const Exception::Error& e) {
            invalid_sorts_.push_back({parsed, e.clone()});
        }
    }

    if (!page_controls.empty()) {
        auto digits = [](const json& v) {
            const std::string t = Value::to_text(v);
            // At most 18 digits keeps the number below 10^18, so std::stoull cannot overflow and
            // throw.
            return !t.empty() && t.size() <= 18 && t.find_first_not_of("0123456789") == std::string::npos;
        };
        const json start_v = page_controls.value("start", json());
        const json size_v = page_controls.value("size", json());
        std::size_t start = digits(start_v) ? std::stoull(Value::to_text(start_v)) : 0;
        std::size_t size = digits(size_v) ? std::stoull(Value::to_text(size_v)) : 0;
        if (size < 1) size = Api2::Paginate::DEFAULT_PAGE_SIZE;
        // The argument counts from 1, Paginate's start from 0: 21 becomes 20, and both 0 and 1
        // give 0. The test keeps the unsigned value from wrapping.
        if (start > 0) --start;
        try {
            pagination_ = std::make_shared<Paginate>(start, size);
        } catch (const Exception::Error& e) {
            invalid_pagination_ = Invalid{{{"start", start}, {"size", size}}, e.clone()};
        }
    }

    // columns_ stays null when none were asked for, which has_column reads as every column being
    // wanted. The list passed on is never empty, so the Columns constructor has no cause to throw.
    if (!column_names.empty()) columns_ = std::make_shared<Columns>(std::move(column_names));
}

json Args::get(std::string_view key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(std::string(key));
    return it == args_.end() ? json(nullptr) : *it;
}

std::vector<json> Args::get(std::initializer_list<std::string_view> keys) const {
    std::vector<json> out;
    // Without a map the result is an empty list, not one null per key.
    if (!args_.is_object()) return out;
    for (auto k : keys) out.push_back(get(k));
    return out;
}

json Args::get_boolean(std::string_view key) const { return JSON::to_bool(get(key)); }

std::vector<json> Args::get_boolean(std::initializer_list<std::string_view> keys) const {
    std::vector<json> out;
    for (auto k : keys) out.push_back(get_boolean(k));
    return out;
}

std::vector<json> Args::get_required(std::initializer_list<std::string_view> keys) const {
    std::vector<std::string> missing;
    for (auto k : keys) {
        // A key stored with a null value counts as present here; get_length_required is the one
        // that refuses it.
        if (!exists(k)) missing.emplace_back(k);
    }
    if (!missing.empty()) throw_missing(missing);
    return get(keys);
}

// front() has a value to take: if args_ were no map, exists() would have failed and the call would
// have thrown.
json Args::get_required(std::string_view key) const { return get_required({key}).front(); }

std::vector<json> Args::get_length_required(std::initializer_list<std::string_view> keys) const {
    std::vector<json> values = get_required(keys);
    std::vector<std::string> empty;
    std::size_t i = 0;
    for (auto k : keys) {
        // The values stand in the order of the keys, so i steps along with k. Empty ones are
        // gathered before the throw so that one exception names them all.
        if (is_empty_value(values[i++])) empty.emplace_back(k);
    }
    if (!empty.empty()) throw_empty(empty);
    return values;
}

json Args::get_length_required(std::string_view key) const { return get_length_required({key}).front(); }

std::vector<json> Args::get_multiple(std::string_view key) const {
    std::vector<std::string> names;
    if (args_.is_object()) {
        for (auto it = args_.begin(); it != args_.end(); ++it) {
            if (is_repeat_of(it.key(), key)) names.push_back(it.key());
        }
    }
    std::vector<json> out;
    // The names were gathered in byte order, where "ip-10" comes before "ip-2"; this call restores
    // the order of arrival. Each name was read from args_, so the const operator[] finds it.
    for (const auto& n : Form::Utils::restore_same_name_keys_order(std::move(names))) out.push_back(args_[n]);
    return out;
}

std::vector<json> Args::get_required_multiple(std::string_view key) const {
    auto values = get_multiple(key);
    if (values.empty()) throw_missing({std::string(key)});
    return values;
}

std::vector<json> Args::get_length_required_multiple(std::string_view key) const {
    auto values = get_required_multiple(key);
    if (std::any_of(values.begin(), values.end(), is_empty_value)) throw_empty({std::string(key)});
    return values;
}

std::vector<json> Args::get_length_multiple(std::string_view key) const {
    auto values = get_multiple(key);
    if (std::any_of(values.begin(), values.end(), is_empty_value)) throw_empty({std::string(key)});
    return values;
}

json Args::map_length_required_multiple_to_key_values(std::string_view key_name,
                                                      std::string_view value_name) const {
    auto keys = get_length_required_multiple(key_name);
    auto values = get_length_required_multiple(value_name);
    if (keys.size() != values.size()) {
        throw Exception::InvalidParameter(
            "The number of “[_1]” values ([_2]) does not match the number of “[_3]” values ([_4]).",
            {std::string(key_name), keys.size(), std::string(value_name), values.size()});
    }
    json out = json::object();
    // A repeated key keeps its last value: keys a, a with values 1, 2 give {"a": 2}.
    for (std::size_t i = 0; i < keys.size(); ++i) out[Value::to_text(keys[i])] = values[i];
    return out;
}

std::vector<std::string> Args::get_keys_like(std::string_view pattern) const {
    std::vector<std::string> out;
    if (!args_.is_object()) return out;
    Regex::Pattern re(pattern);
    for (auto it = args_.begin(); it != args_.end(); ++it) {
        if (re.matches(it.key())) out.push_back(it.key());
    }
    return out;
}

std::vector<json> Args::get_args_like(std::string_view pattern) const {
    std::vector<json> out;
    for (const auto& k : get_keys_like(pattern)) out.push_back(args_[k]);
    return out;
}

// There is no 0 result: the call returns 1 or throws. With the arguments b, a and api.columns the
// text ends in "a, b".
int Args::is_empty() const {
    std::vector<std::string> others;
    for (const auto& k : keys()) {
        if (!k.starts_with("api.") && !k.starts_with("orvane_jsonapi")) others.push_back(k);
    }
    if (others.empty()) return 1;
    std::sort(others.begin(), others.end());
    throw Exception::Error::raw<Exception::Generic>("This function takes no arguments, but received: " +
                                                    joined(others, ", "));
}

bool Args::exists(std::string_view key) const { return args_.is_object() && args_.contains(std::string(key)); }

std::vector<std::string> Args::keys() const {
    std::vector<std::string> out;
    if (!args_.is_object()) return out;
    for (auto it = args_.begin(); it != args_.end(); ++it) out.push_back(it.key());
    return out;
}

void Args::add(std::string_view key, json value) {
    // If args_ is not a map, whatever it held is dropped for a new one.
    if (!args_.is_object()) args_ = json::object();
    args_[std::string(key)] = std::move(value);
}

// An upload takes two arguments: "file-a.txt-key" holds the form field, say logo, and "file-a.txt"
// the temporary path. Together they give out["logo"] with that path and the name "a.txt".
json Args::get_uploaded_files(bool allow_slash) const {
    json out = json::object();
    const auto form = Form::last_parsed_form();
    if (!form || !args_.is_object()) return out;
    const auto uploads = Form::get_uploaded_files_ar(*form);
    // Field, name and path must all match one upload record of the parsed form, because the
    // arguments alone do not prove that a path came from an upload.
    auto is_form_upload = [&](const std::string& field, const std::string& name, const std::string& path) {
        return std::any_of(uploads.begin(), uploads.end(), [&](const Form::Upload& u) {
            return u.field == field && u.name == name && u.path == path;
        });
    };

    std::vector<std::string> names = keys();
    // Descending order puts "file-a.txt-key" ahead of "file-a.txt", so name and field are known
    // when the path arrives. In ascending order the path would come first and no pair would be
    // found.
    std::sort(names.rbegin(), names.rend());
    std::optional<std::string> name, field;
    for (const auto& k : names) {
        if (!k.starts_with("file-")) continue;
        const std::string rest = k.substr(5);
        if (rest.ends_with("-key")) {
            name = rest.substr(0, rest.size() - 4);
            field = Value::to_text(args_[k]);
            continue;
        }
        if (name && field && rest == *name) {
            const std::string path = Value::to_text(args_[k]);
            struct stat st {};
            if (::stat(path.c_str(), &st) == 0 && safe_upload_name(*name, allow_slash) &&
                is_form_upload(*field, *name, path)) {
                out[*field] = {{"path", path}, {"name", *name}};
            }
        }
        name.reset();
        field.reset();
    }
    return out;
}

int Args::has_column(std::string_view name) const { return (!columns_ || columns_->has(name)) ? 1 : 0; }

}  // namespace Orvane

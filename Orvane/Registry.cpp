/*
 * Keeps two process-wide tables: components by name, and the paths of modules that count as
 * loaded. load_interface has LoadModule load the module and then looks up what the component
 * provides. Override swaps one component and clears its loaded mark, keeping both old states in
 * itself until its destructor puts them back.
 */
#include "Orvane/Registry.hpp"

#include <map>
#include <set>

#include "Orvane/Exception.hpp"
#include "Orvane/LoadModule.hpp"

namespace Orvane::Registry {

namespace {

// A function-local static is built on first use, so components can register from namespace-scope
// initialisers in whatever order those run.
std::map<std::string, Component, std::less<>>& components() {
    static std::map<std::string, Component, std::less<>> table;
    return table;
}

std::set<std::string, std::less<>>& loaded() {
    static std::set<std::string, std::less<>> paths;
    return paths;
}

}  // namespace

bool add(Component component) {
    std::string name = component.name;
    // Replacing assigns into the existing element: a pointer from find stays valid but shows the
    // new component, while a reference to the old interface value does not survive.
    components()[name] = std::move(component);
    return true;
}

const Component* find(std::string_view name) {
    auto it = components().find(name);
    return it == components().end() ? nullptr : &it->second;
}

bool is_loaded(std::string_view path) { return loaded().find(path) != loaded().end(); }

void mark_loaded(std::string_view path) { loaded().emplace(path); }

void forget_loaded(std::string_view path) {
    // Looks up first because find accepts a string_view here, while erasing by key would need a
    // std::string. An unknown path is ignored.
    auto it = loaded().find(path);
    if (it != loaded().end()) loaded().erase(it);
}

const std::any& load_interface(std::string_view name) {
    LoadModule::load_named_module(name);
    const Component* c = find(name);
    if (c == nullptr || !c->provides.has_value()) {
        throw Exception::ModuleLoadError(
            {{"module", std::string(name)}, {"error", "The module provides no interface."}});
    }
    return c->provides;
}

namespace detail {
void throw_wrong_interface(std::string_view name) {
    throw Exception::ModuleLoadError(
        {{"module", std::string(name)}, {"error", "The module does not provide the expected interface."}});
}
}  // namespace detail

// The old entry is copied and the loaded mark read before either is changed, since the destructor
// has nothing else to restore from.
Override::Override(Component replacement) : name_(replacement.name) {
    if (const Component* c = find(name_)) {
        had_previous_ = true;
        previous_ = *c;
    }
    std::string path = LoadModule::module_path(name_);
    was_loaded_ = is_loaded(path);
    forget_loaded(path);
    add(std::move(replacement));
}

Override::Override(std::string name, Absent) : name_(std::move(name)) {
    auto it = components().find(name_);
    if (it != components().end()) {
        had_previous_ = true;
        previous_ = std::move(it->second);
        components().erase(it);
    }
    std::string path = LoadModule::module_path(name_);
    was_loaded_ = is_loaded(path);
    forget_loaded(path);
}

// Returning a temporary works although Override cannot be copied, because C++17 builds it directly
// in the caller's object.
Override Override::missing(std::string name) { return Override(std::move(name), Absent{}); }

// Drops whatever is registered under the name by then, even if it was added after the override
// began. Nested overrides of one name must end in reverse order, or an inner replacement comes
// back last. The restored entry is a new map element, so pointers found earlier are no longer
// valid.
Override::~Override() {
    components().erase(name_);
    if (had_previous_) components()[name_] = std::move(previous_);
    std::string path = LoadModule::module_path(name_);
    if (was_loaded_)
        mark_loaded(path);
    else
        forget_loaded(path);
}

}  // namespace Orvane::Registry

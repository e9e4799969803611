// Orvane::Registry: the components that code loads by name at first use.
//
// A component is a package that the panel reaches by its module name rather
// than by a direct call: mostly the panel components around this program,
// whose stand-ins live in platform/ (notification, password change, the web
// service's process tests, ...). Each one registers itself with a name, an
// optional one-time initialiser, an optional activation entry and the
// interface it provides; Orvane::LoadModule loads from here, and callers take
// the interface with provided<T>():
//
//   // in the component's .cpp
//   const bool registered = Orvane::Registry::add(
//       {"Orvane::Server::Utils", {}, {}, Orvane::ServerUtilsInterface{&probe}});
//   // in the caller
//   const auto& utils = Orvane::Registry::provided<Orvane::ServerUtilsInterface>("Orvane::Server::Utils");
//
// The interface type is declared by the side that relies on it (a struct of
// std::function members, usually), so the library never links against a
// stand-in. Tests put an Override in place to observe calls or inject
// failures. Nothing is loaded from files: there is no dlopen and no code text.
//
// The registry also keeps which modules have been loaded, by module path
// (LoadModule::module_path), as the loader's "already loaded" record.
#pragma once

#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Registry {

struct Component {
    std::string name;  // module name, "Orvane::Notify"
    // Runs once, at the first load; a throw makes that load fail (and a later
    // load tries again).
    std::function<void()> initialise;
    // The activation entry: runs with the arguments a loader passes.
    std::function<void(const std::vector<std::string>& args)> activate;
    // The interface the component provides (a value of the type its callers
    // name in provided<T>); may be empty.
    std::any provides;
};

// Registers `component`, replacing an entry of the same name. Returns true, so
// a package can register from a namespace-scope initialiser.
bool add(Component component);

// The entry named `name`, or nullptr when none is registered.
const Component* find(std::string_view name);

// The loaded-module record, keyed by module path ("Orvane/Notify.mod").
bool is_loaded(std::string_view path);
void mark_loaded(std::string_view path);
void forget_loaded(std::string_view path);

// Loads the module `name` (LoadModule::load_named_module) and returns what it
// provides. Throws Exception::ModuleLoadError when the module is missing,
// fails to load, or provides no value (and InvalidParameter for a bad name).
const std::any& load_interface(std::string_view name);

// The interface of type T that the module `name` provides, loading it first.
// The reference stays valid until the entry is replaced (an Override).
// Throws as load_interface, and Exception::ModuleLoadError when the module
// provides another type.
template <class T>
const T& provided(std::string_view name);

// While alive, the entry named by the replacement (or `name`, for missing())
// is replaced and counted as not loaded; the previous entry and its loaded
// state come back at destruction.
class Override {
public:
    explicit Override(Component replacement);
    // An override under which no component of that name is registered.
    static Override missing(std::string name);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    struct Absent {};
    Override(std::string name, Absent);

    std::string name_;
    bool had_previous_ = false;
    Component previous_;
    bool was_loaded_ = false;
};

namespace detail {
[[noreturn]] void throw_wrong_interface(std::string_view name);
}

template <class T>
const T& provided(std::string_view name) {
    const T* value = std::any_cast<T>(&load_interface(name));
    if (value == nullptr) detail::throw_wrong_interface(name);
    return *value;
}

}  // namespace Orvane::Registry

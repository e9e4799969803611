/*
 * Loads registered components by name: the initialiser runs until it has once succeeded, then the
 * activate entry if the caller wants it. module_path makes the key under which Registry records a
 * loaded module, and every entry point looks there before calling load. They differ in how they
 * report failure: load_named_module throws, while lazy_load_module and loadmodule warn and return
 * false. load does not check the name itself, so its callers must do so first.
 */
#include "Orvane/LoadModule.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Orvane/Carp.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::LoadModule {

namespace {

// Warnings about failures that may be ignored are dropped while the base
// installation runs: this variable is set and the program's name holds
// INSTALLER_NAME_TEXT.
constexpr const char* BASE_INSTALL_ENV = "ORVANE_BASE_INSTALL";
constexpr std::string_view INSTALLER_NAME_TEXT = "install";

// Plain ASCII ranges, so the locale has no influence on which names are valid.
bool is_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool in_base_install() {
    if (std::getenv(BASE_INSTALL_ENV) == nullptr) return false;
    std::string_view program = program_invocation_name ? program_invocation_name : "";
    return program.find(INSTALLER_NAME_TEXT) != std::string_view::npos;
}

void warning(const std::string& text, bool ignorable) {
    // Both conditions are needed: a warning not marked ignorable is given even during the base
    // installation.
    if (ignorable && in_base_install()) return;
    Debug::log_warn(text);
    Carp::warn(text);
}

[[noreturn]] void throw_load_error(std::string_view name, std::string error) {
    throw Exception::ModuleLoadError({{"module", std::string(name)}, {"error", std::move(error)}});
}

// An exception_ptr can be inspected only by throwing it again. The pointer must not be null; the
// public overload tests that before calling.
std::string failure_text(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return load_error_string(x);
    } catch (...) {
        return "unknown error";
    }
}

// Loads a registered module whose name is valid: the one-time initialiser,
// then the activation entry when `activate` is set.
void load(std::string_view name, const std::vector<std::string>& args, bool activate) {
    const std::string path = module_path(name);
    if (!Registry::is_loaded(path)) {
        const Registry::Component* c = Registry::find(name);
        if (c == nullptr) throw_load_error(name, "No component of this name is installed.");
        // The initialiser is optional; a component without one is simply marked as loaded.
        if (c->initialise) {
            try {
                c->initialise();
            } catch (...) {
                // Throwing here skips mark_loaded, so a later call tries the initialiser again.
                throw_load_error(name, failure_text(std::current_exception()));
            }
        }
        Registry::mark_loaded(path);
    }
    if (!activate) return;
    // Looked up again because the first lookup is skipped for a module already loaded. Having no
    // activate entry is not an error.
    const Registry::Component* c = Registry::find(name);
    if (c == nullptr || !c->activate) return;
    try {
        c->activate(args);
    } catch (...) {
        throw_load_error(name, failure_text(std::current_exception()));
    }
}

}  // namespace

bool is_valid_module_name(std::string_view name) {
    std::size_t i = 0;
    // The first character may not be a digit, though later parts may start with one: "A::1" passes
    // and "1::A" does not.
    if (name.empty() || !(is_word(name[0]) && !(name[0] >= '0' && name[0] <= '9'))) return false;
    while (i < name.size() && is_word(name[i])) ++i;
    while (i < name.size()) {
        if (name[i] == '\'') {
            ++i;
        } else if (name.substr(i, 2) == "::") {
            i += 2;
        } else {
            return false;
        }
        std::size_t start = i;
        while (i < name.size() && is_word(name[i])) ++i;
        // Each separator needs a word after it, so "A::" and "A::::B" are refused.
        if (i == start) return false;
    }
    return true;
}

std::string module_path(std::string_view name) {
    std::string path;
    path.reserve(name.size() + MODULE_ENDING.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 2) == "::") {
            path.push_back('/');
            // Together with the loop's own step this passes both colons, so "A::B" becomes "A/B"
            // before the ending is added.
            ++i;
        } else {
            path.push_back(name[i]);
        }
    }
    if (!path.ends_with(MODULE_ENDING)) path.append(MODULE_ENDING);
    return path;
}

bool module_is_loaded(std::string_view name) { return Registry::is_loaded(module_path(name)); }

bool orvane_namespace_module_is_loaded(std::string_view relative) {
    return module_is_loaded(std::string(ROOT_NAMESPACE) + std::string(relative));
}

std::string load_named_module(std::string_view name, const std::vector<std::string>& args) {
    if (name.find(FORBIDDEN_CHARACTER) != std::string_view::npos) {
        Exception::create_raw("Generic", "The module name “" + std::string(name) + "” is not valid.")->rethrow();
    }
    if (module_is_loaded(name)) return std::string(name);
    ErrnoGuard keep;
    if (!is_valid_module_name(name)) {
        throw Exception::InvalidParameter("The module name “[_1]” is not valid.", {std::string(name)});
    }
    // Activation depends on the arguments: an empty list only initialises the module.
    load(name, args, !args.empty());
    return std::string(name);
}

// True means that this call did the loading; a module that was loaded before gives false, as a
// failure does, but without a warning.
bool lazy_load_module(std::string_view name) {
    ErrnoGuard keep;
    const std::string path = module_path(name);
    if (Registry::is_loaded(path)) return false;
    if (!is_valid_module_name(name)) {
        warning("The module name “" + std::string(name) + "” is not valid.", false);
        return false;
    }
    try {
        load(name, {}, false);
        return true;
    } catch (...) {
        Registry::forget_loaded(path);
        // Marked ignorable, unlike the invalid name above, so it is dropped during the base
        // installation.
        warning("The module “" + std::string(name) + "” failed to load: " + failure_text(std::current_exception()),
                true);
        return false;
    }
}

// Here true means the module is available, whether loaded now or earlier. A fresh load also runs
// activate, with no arguments.
bool loadmodule(std::string_view relative) {
    ErrnoGuard keep;
    const std::string name = std::string(ROOT_NAMESPACE) + std::string(relative);
    if (module_is_loaded(name)) return true;
    // The empty case is tested on `relative`, since `name` already holds the root namespace.
    if (relative.empty() || !is_valid_module_name(name)) {
        warning("The module name “" + name + "” is not valid.", false);
        return false;
    }
    try {
        load(name, {}, true);
        return true;
    } catch (...) {
        warning("The module “" + name + "” failed to load: " + failure_text(std::current_exception()), false);
        return false;
    }
}

std::string load_error_string(const std::exception& error) {
    ErrnoGuard keep;
    // For a load error only its "error" field is returned, so wrapping it in another load error
    // does not nest the full messages.
    if (auto* e = dynamic_cast<const Exception::Error*>(&error); e && e->isa("ModuleLoadError"))
        return Value::to_text(e->get("error"));
    return Exception::get_string(error);
}

std::string load_error_string(std::exception_ptr error) {
    // Rethrowing a null exception_ptr is undefined behaviour, so "no error" is answered here with
    // an empty text.
    if (!error) return "";
    return failure_text(error);
}

std::string load_error_string(std::string_view text) { return std::string(text); }

}  // namespace Orvane::LoadModule

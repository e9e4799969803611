// Orvane::LoadModule: loading components by module name, right before use.
//
// Modules are the components of Orvane::Registry. This package checks module
// names, loads a module once (running its one-time initialiser), passes
// arguments to its activation entry, and reports failures either as
// exceptions (load_named_module) or as logged warnings (the other loaders).
// Every function keeps the caller's errno unchanged.
//
// A module name is a letter or underscore, then word characters, then any
// number of parts joined by "::" (or a single quote): "Orvane::Notify".
// Its module path is the name with "::" turned into "/" plus MODULE_ENDING:
// "Orvane/Notify.mod".
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::LoadModule {

// The ending of a module path.
inline constexpr std::string_view MODULE_ENDING = ".mod";
// A character that is never part of a module name: a name holding it is
// refused before anything else (it looks like a file path).
inline constexpr char FORBIDDEN_CHARACTER = '/';
// The root namespace of loadmodule()'s relative names.
inline constexpr std::string_view ROOT_NAMESPACE = "Orvane::";

// Loads the module `name` and, when `args` are given, runs its activation
// entry with them (unchanged: no quoting, no code text). A module that is
// already loaded returns at once, without validating or activating again.
// Returns the name.
// Throws: a raw Exception::Generic naming the module when the name holds
// FORBIDDEN_CHARACTER; Exception::InvalidParameter for an invalid name;
// Exception::ModuleLoadError (fields "module", "error") when no such module
// is registered or its initialiser or activation entry throws.
std::string load_named_module(std::string_view name, const std::vector<std::string>& args = {});

// Loads `name` when it is not loaded yet. Returns true when it was loaded by
// this call; false when it was loaded already, or on failure (an invalid
// name or a failed load is logged as a warning; a failed module can be tried
// again later). Never throws.
bool lazy_load_module(std::string_view name);

// Loads ROOT_NAMESPACE + `relative` and runs its activation entry (no
// arguments). Returns true when it is loaded (now or before); false, after a
// logged warning, for an empty or invalid name or a failed load. Never throws.
bool loadmodule(std::string_view relative);

// True when ROOT_NAMESPACE + `relative` is loaded.
bool orvane_namespace_module_is_loaded(std::string_view relative);

// The reason of a failed load: a ModuleLoadError's "error" field, else the
// text of the error (Exception::get_string). A plain text is returned as it is.
std::string load_error_string(const std::exception& error);
std::string load_error_string(std::exception_ptr error);
std::string load_error_string(std::string_view text);

// True when `name` follows the module-name rule.
bool is_valid_module_name(std::string_view name);

// True when the module `name` has been loaded.
bool module_is_loaded(std::string_view name);

// The module path of `name` ("A::B::C" gives "A/B/C.mod"); a name that
// already ends with MODULE_ENDING is not extended again.
std::string module_path(std::string_view name);

}  // namespace Orvane::LoadModule

// Orvane::Env: which environment a child process may keep.
//
// Child programs and forked workers start from the safe list below and
// nothing else: no loader variables (LD_*), no shell start-up files
// (BASH_ENV, ENV), no field separators (IFS), no request headers (HTTP_*),
// no passwords or session keys.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Orvane::Env {

// The names a cleaned environment keeps, separated by single spaces.
inline constexpr std::string_view SAFE_ENV_VARS =
    "ORVANE_ROOT ORVANE_BASE_INSTALL ORVANE_DEBUG_LEVEL ORVANE_SERVER_LOCALE "
    "LANG LANGUAGE LC_ALL LC_COLLATE LC_CTYPE LC_MESSAGES LC_NUMERIC LC_TIME "
    "PATH PWD SHELL TERM TZ";

// The search path of programs named without a directory.
inline constexpr std::string_view SAFE_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// The request variables that http_purge removes even when `keep` names them.
inline constexpr std::string_view HTTP_PURGE_VARS[] = {"HTTP_COOKIE", "REMOTE_PASSWORD"};

struct CleanOptions {
    std::vector<std::string> keep{};    // kept as well, for this call
    std::vector<std::string> remove{};  // removed although in the safe list ("delete")
    bool http_purge = false;          // also remove HTTP_PURGE_VARS
};

// Removes from the process environment every variable that is not in the
// safe list (as amended by `options`); PATH, unless removed, becomes
// SAFE_PATH. Never throws (except std::bad_alloc).
void clean_env(const CleanOptions& options = {});
inline void cleanenv(const CleanOptions& options = {}) { clean_env(options); }

// SAFE_ENV_VARS, and its names as a list.
std::string get_safe_env_vars();
const std::vector<std::string>& safe_env_var_names();

// SAFE_PATH; set_safe_path puts it into the environment as PATH.
std::string get_safe_path();
void set_safe_path();

// The program to run for `name`: a name holding '/' as it is; a bare name
// as the first executable file of that name in the directories of
// SAFE_PATH (never the environment's PATH); nothing when none is found.
std::optional<std::string> find_program(std::string_view name);

}  // namespace Orvane::Env

// Orvane::AdminBin: the older interface of the privileged helpers.
//
// Text arguments, a text or data answer, an optional answer cache in the
// account's home directory (Orvane::AdminBin::Cache), and status maps. Every
// call is one request through the privileged wrapper (Orvane::Wrap) to the
// default namespace. Failed calls never throw (only bad arguments do): they
// give empty data or a failed status map and, for the variants that record
// it, leave the error text in Orvane::OVERROR.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Exception.hpp"

namespace Orvane::Exception::AdminBin {
// An argument of an older helper call holds white space. Fields: "argument".
ORVANE_EXCEPTION_CLASS_WITH_MESSAGE(InvalidArgument, ::Orvane::Exception::InvalidParameter,
                                    "AdminBin::InvalidArgument");
}  // namespace Orvane::Exception::AdminBin

namespace Orvane::AdminBin {

using json = nlohmann::json;

// Action names of the older interface.
inline constexpr const char* RUN_ACTION = "adminrun";
inline constexpr const char* STOR_ACTION = "adminstor";
inline constexpr const char* FETCH_ACTION = "adminfetch";
inline constexpr const char* FETCH_TEXT_ACTION = "adminfetchtext";
// Joins the arguments after the function into one text.
inline constexpr char ARG_SEPARATOR = ' ';
inline constexpr const char* CACHED_STATUSMSG = "Served from the cache.";

// When true, nothing is cached.
extern bool safecaching;

// The answer format of a fetch: decoded data, or the text as it stands.
enum class Format { Data, Text };

// A call's outcome in the older form.
struct StatusMap {
    int status = 0;
    std::string statusmsg;
    json data;          // null on error
    std::string error;  // "" unless status is 0
};

// Runs `function` of `helper` with text arguments (surrounding white space
// removed). Returns the answer's data (null on failure).
// Throws Exception::AdminBin::InvalidArgument for an argument that still
// holds white space; nothing is sent then.
json adminrun(const std::string& helper, const std::string& function, const std::vector<std::string>& args = {});
// The same, as a status map, recording no per-context error.
StatusMap run_adminbin_with_status(const std::string& helper, const std::string& function,
                                   const std::vector<std::string>& args = {});

// Sends `data` as it is under `key`. Returns the answer's data.
json adminstor(const std::string& helper, const std::string& key, const json& data);

// Fetches data of `function`; with the cache (see Cache) unless
// safecaching is set or the first argument is structured. `check_files`:
// an entry is valid only while it is newer than each of them. The first
// argument is sent as it is when structured, else the arguments are joined.
// Returns the data (Format::Data; an empty map, after a warning, when the
// call failed) or the text ("" when it failed).
json adminfetch(const std::string& helper, const std::vector<std::string>& check_files, const std::string& function,
                Format format, const std::vector<json>& args = {});
json adminfetchnocache(const std::string& helper, const std::vector<std::string>& check_files,
                       const std::string& function, Format format, const std::vector<json>& args = {});
// The same as status maps, recording no per-context error.
StatusMap fetch_adminbin_with_status(const std::string& helper, const std::vector<std::string>& check_files,
                                     const std::string& function, Format format, const std::vector<json>& args = {});
StatusMap fetch_adminbin_nocache_with_status(const std::string& helper, const std::vector<std::string>& check_files,
                                             const std::string& function, Format format,
                                             const std::vector<json>& args = {});

// The cache directory of the effective user ("" when its home is unknown).
std::string cache_dir();

}  // namespace Orvane::AdminBin

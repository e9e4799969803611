#include "Orvane/AdminBin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Orvane/AdminBin/Cache.hpp"
#include "Orvane/AdminBin/Serializer.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Value.hpp"
#include "Orvane/Wrap.hpp"
#include "Orvane/Wrap/Config.hpp"

namespace Orvane::Exception::AdminBin {
std::string InvalidArgument::fields_phrase(Args& args) const {
    args.push_back(get("argument"));
    return "The argument “[_1]” of a privileged helper call must not contain white space.";
}
}  // namespace Orvane::Exception::AdminBin

namespace Orvane::AdminBin {

bool safecaching = false;

namespace {

using FileUtils::Fd;

constexpr std::string_view WHITE_SPACE = " \t\r\n\f\v";
constexpr mode_t CACHE_DIR_MODE = 0700;
constexpr mode_t CACHE_FILE_MODE = 0600;

std::string clean_arg(const std::string& arg) {
    std::string_view v = arg;
    const auto first = v.find_first_not_of(WHITE_SPACE);
    if (first == std::string_view::npos) return "";
    v = v.substr(first, v.find_last_not_of(WHITE_SPACE) - first + 1);
    if (v.find_first_of(WHITE_SPACE) != std::string_view::npos)
        throw Exception::AdminBin::InvalidArgument({{"argument", std::string(v)}});
    return std::string(v);
}

std::string join(const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i) out += ARG_SEPARATOR;
        out += args[i];
    }
    return out;
}

Wrap::Request request(const std::string& helper, const std::string& function, const char* action, json data,
                      bool no_overror) {
    Wrap::Request r;
    r.namespace_ = std::string(Wrap::DEFAULT_NAMESPACE);
    r.module = helper;
    r.function = function;
    r.action = action;
    r.env = Wrap::Config::safe_hashref_of_allowed_env();
    r.data = std::move(data);
    r.no_overror = no_overror;
    return r;
}

bool answer_ok(const json& map) {
    return Value::is_true(map.value("status", json())) && !Value::is_true(map.value("exit_code", json()));
}

// The error text of a status map: the answer's data without a leading line
// of one character.
std::string error_text(const json& map) {
    std::string text = map.contains("data") && !map["data"].is_null() ? Wrap::_error_as_text(map["data"]) : "";
    if (text.size() >= 2 && text[1] == '\n') text.erase(0, 2);
    if (text.empty()) text = Value::to_text(map.value("statusmsg", json()));
    return text;
}

StatusMap to_status(const json& map) {
    StatusMap s;
    s.statusmsg = Value::to_text(map.value("statusmsg", json()));
    if (answer_ok(map) && !Value::is_true(map.value("error", json()))) {
        s.status = 1;
        s.data = map.value("data", json());
    } else {
        s.error = error_text(map);
    }
    return s;
}

std::time_t newest_mtime(const std::vector<std::string>& files) {
    std::time_t newest = 0;
    for (const auto& f : files) {
        struct stat st {};
        if (::stat(f.c_str(), &st) == 0) newest = std::max(newest, st.st_mtime);
    }
    return newest;
}

std::optional<std::string> read_entry(const std::string& path) {
    Fd fd(FileUtils::Open::sysopen_with_real_perms(path, O_RDONLY | O_NOFOLLOW));
    if (!fd) return std::nullopt;
    std::string text;
    try {
        LoadFile::ReadFast::read_all_fast(fd.get(), text);
    } catch (...) {
        return std::nullopt;
    }
    return text;
}

bool ensure_cache_dir(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (::geteuid() == 0) return false;
    const std::string parent = dir.substr(0, dir.rfind('/'));
    if (::lstat(parent.c_str(), &st) != 0 && ::mkdir(parent.c_str(), CACHE_DIR_MODE) != 0) return false;
    return ::mkdir(dir.c_str(), CACHE_DIR_MODE) == 0 || errno == EEXIST;
}

// Writes the entry through a temporary file and a rename; a link at the
// entry's name is replaced, never followed.
void write_entry(const std::string& path, std::string_view content) {
    ErrnoGuard keep;
    const std::string tmp = FileUtils::Write::temporary_name(path, FileUtils::Write::temporary_token());
    Fd fd(FileUtils::Open::sysopen_with_real_perms(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, CACHE_FILE_MODE));
    if (!fd) {
        Debug::log_warn("The system failed to create the cache file “" + tmp + "”: " + std::strerror(errno));
        return;
    }
    try {
        FileUtils::Write::write_all(fd.get(), content, tmp);
        if (fd.close() != 0) throw Exception::IO::FileCloseError({{"path", tmp}, {"error", errno}});
        if (::rename(tmp.c_str(), path.c_str()) != 0) throw Exception::IO::RenameError({{"path", tmp}, {"error", errno}});
    } catch (const std::exception& e) {
        ::unlink(tmp.c_str());
        Debug::log_info(Exception::get_string(e));
    }
}

struct Fetched {
    json map;           // the wrapper's answer (or a status-like map from the cache)
    bool from_cache = false;
};

Fetched fetch(const std::string& helper, const std::vector<std::string>& check_files, const std::string& function,
              Format format, const std::vector<json>& args, bool with_cache, bool no_overror) {
    json data;
    std::string first;
    if (!args.empty() && args.front().is_structured()) {
        data = args.front();
    } else {
        std::vector<std::string> texts;
        for (const auto& a : args) texts.push_back(a.is_null() ? std::string() : Value::to_text(a));
        if (!texts.empty()) first = texts.front();
        data = join(texts);
    }
    const bool use_cache = with_cache && !safecaching && !(!args.empty() && args.front().is_structured());
    std::string entry;
    if (use_cache) {
        const std::string dir = cache_dir();
        if (!dir.empty()) entry = dir + "/" + Cache::cache_file_name(helper, function, first);
    }
    if (!entry.empty() && Cache::check_cache_item(newest_mtime(check_files), entry)) {
        if (auto text = read_entry(entry)) {
            if (format == Format::Text) return {{{"status", 1}, {"data", *text}}, true};
            try {
                return {{{"status", 1}, {"data", Serializer::Load(*text)}}, true};
            } catch (...) {
                // A damaged entry is a miss: ask the helper again.
            }
        }
    }
    const char* action = format == Format::Text ? FETCH_TEXT_ACTION : FETCH_ACTION;
    json map = Wrap::send_ovwrapd_request(request(helper, function, action, data, no_overror)).map;
    if (!entry.empty() && answer_ok(map) && ensure_cache_dir(cache_dir())) {
        const json& d = map.contains("data") ? map["data"] : json();
        write_entry(entry, format == Format::Text ? Value::to_text(d) : Serializer::Dump(d));
    }
    return {std::move(map), false};
}

json fetch_data(const std::string& helper, const std::vector<std::string>& check_files, const std::string& function,
                Format format, const std::vector<json>& args, bool with_cache) {
    Fetched f = fetch(helper, check_files, function, format, args, with_cache, false);
    const bool ok = answer_ok(f.map) && !Value::is_true(f.map.value("error", json()));
    if (format == Format::Text) return ok ? json(Value::to_text(f.map.value("data", json()))) : json("");
    if (!ok) {
        Debug::log_warn("The privileged helper “" + helper + "” failed to answer “" + function + "”.");
        return json::object();
    }
    return f.map.value("data", json());
}

StatusMap fetch_status(const std::string& helper, const std::vector<std::string>& check_files,
                       const std::string& function, Format format, const std::vector<json>& args, bool with_cache) {
    Fetched f = fetch(helper, check_files, function, format, args, with_cache, true);
    if (f.from_cache) {
        StatusMap s;
        s.status = 1;
        s.statusmsg = CACHED_STATUSMSG;
        s.data = f.map["data"];
        return s;
    }
    return to_status(f.map);
}

}  // namespace

std::string cache_dir() {
    auto home = PwCache::gethomedir(::geteuid());
    if (!home || home->empty()) return "";
    return Paths::resolve(*home) + "/" + std::string(Cache::CACHE_SUBDIR);
}

json adminrun(const std::string& helper, const std::string& function, const std::vector<std::string>& args) {
    std::vector<std::string> clean;
    for (const auto& a : args) clean.push_back(clean_arg(a));
    const json map = Wrap::send_ovwrapd_request(request(helper, clean_arg(function), RUN_ACTION, join(clean), false)).map;
    return map.value("data", json());
}

StatusMap run_adminbin_with_status(const std::string& helper, const std::string& function,
                                   const std::vector<std::string>& args) {
    std::vector<std::string> clean;
    for (const auto& a : args) clean.push_back(clean_arg(a));
    return to_status(Wrap::send_ovwrapd_request(request(helper, clean_arg(function), RUN_ACTION, join(clean), true)).map);
}

json adminstor(const std::string& helper, const std::string& key, const json& data) {
    const json map = Wrap::send_ovwrapd_request(request(helper, key, STOR_ACTION, data, false)).map;
    return map.value("data", json());
}

json adminfetch(const std::string& helper, const std::vector<std::string>& check_files, const std::string& function,
                Format format, const std::vector<json>& args) {
    return fetch_data(helper, check_files, function, format, args, true);
}

json adminfetchnocache(const std::string& helper, const std::vector<std::string>& check_files,
                       const std::string& function, Format format, const std::vector<json>& args) {
    return fetch_data(helper, check_files, function, format, args, false);
}

StatusMap fetch_adminbin_with_status(const std::string& helper, const std::vector<std::string>& check_files,
                                     const std::string& function, Format format, const std::vector<json>& args) {
    return fetch_status(helper, check_files, function, format, args, true);
}

StatusMap fetch_adminbin_nocache_with_status(const std::string& helper, const std::vector<std::string>& check_files,
                                             const std::string& function, Format format,
                                             const std::vector<json>& args) {
    return fetch_status(helper, check_files, function, format, args, false);
}

}  // namespace Orvane::AdminBin

#include "Orvane/Config/OvConfGuard.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "Orvane/Carp.hpp"
#include "Orvane/Config/LoadConfig.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Debug.hpp"
#include "Orvane/Destruct.hpp"
#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Open.hpp"
#include "Orvane/HiRes.hpp"
#include "Orvane/JSON/FailOK.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeFile.hpp"

namespace Orvane::Config {

using json = nlohmann::json;

json OvConfGuard::MEM_CACHE = nullptr;
double OvConfGuard::MEM_CACHE_ORVANE_CONFIG_MTIME = 0;
std::optional<json> OvConfGuard::memory_only;
bool OvConfGuard::IN_LOAD = false;
int OvConfGuard::SENDING_MISSING_FILE_NOTICE = 0;
bool OvConfGuard::DAEMON = false;

namespace {

constexpr mode_t SETTINGS_FILE_MODE = 0644;

// The modification time of `path`, 0 when it cannot be read.
double mtime_of(const std::string& path) {
    auto st = HiRes::stat(path);
    return st ? st->mtime : 0;
}

void trace(const std::string& message) {
    if (Debug::level >= 5) Debug::log_info(message);
}

// Makes the missing settings file: empty, 0644, root's.
void create_empty_settings_file(const std::string& path) {
    FileUtils::Fd fd(FileUtils::Open::sysopen_with_real_perms(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW,
                                                               SETTINGS_FILE_MODE));
    if (!fd) {
        if (errno == EEXIST) return;
        throw Exception::Error::raw<Exception::Generic>(Carp::safe_longmess("The server settings file “" + path +
                                                          "” could not be created: " + std::strerror(errno)));
    }
    if (::fchown(fd.get(), 0, 0) != 0)
        Debug::log_warn("The server settings file “" + path + "” could not be given to root: " +
                        std::strerror(errno));
}

}  // namespace

const OvConfGuardCoreInterface& OvConfGuard::core() {
    return Registry::provided<OvConfGuardCoreInterface>(CORE_MODULE);
}

OvConfGuard::OvConfGuard(Options opts) : options(opts) {
    path = ConfigFiles::orvane_config_file_path();
    pid = ::getpid();
    use_lock = options.use_lock.value_or(::geteuid() == 0);

    if (memory_only) {
        data = memory_only->is_object() ? *memory_only : json::object();
        return;
    }
    auto [c, valid] = get_cache();
    cache = std::move(c);
    cache_is_valid = valid;
    if (options.loadovconf && cache_is_valid) return;

    load_ovconf_file();
    if (DAEMON || options.no_validate || !use_lock) return;
    find_missing_keys();
    validate_keys();
    notify_and_save_if_changed();
}

OvConfGuard::~OvConfGuard() {
    if (memory_only || Destruct::in_dangerous_global_destruction()) return;
    if (is_locked && pid == ::getpid()) release_lock();
}

std::optional<json> OvConfGuard::config_copy() const {
    if (data) return *data;
    if (cache) return *cache;
    return std::nullopt;
}

bool OvConfGuard::memory_cache_is_current() {
    if (!MEM_CACHE.is_object()) return false;
    const double file_time = mtime_of(ConfigFiles::orvane_config_file_path());
    return file_time != 0 && file_time == MEM_CACHE_ORVANE_CONFIG_MTIME;
}

std::pair<std::optional<json>, bool> OvConfGuard::get_cache() {
    const std::string file = ConfigFiles::orvane_config_file_path();
    const double file_time = mtime_of(file);
    if (MEM_CACHE.is_object() && file_time != 0 && file_time == MEM_CACHE_ORVANE_CONFIG_MTIME) {
        trace("The server settings come from the memory cache.");
        return {MEM_CACHE, true};
    }
    clearcache();

    // The write side replaces the cache by a rename, so one descriptor gives
    // a consistent text; its time is compared before and after the read.
    const std::string cache_file = ConfigFiles::orvane_config_cache_file_path();
    FileUtils::Fd fd(::open(cache_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!fd) {
        trace("The server settings cache “" + cache_file + "” cannot be opened.");
        return {std::nullopt, false};
    }
    const auto before = HiRes::fstat(fd.get());
    json map = JSON::FailOK::LoadFile(fd.get(), cache_file);
    const auto after = HiRes::fstat(fd.get());
    if (!before || !after || before->mtime != after->mtime || !map.is_object() || map.empty()) {
        trace("The server settings cache “" + cache_file + "” holds no settings.");
        return {std::nullopt, false};
    }
    if (!_cache_is_valid(file_time, after->mtime)) {
        trace("The server settings cache “" + cache_file + "” is not one second newer than the settings.");
        return {std::move(map), false};
    }
    MEM_CACHE = map;
    MEM_CACHE_ORVANE_CONFIG_MTIME = file_time;
    trace("The server settings come from the cache “" + cache_file + "”.");
    return {std::move(map), true};
}

void OvConfGuard::clearcache() {
    MEM_CACHE = nullptr;
    MEM_CACHE_ORVANE_CONFIG_MTIME = 0;
}

bool OvConfGuard::_cache_is_valid(std::optional<double> file_time, std::optional<double> cache_time) {
    if (!file_time) file_time = mtime_of(ConfigFiles::orvane_config_file_path());
    if (!cache_time) cache_time = mtime_of(ConfigFiles::orvane_config_cache_file_path());
    if (*file_time == 0 || *cache_time == 0) return false;
    return std::floor(*cache_time) == std::floor(*file_time) + 1;
}

void OvConfGuard::load_ovconf_file() {
    if (IN_LOAD)
        throw Exception::Error::raw<Exception::Generic>(Carp::safe_longmess("The server settings are already being loaded."));
    struct InLoad {
        InLoad() { IN_LOAD = true; }
        ~InLoad() { IN_LOAD = false; }
    } in_load;

    struct stat st {};
    is_missing = ::stat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (is_missing) {
        if (!use_lock) return;
        create_empty_settings_file(path);
    }
    rw = use_lock && !cache_is_valid;

    LoadConfig::Options o;
    o.allow_undef_values = true;
    o.keep_locked_open = use_lock;
    o.rw = rw;
    LoadConfig::Loaded loaded = LoadConfig::loadConfig(path, nullptr, o);
    if (!loaded) {
        if (::stat(path.c_str(), &st) == 0 || errno != ENOENT) {
            const std::string why = loaded.message.empty() ? "unknown error" : loaded.message;
            throw Exception::Error::raw<Exception::Generic>(
                Carp::safe_longmess("The server settings file “" + path + "” could not be read: " + why));
        }
        return;
    }
    fh = std::move(loaded.fh);
    lock = std::move(loaded.lock);
    data = std::move(loaded.data);
    if (use_lock && (!lock || !fh))
        Debug::log_warn("The server settings file “" + path + "” was read without its lock.");
    is_locked = lock.has_value();

    if (!MEM_CACHE.is_object()) {
        MEM_CACHE = *data;
        MEM_CACHE_ORVANE_CONFIG_MTIME = fh ? [&] {
            auto s = HiRes::fstat(fh.get());
            return s ? s->mtime : 0.0;
        }()
                                           : mtime_of(path);
    }
}

void OvConfGuard::release_lock() noexcept {
    if (!use_lock || pid != ::getpid() || !is_locked || !lock) return;
    try {
        SafeFile::safeclose(fh, &*lock, [this] {
            try {
                _update_cache();
            } catch (const std::exception& e) {
                Debug::log_warn("The server settings cache could not be updated: " + Exception::get_string(e));
            }
        });
    } catch (const std::exception& e) {
        Debug::log_warn("The server settings file “" + path + "” could not be unlocked: " + Exception::get_string(e));
    }
    lock.reset();
    fh.reset();
    is_locked = false;
}

void OvConfGuard::set(const std::string& key, const json& value) { core().set(*this, key, value); }
void OvConfGuard::find_missing_keys() { core().find_missing_keys(*this); }
void OvConfGuard::validate_keys() { core().validate_keys(*this); }
void OvConfGuard::notify_and_save_if_changed() { core().notify_and_save_if_changed(*this); }
void OvConfGuard::log_missing_values() { core().log_missing_values(*this); }
void OvConfGuard::notify_missing_file() { core().notify_missing_file(*this); }
bool OvConfGuard::save() { return core().save(*this); }
void OvConfGuard::abort() { core().abort(*this); }
void OvConfGuard::_update_cache() { core()._update_cache(*this); }
std::string OvConfGuard::_server_locale() { return core()._server_locale(*this); }

}  // namespace Orvane::Config

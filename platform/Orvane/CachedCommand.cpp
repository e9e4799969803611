#include "platform/Orvane/CachedCommand.hpp"

#include <map>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/GlobalCache.hpp"
#include "Orvane/HiRes.hpp"
#include "Orvane/Registry.hpp"
#include "Orvane/SafeRun/Object.hpp"

namespace Orvane::CachedCommand {

namespace {

struct Remembered {
    std::string output;
    double when = 0;           // the time of the run
    double program_mtime = 0;  // the program's modification time then
};

std::map<std::vector<std::string>, Remembered>& remembered() {
    static std::map<std::vector<std::string>, Remembered> m;
    return m;
}

std::vector<std::string> key_of(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> key{program};
    key.insert(key.end(), args.begin(), args.end());
    return key;
}

double program_mtime(const std::string& program) {
    const auto st = HiRes::stat(program);
    return st ? st->mtime : 0;
}

std::optional<std::string> remember(const std::string& program, const std::vector<std::string>& args) {
    auto out = run(program, args);
    if (out) remembered()[key_of(program, args)] = {*out, HiRes::time(), program_mtime(program)};
    return out;
}

const bool registered = Registry::add(
    {"Orvane::CachedCommand", {}, {}, CachedCommandInterface{cachedcommand, cachedmcommand}});

}  // namespace

std::optional<std::string> run(const std::string& program, const std::vector<std::string>& args) {
    ErrnoGuard keep;
    SafeRun::Options o;
    o.program = program;
    o.args = args;
    o.timeout = RUN_TIMEOUT;
    try {
        SafeRun::Object run(o);
        if (run.timed_out() || run.CHILD_ERROR() != 0) return std::nullopt;
        return run.stdout();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> cachedcommand(const std::string& program, const std::vector<std::string>& args) {
    auto it = remembered().find(key_of(program, args));
    if (it != remembered().end() && it->second.program_mtime == program_mtime(program)) return it->second.output;
    return remember(program, args);
}

std::optional<std::string> cachedmcommand(double max_age, const std::string& program,
                                          const std::vector<std::string>& args) {
    auto it = remembered().find(key_of(program, args));
    if (max_age > 0 && it != remembered().end() && HiRes::time() - it->second.when < max_age)
        return it->second.output;
    return remember(program, args);
}

void clearcache() { remembered().clear(); }

}  // namespace Orvane::CachedCommand

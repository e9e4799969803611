#include "Orvane/AccessIds.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Orvane/Debug.hpp"
#include "Orvane/Env.hpp"
#include "Orvane/FHUtils/CloseFrom.hpp"
#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/Finally.hpp"
#include "Orvane/ForkAsync.hpp"
#include "Orvane/JSON.hpp"
#include "Orvane/PwCache.hpp"
#include "Orvane/Sys/Setsid/Fast.hpp"

namespace Orvane::Exception::AccessIds {
std::string RootRefused::fields_phrase(Args& args) const {
    args.push_back(get("uid"));
    args.push_back(get("gid"));
    return "The system refuses to run code as the superuser (user id [_1], group id [_2]).";
}
}  // namespace Orvane::Exception::AccessIds

namespace Orvane::AccessIds {
namespace {

constexpr const char* RETRIEVE_PREFIX = "The system failed to read the result of the code run as another user: ";

void refuse_root(const Normalize::Ids& ids) {
    if (ids.uid == 0 || ids.gid() == 0)
        throw Exception::AccessIds::RootRefused({{"uid", ids.uid}, {"gid", ids.gid()}});
}

// The identity the child takes: the uid and only the first gid.
Normalize::Ids child_ids(const Normalize::Ids& ids) { return {ids.uid, {ids.gid()}}; }

ForkSync::Code as_user(const Code& code, const Normalize::Ids& ids) {
    return [code, ids]() -> ForkSync::Values {
        Sys::Setsid::Fast::fast_setsid();
        SetUids::setuids(ids);
        return code();
    };
}

// Resolves the arguments, swallowing what cannot be resolved.
std::optional<std::pair<Code, Normalize::Ids>> resolve_quietly(const std::vector<Arg>& args) {
    try {
        auto [code, ids] = Normalize::normalize_code_user_groups(args);
        return std::make_pair(code, child_ids(ids));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ForkSync::Values> run_list(const std::vector<Arg>& args) {
    auto resolved = resolve_quietly(args);
    if (!resolved) return std::nullopt;
    auto& [code, ids] = *resolved;
    refuse_root(ids);
    if (!code) {
        Debug::log_warn("The code to run as another user is not callable.");
        return std::nullopt;
    }
    return ForkSync::do_in_child_list(as_user(code, ids));
}

std::optional<json> last_of(const std::optional<ForkSync::Values>& values) {
    if (!values) return std::nullopt;
    return values->empty() ? json() : values->back();
}

std::optional<ForkSync::Values> run_with_exception(const std::vector<Arg>& args) {
    auto [code, resolved] = Normalize::normalize_code_user_groups(args);
    const Normalize::Ids ids = child_ids(resolved);
    refuse_root(ids);
    if (!code) throw Exception::Generic("The code to run as another user is not callable.");
    ForkSync run = ForkSync::new_quiet(as_user(code, ids));
    ForkSync::last_child_status = run.CHILD_ERROR();
    if (!run.retrieve_error().empty())
        throw Exception::Error::raw<Exception::Generic>(RETRIEVE_PREFIX + run.retrieve_error());
    if (run.structured_exception()) run.structured_exception()->rethrow();
    if (!run.exception().is_null()) {
        const json& e = run.exception();
        throw Exception::Error::raw<Exception::Generic>(e.is_string() ? e.get<std::string>() : JSON::Dump(e));
    }
    if (!run.returned()) return std::nullopt;
    return run.returned()->get<ForkSync::Values>();
}

}  // namespace

std::optional<json> do_as_user_group(const std::vector<Arg>& args) { return last_of(run_list(args)); }

std::optional<Values> do_as_user_group_list(const std::vector<Arg>& args) { return run_list(args); }

std::optional<json> do_as_user_group(const std::string& user, const std::optional<std::string>& group,
                                     const Code& code) {
    std::vector<Arg> args{code, user};
    if (group) args.emplace_back(*group);
    return do_as_user_group(args);
}

std::optional<json> do_as_user(const std::string& user, const Code& code) { return do_as_user_group({code, user}); }

std::optional<json> do_as_user(const Code& code, const std::string& user) { return do_as_user_group({code, user}); }

std::optional<Values> do_as_user_list(const std::string& user, const Code& code) {
    return do_as_user_group_list({code, user});
}

std::optional<json> do_as_user_with_exception(const std::vector<Arg>& args) {
    return last_of(run_with_exception(args));
}

std::optional<Values> do_as_user_with_exception_list(const std::vector<Arg>& args) {
    return run_with_exception(args);
}

std::optional<json> do_as_current_user(const Code& code) { return ForkSync::do_in_child(code); }

int runasusergroup(const std::string& user, const std::optional<std::string>& group, const std::string& program,
                   const std::vector<std::string>& args) {
    std::vector<Normalize::Group> groups;
    if (group) groups.emplace_back(*group);
    const Normalize::Ids ids = child_ids(Normalize::normalize_user_and_groups(user, groups));
    refuse_root(ids);
    const std::string home = PwCache::gethomedir(ids.uid).value_or("/");
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());

    // The child must be reaped here, not by a SIGCHLD handler; the caller's
    // handling comes back afterwards.
    struct sigaction dfl {}, previous {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGCHLD, &dfl, &previous);
    Finally restore({[&] { ::sigaction(SIGCHLD, &previous, nullptr); }});

    const pid_t pid = ForkAsync::do_in_child([&] {
        Sys::Setsid::Fast::fast_setsid();
        SetUids::setuids(ids);
        Env::clean_env();
        ::setenv("HOME", home.c_str(), 1);
        const auto path = Env::find_program(program);
        std::vector<char*> argv;
        for (auto& a : argv_text) argv.push_back(a.data());
        argv.push_back(nullptr);
        FHUtils::CloseFrom::close_from(3);
        if (path) ::execv(path->c_str(), argv.data());
        const int error = path ? errno : ENOENT;
        std::string command;
        for (const auto& a : argv_text) command += (command.empty() ? "" : " ") + a;
        errno = error;
        throw Exception::IO::ExecError({{"path", command}, {"error", error}});
    });
    ErrnoGuard keep;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) break;
    return status;
}

int runasuser(const std::string& user, const std::string& program, const std::vector<std::string>& args) {
    return runasusergroup(user, std::nullopt, program, args);
}

uid_t setuids(const std::string& user, const std::vector<Normalize::Group>& groups) {
    return SetUids::setuids(user, groups);
}

uid_t setuid(const std::string& user, const std::vector<Normalize::Group>& groups) {
    return SetUids::setuids(user, groups);
}

}  // namespace Orvane::AccessIds

// Forwarders on a large domain: listing and adding with 10,000 aliases in
// the domain's alias file. Runs as a fixture account under a temporary
// installation root; the privileged wrapper service, run as root as in
// production, answers which domains are the account's.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/bench/bench_root.hpp"

#include "Orvane/API/Email.hpp"
#include "Orvane/AcctUtils/Files.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/Wrap.hpp"
#include "platform/Orvane/Wrapd/MailHandlers.hpp"
#include "platform/Orvane/Wrapd/Server.hpp"

namespace {

namespace fs = std::filesystem;
// Times listing and adding forwarders as an ordinary account while a privileged service runs
// beside it. main writes the installation and starts the service with its original rights, then
// forks. The child takes on the account's ids and runs the benchmarks; the parent keeps its
// rights, waits, stops the service and deletes the tree. This order matters because the child
// cannot regain root after become_bob.
constexpr int ALIASES = 10000;
constexpr uid_t UID = 5001;
constexpr const char* DOMAIN = "big.example";

using bench::root;
using bench::write;

void make_installation() {
    // The account data file it writes: the calls' requirements (features) are read from it.
    bench::make_account_root("mail-fwd-bench", "bob", UID, DOMAIN);
    std::string aliases = "*: bob\n";
    for (int i = 0; i < ALIASES; ++i)
        aliases += "alias" + std::to_string(i) + "@" + DOMAIN + ": dest" + std::to_string(i) + "@far.example\n";
    const std::string dir = Orvane::AcctUtils::Files::VALIASES_DIR;
    write(dir + "/" + DOMAIN, aliases, 0640);
    fs::create_directories(root + "/home/bob/etc");
    for (const auto& e : fs::recursive_directory_iterator(root + "/home"))
        [[maybe_unused]] int rc = ::lchown(e.path().c_str(), UID, UID);
    [[maybe_unused]] int rc = ::chown((root + "/home/bob").c_str(), UID, UID);
    // The alias directory lies outside /home, so the walk above misses it. The file has mode 0640
    // and would be closed to the account if root still owned it.
    rc = ::chown((root + dir).c_str(), UID, UID);
    rc = ::chown((root + dir + "/" + DOMAIN).c_str(), UID, UID);
}

// The wrapper service's pid (0 when not running as root).
pid_t start_wrapd() {
    if (::geteuid() != 0) return 0;
    const std::string socket = Orvane::Paths::resolve(Orvane::Wrap::OVWRAPD_SOCKET_PATH);
    // The directory has to exist before a socket can be bound inside it.
    fs::create_directories(fs::path(socket).parent_path());
    // Registered before the start, because the service is a process of its own and would not see
    // handlers added here later.
    Orvane::Wrapd::register_mail_handlers();
    Orvane::Wrapd::ServerOptions options;
    options.socket_path = socket;
    return Orvane::Wrapd::Server(options).start();
}

void become_bob() {
    // Groups are changed before the user, as the right to change them goes with uid 0. Without
    // root to begin with, the ids stay as they are.
    if (::geteuid() == 0 && (::setresgid(UID, UID, UID) != 0 || ::setresuid(UID, UID, UID) != 0)) std::abort();
    Orvane::API::Email::Account a;
    a.user = "bob";
    a.homedir = "/home/bob";
    a.authuser = "bob";
    a.ovdata = {{"DNS", DOMAIN}, {"DOMAIN", DOMAIN}, {"USER", "bob"}};
    a.domains = {DOMAIN};
    Orvane::API::Email::Hooks h;
    h.account = [a] { return a; };
    Orvane::API::Email::set_hooks(h);
    Orvane::App::appname = "orvane";
}

// Makes one API call and, if its status is false, marks the benchmark as failed with the API's
// message.
void run_or_skip(benchmark::State& state, const char* fn, const nlohmann::json& args) {
    auto r = Orvane::API::Email::run(fn, args);
    if (!r.status()) state.SkipWithError(r.errors_as_string().c_str());
}

void ListForwarders(benchmark::State& state) {
    for (auto _ : state) run_or_skip(state, "list_forwarders", {{"domain", DOMAIN}});
}
BENCHMARK(ListForwarders)->Unit(benchmark::kMillisecond);

// Each iteration gives the next alias one more destination, wrapping to alias0 after alias9999.
// The additions stay in the shared file; ListForwarders is registered first and so by default runs
// before them.
void AddForwarder(benchmark::State& state) {
    int i = 0;
    for (auto _ : state)
        run_or_skip(state, "add_forwarder",
                    {{"domain", DOMAIN},
                     {"email", "alias" + std::to_string(i++ % ALIASES)},
                     {"fwdopt", "fwd"},
                     {"fwdemail", "extra@far.example"}});
}
BENCHMARK(AddForwarder)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    make_installation();
    const pid_t wrapd = start_wrapd();
    // Forked after the service is up, so it is already started when the child makes its first
    // call.
    const pid_t child = ::fork();
    if (child == 0) {
        become_bob();
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // _exit does not flush stdio buffers, so results still held there would be lost without
        // this. It also skips the exit handlers inherited from the parent.
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Comes after the wait, because the child's calls may need the service until the last
    // benchmark ends.
    Orvane::Wrapd::Server::stop(wrapd);
    fs::remove_all(root);
    // Passes on the child's exit code; a child killed by a signal, as by the abort in become_bob,
    // gives 1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

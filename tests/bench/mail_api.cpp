// The mail accounts API on a large account: a password change in a
// 10,000-line shadow file. Runs as a fixture account under a temporary
// installation root.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "Orvane/API/Email.hpp"
#include "Orvane/App.hpp"
#include "Orvane/Paths.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int ACCOUNTS = 10000;
constexpr uid_t UID = 5001;
constexpr const char* DOMAIN = "big.example";

std::string root;

void write(const std::string& abs, const std::string& text, mode_t mode = 0644) {
    const std::string p = root + abs;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p) << text;
    ::chmod(p.c_str(), mode);
}

void setup() {
    char tmpl[] = "/tmp/mail-api-bench-XXXXXX";
    root = ::mkdtemp(tmpl);
    ::chmod(root.c_str(), 0755);
    Orvane::Paths::set_root(root);
    write("/etc/passwd", "root:x:0:0::/root:/bin/bash\nbob:x:5001:5001::/home/bob:/bin/bash\n");
    write("/etc/group", "root:x:0:\nbob:x:5001:\n");
    write("/etc/shadow", "root:*:19000::::::\nbob:*:19000::::::\n", 0600);
    write("/etc/userdomains", std::string(DOMAIN) + ": bob\n");
    write("/etc/trueuserdomains", std::string(DOMAIN) + ": bob\n");
    std::string passwd, shadow, quota;
    for (int i = 0; i < ACCOUNTS; ++i) {
        const std::string login = "user" + std::to_string(i);
        passwd += login + ":x:5001:5001::/home/bob/mail/" + DOMAIN + "/" + login + ":/bin/bash\n";
        shadow += login + ":$6$benchsalt$" + std::string(86, 'a') + ":19000::::::\n";
        quota += login + ":" + std::to_string(1048576LL * (i % 100 + 1)) + "\n";
        fs::create_directories(root + "/home/bob/mail/" + DOMAIN + "/" + login);
    }
    write(std::string("/home/bob/etc/") + DOMAIN + "/passwd", passwd, 0640);
    write(std::string("/home/bob/etc/") + DOMAIN + "/shadow", shadow, 0640);
    write(std::string("/home/bob/etc/") + DOMAIN + "/quota", quota, 0640);
    fs::create_directories(root + "/home/bob/.orvane");
    for (const auto& e : fs::recursive_directory_iterator(root + "/home"))
        [[maybe_unused]] int rc = ::lchown(e.path().c_str(), UID, UID);
    [[maybe_unused]] int rc = ::chown((root + "/home/bob").c_str(), UID, UID);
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

void PasswdPop(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        auto r = Orvane::API::Email::run("passwd_pop",
                                      {{"email", "user" + std::to_string(i++ % ACCOUNTS)},
                                       {"domain", DOMAIN},
                                       {"password", "Bench-Quartz-Violin-93"}});
        if (!r.status()) {
            state.SkipWithError(r.errors_as_string().c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK(PasswdPop)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

// The mail accounts API on a large account: the listing with disk use of
// 10,000 accounts and a password change in a 10,000-line shadow file. Runs as a fixture account under a temporary
// installation root.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/bench/bench_root.hpp"

#include "Orvane/API/Email.hpp"
#include "Orvane/App.hpp"
#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Paths.hpp"

namespace {

namespace fs = std::filesystem;
// Times the mail accounts API on one account with 10,000 mailboxes. setup runs once, before the
// benchmark library starts: it writes the files, hands the home to the account, gives up root and
// installs the account hook. The benchmarks then call the API by function name and share that
// tree, so the database and password changes left by one are seen by the next. The cold listing
// therefore deletes the database before every call.
constexpr int ACCOUNTS = 10000;
// Repeated as the literal 5001 in the mailbox passwd lines below; change them together.
constexpr uid_t UID = 5001;
constexpr const char* DOMAIN = "big.example";

using bench::root;
using bench::write;

void setup() {
    bench::make_account_root("mail-api-bench", "bob", UID, DOMAIN);
    std::string passwd, shadow, quota;
    for (int i = 0; i < ACCOUNTS; ++i) {
        const std::string login = "user" + std::to_string(i);
        passwd += login + ":x:5001:5001::/home/bob/mail/" + DOMAIN + "/" + login + ":/bin/bash\n";
        shadow += login + ":$6$benchsalt$" + std::string(86, 'a') + ":19000::::::\n";
        // Quotas cycle from 1 to 100 MiB: user0 gets 1 MiB, user99 gets 100 MiB and user100 starts
        // again at 1 MiB.
        quota += login + ":" + std::to_string(1048576LL * (i % 100 + 1)) + "\n";
        fs::create_directories(root + "/home/bob/mail/" + DOMAIN + "/" + login);
        // Usage cycles over 997 sizes: user0 has 4096 bytes in 1 message, user996 has 4,083,712
        // bytes in 47, and user997 is back at 4096 bytes. Several accounts thus tie when sorted by
        // disk use.
        write("/home/bob/mail/" + std::string(DOMAIN) + "/" + login + "/maildirsize",
              "104857600S\n" + std::to_string(4096 * (i % 997 + 1)) + " " + std::to_string(i % 50 + 1) + "\n", 0640);
    }
    write(std::string("/home/bob/etc/") + DOMAIN + "/passwd", passwd, 0640);
    write(std::string("/home/bob/etc/") + DOMAIN + "/shadow", shadow, 0640);
    write(std::string("/home/bob/etc/") + DOMAIN + "/quota", quota, 0640);
    // Made before the ownership walk so that it belongs to the account, which must be able to
    // create the database there once root is given up.
    fs::create_directories(root + "/home/bob/.orvane");
    // The results are ignored because an unprivileged run may not change owners and goes on under
    // its own uid.
    for (const auto& e : fs::recursive_directory_iterator(root + "/home"))
        [[maybe_unused]] int rc = ::lchown(e.path().c_str(), UID, UID);
    [[maybe_unused]] int rc = ::chown((root + "/home/bob").c_str(), UID, UID);
    // The group ids go first, since a process that has given up uid 0 may no longer change them.
    // Setting the real, effective and saved ids together leaves no way back to root.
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

// The listing with disk use. Cold: the mail-account database is rebuilt from
// the account files and every usage file; warm: it is read as it stands;
// paged: one page of 20 sorted by disk use, and one page without a sort
// (the disk figures of that page only).
const std::string ACCOUNTS_DB = std::string("/home/bob/") + std::string(Orvane::Email::Accounts::EMAIL_ACCOUNTS_CACHE_FILE);

// Makes one untimed full listing, then times the call with the given arguments. A result with
// other than `expect` records stops the benchmark, so a short or failed listing is never reported
// as a fast one.
void list(benchmark::State& state, const nlohmann::json& args, std::size_t expect) {
    Orvane::API::Email::run("list_pops_with_disk", nlohmann::json::object());  // the database in step
    for (auto _ : state) {
        auto r = Orvane::API::Email::run("list_pops_with_disk", args);
        if (!r.status() || r.data().size() != expect) {
            // A successful call with the wrong size reports its record count; a failed one reports
            // the API's own errors.
            const std::string why = r.status() ? "records: " + std::to_string(r.data().size()) : r.errors_as_string();
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void ListPopsWithDiskCold(benchmark::State& state) {
    for (auto _ : state) {
        // Deleting the database is kept out of the measured time; the rebuild it causes is what
        // gets timed.
        state.PauseTiming();
        ::unlink((root + ACCOUNTS_DB).c_str());
        state.ResumeTiming();
        auto r = Orvane::API::Email::run("list_pops_with_disk", nlohmann::json::object());
        if (!r.status() || r.data().size() != ACCOUNTS) {
            state.SkipWithError("the listing failed");
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

void ListPopsWithDiskWarm(benchmark::State& state) { list(state, nlohmann::json::object(), ACCOUNTS); }

void ListPopsWithDiskPagedByDiskUse(benchmark::State& state) {
    // The numeric method matters for byte counts: compared as text, 8192 would rank above 16384.
    list(state,
         {{"api.sort_column", "_diskused"}, {"api.sort_method", "numeric"}, {"api.sort_reverse", 1},
          {"api.paginate_start", 1}, {"api.paginate_size", 20}},
         20);
}

void ListPopsWithDiskPaged(benchmark::State& state) {
    // Starts well inside the 10,000 records, so a full page of 20 is expected.
    list(state, {{"api.paginate_start", 4001}, {"api.paginate_size", 20}}, 20);
}

BENCHMARK(ListPopsWithDiskCold)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPopsWithDiskWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPopsWithDiskPagedByDiskUse)->Unit(benchmark::kMillisecond);
BENCHMARK(ListPopsWithDiskPaged)->Unit(benchmark::kMillisecond);

void PasswdPop(benchmark::State& state) {
    // Moves to another mailbox on each iteration, user0 to user9999 and then round again, so the
    // changed line travels through the whole shadow file.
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
    // Runs before the library is initialised, so that everything timed already has the account's
    // ids.
    setup();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, so cleanup cannot turn a
    // finished run into a crash.
    fs::remove_all(root, ec);
    return 0;
}

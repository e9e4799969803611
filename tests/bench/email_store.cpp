// The mail store: syncing the mail-account database of 10,000 accounts in
// 10 domains (cold, warm and without disk use), and generating and checking
// a filter of 1,000 rules.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Orvane/Email/Accounts.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Email/Hooks.hpp"
#include "Orvane/Paths.hpp"
#include "Orvane/PwCache.hpp"

namespace {

namespace fs = std::filesystem;
// Times account syncs and filter generation against a throwaway installation tree. Constructing a
// Tree writes the fixture files, points Paths at them and installs the email hooks; its destructor
// undoes all three. The root and the hooks belong to the whole process, so a benchmark makes its
// Tree before calling the library, and two trees must not live at once. Building the fixture stays
// outside the timed loops, which contain the library calls and, for the cold sync, an untimed
// deletion of the database.
constexpr int DOMAINS = 10;
constexpr int PER_DOMAIN = 1000;
// Must agree with the literal 65534 in the passwd and group lines that Tree writes.
constexpr uid_t UID = 65534;

// The recursive iterator does not yield its starting directory, so that is changed first. lchown
// changes a symbolic link itself, not its target. The first refusal ends the walk, so an
// unprivileged run keeps the files under its own uid.
void own(const fs::path& p) {
    if (::chown(p.c_str(), UID, UID) != 0) return;
    for (const auto& e : fs::recursive_directory_iterator(p))
        if (::lchown(e.path().c_str(), UID, UID) != 0) return;
}

// An installation root with one account and its mail account files.
struct Tree {
    fs::path root;
    Tree() {
        // The pid keeps simultaneous runs apart. Trees within one process share this path, so one
        // must be removed before the next is built.
        root = fs::temp_directory_path() / ("bench-email-" + std::to_string(getpid()));
        fs::create_directories(root / "etc");
        std::ofstream(root / "etc/passwd") << "root:x:0:0::/root:/bin/sh\nbench:x:65534:65534::/home/bench:/bin/sh\n";
        std::ofstream(root / "etc/shadow") << "root:*:1::::::\nbench:*:1::::::\n";
        std::ofstream(root / "etc/group") << "root:x:0:\nbench:x:65534:\n";
        Orvane::Paths::set_root(root.string());
        std::vector<std::string> domains;
        for (int d = 0; d < DOMAINS; ++d) domains.push_back("d" + std::to_string(d) + ".example");
        Orvane::Email::Hooks::Table t;
        t.user = [] { return std::string("bench"); };
        t.homedir = [] { return std::string("/home/bench"); };
        // Captured by value because the hook outlives the constructor, whose local vector would be
        // gone by the time of the call.
        t.domains = [domains] { return domains; };
        t.demo = [] { return false; };
        Orvane::Email::Hooks::set(t);
        for (const auto& domain : domains) {
            fs::create_directories(root / "var/orvane/vfilters");
            std::ofstream(root / "var/orvane/vfilters" / domain).flush();
            const fs::path conf = root / "home/bench/etc" / domain;
            fs::create_directories(conf);
            // Both streams close at the end of each domain's pass, so their contents are on file
            // before the sync reads them.
            std::ofstream shadow(conf / "shadow"), quota(conf / "quota");
            for (int i = 0; i < PER_DOMAIN; ++i) {
                const std::string login = "user" + std::to_string(i);
                shadow << login << ":$6$salt$hash:19000::::::\n";
                quota << login << ":1073741824\n";
                const fs::path box = root / "home/bench/mail" / domain / login;
                fs::create_directories(box);
                // A Maildir++ usage file: the quota line, then a byte size and a message count.
                // For i = 7 the second line is "7 1", or 7 bytes in one message.
                std::ofstream(box / "maildirsize") << "0S\n" << i << " 1\n";
            }
        }
        // Comes after the loop so that the walk reaches every mailbox and account file.
        own(root / "home");
    }
    // Hooks and root are put back before the tree is deleted, so later calls do not resolve paths
    // into a removed directory.
    ~Tree() {
        Orvane::Email::Hooks::reset();
        Orvane::Paths::set_root("/");
        fs::remove_all(root);
    }
    // Removing a directory that does not exist is no error, so this also works before the first
    // sync.
    void forget_database() const { fs::remove_all(root / "home/bench/.orvane"); }
};

Orvane::Email::Accounts::Answer sync(bool no_disk) {
    Orvane::Email::Accounts::Options o;
    o.event = Orvane::Email::Accounts::Event::sync;
    o.no_disk = no_disk;
    return Orvane::Email::Accounts::manage_email_accounts_db(o);
}

void BM_SyncCold(benchmark::State& state) {
    Tree tree;
    for (auto _ : state) {
        // The timer is stopped so that deleting the old database does not count towards the sync.
        state.PauseTiming();
        tree.forget_database();
        state.ResumeTiming();
        benchmark::DoNotOptimize(sync(state.range(0) != 0));
    }
    // One iteration covers 10 * 1000 = 10,000 accounts, so the reported rate is accounts per
    // second.
    state.SetItemsProcessed(state.iterations() * DOMAINS * PER_DOMAIN);
}
BENCHMARK(BM_SyncCold)->Arg(0)->Arg(1)->ArgName("no_disk")->Unit(benchmark::kMillisecond);

void BM_SyncWarm(benchmark::State& state) {
    Tree tree;
    // This untimed sync creates the database, so that the loop measures syncs that find one
    // already there.
    sync(false);
    for (auto _ : state) benchmark::DoNotOptimize(sync(false));
    state.SetItemsProcessed(state.iterations() * DOMAINS * PER_DOMAIN);
}
BENCHMARK(BM_SyncWarm)->Unit(benchmark::kMillisecond);

// One filter with 1,000 rules. Each value holds double quotes and a dollar sign, as in word "7" $x
// for i = 7, so the generator meets special characters in every rule.
nlohmann::json big_store() {
    nlohmann::json rules = nlohmann::json::array();
    for (int i = 0; i < 1000; ++i)
        rules.push_back({{"part", "$header_subject:"}, {"match", "contains"}, {"val", "word \"" + std::to_string(i) + "\" $x"},
                         {"opt", "or"}});
    return {{"filter", {{{"filtername", "big"}, {"rules", rules}, {"unescaped", 1},
                         {"actions", {{{"action", "save"}, {"dest", "Big/Folder"}}}}}}}};
}

void BM_FilterGenerate(benchmark::State& state) {
    Tree tree;
    const auto store = big_store();
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::Email::Filter::generate_filter_text(store));
}
BENCHMARK(BM_FilterGenerate)->Unit(benchmark::kMillisecond);

void BM_FilterGenerateCheckAndWrite(benchmark::State& state) {
    // Checked before the Tree exists, so skipping leaves no files behind.
    if (access("/usr/sbin/exim4", X_OK) != 0) {
        state.SkipWithError("exim4 is not installed");
        return;
    }
    Tree tree;
    fs::create_directories(tree.root / "home/bench/etc");
    own(tree.root / "home");
    // The filter test program is built beside the benchmark.
    Orvane::Email::Filter::FILTER_TEST_PROGRAM = (fs::read_symlink("/proc/self/exe").parent_path() / "eximfiltertest").string();
    const auto store = big_store();
    for (auto _ : state) {
        const auto r = Orvane::Email::Filter::_store_exim_filter("", store);
        if (r.status != 1) {
            // Only the first 200 characters of the message are reported; the break is needed
            // because marking the run as failed does not itself leave the loop body.
            state.SkipWithError(r.message.substr(0, 200).c_str());
            break;
        }
    }
}
BENCHMARK(BM_FilterGenerateCheckAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

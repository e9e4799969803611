// The mail filter API on a large store: store_filter replacing one filter of
// a store of 1,000, including the rebuild of the filter file, the mail
// server's filter test and the writes. Runs as the host's nobody uid (the
// filter test needs a uid the host knows) under a temporary installation
// root; needs exim4 and the built eximfiltertest beside this program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "tests/bench/bench_root.hpp"
#include <nlohmann/json.hpp>

#include "Orvane/API/Email.hpp"
#include "Orvane/App.hpp"
#include "Orvane/CachedDataStore.hpp"
#include "Orvane/Email/Filter.hpp"
#include "Orvane/Paths.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
constexpr int FILTERS = 1000;
constexpr uid_t UID = 65534;
constexpr const char* DOMAIN = "filters.example";

using bench::root;
using bench::write;

json filter(int i) {
    const std::string n = std::to_string(i);
    return {{"filtername", "filter " + n},
            {"enabled", 1},
            {"unescaped", 1},
            {"rules", json::array({{{"part", "$header_subject:"}, {"match", "contains"}, {"val", "topic " + n}}})},
            {"actions", json::array({{{"action", "save"}, {"dest", "$home/mail/.Folder" + n}}})}};
}

bool setup() {
    if (::access("/usr/sbin/exim4", X_OK) != 0) return false;
    bench::make_account_root("mail-filters-bench", "fbench", UID, DOMAIN);
    write(std::string("/var/orvane/vfilters/") + DOMAIN, "");
    fs::create_directories(root + "/home/fbench/mail");
    fs::create_directories(root + "/home/fbench/etc");
    fs::create_directories(root + "/tmp");
    ::chmod((root + "/tmp").c_str(), 01777);
    json store{{"filter", json::array()}, {"version", "2.2"}};
    for (int i = 0; i < FILTERS; ++i) store["filter"].push_back(filter(i));
    if (!Orvane::CachedDataStore::store_ref(root + "/home/fbench/etc/filter.yaml", store)) return false;
    for (const auto& e : fs::recursive_directory_iterator(root + "/home"))
        [[maybe_unused]] int rc = ::lchown(e.path().c_str(), UID, UID);
    for (const std::string& p : {std::string("/home/fbench"), std::string("/var/orvane/vfilters/") + DOMAIN})
        [[maybe_unused]] int rc = ::chown((root + p).c_str(), UID, UID);
    if (::geteuid() == 0 && (::setresgid(UID, UID, UID) != 0 || ::setresuid(UID, UID, UID) != 0)) std::abort();

    Orvane::Email::Filter::FILTER_TEST_PROGRAM = fs::read_symlink("/proc/self/exe").parent_path() / "eximfiltertest";
    Orvane::API::Email::Account a;
    a.user = "fbench";
    a.homedir = "/home/fbench";
    a.authuser = "fbench";
    a.ovdata = {{"DNS", DOMAIN}, {"DOMAIN", DOMAIN}, {"USER", "fbench"}};
    a.domains = {DOMAIN};
    Orvane::API::Email::Hooks h;
    h.account = [a] { return a; };
    Orvane::API::Email::set_hooks(h);
    Orvane::App::appname = "orvane";
    return true;
}

// Replaces one filter in place (its old name is its new name), so the store
// keeps 1,000 filters throughout.
void StoreFilterInLargeStore(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const std::string n = std::to_string(i++ % FILTERS);
        auto r = Orvane::API::Email::run("store_filter", {{"filtername", "filter " + n},
                                                          {"part1", "$header_subject:"},
                                                          {"match1", "contains"},
                                                          {"val1", "topic " + n},
                                                          {"action1", "save"},
                                                          {"dest1", "Folder" + n}});
        if (!r.status()) {
            state.SkipWithError(r.errors_as_string().c_str());
            break;
        }
        benchmark::DoNotOptimize(r);
    }
}

BENCHMARK(StoreFilterInLargeStore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!setup()) {
        std::fprintf(stderr, "mail_filters: exim4 is missing or the store could not be made\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}

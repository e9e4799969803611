// Lookup, compile and format of a typical phrase with two arguments: cold
// (the compiled form is made every time) and warm (from the handle's cache).
#include <benchmark/benchmark.h>

#include <filesystem>

#include <unistd.h>

#include "Orvane/Locale.hpp"
#include "Orvane/Locale/Utils.hpp"
#include "Orvane/Paths.hpp"

namespace {

constexpr const char PHRASE[] = "The account “[_1]” has [quant,_2,unread message,unread messages].";

std::shared_ptr<Orvane::Locale::Handle> handle() {
    static std::shared_ptr<Orvane::Locale::Handle> h = [] {
        char tmpl[] = "/tmp/orvane-bench-XXXXXX";
        const std::string root = ::mkdtemp(tmpl);
        std::filesystem::create_directories(root + "/var/orvane/locale");
        Orvane::Paths::set_root(root);
        Orvane::Locale::Utils::create_cdb(
            "/var/orvane/locale/de.cdb",
            {{PHRASE, "Das Konto „[_1]“ hat [quant,_2,ungelesene Nachricht,ungelesene Nachrichten]."}});
        auto lh = Orvane::Locale::get_handle({"de"});
        lh->maketext(PHRASE, {"bob", 1});  // loads the locale data once
        return lh;
    }();
    return h;
}

void BM_MaketextCold(benchmark::State& state) {
    auto h = handle();
    for (auto _ : state) {
        h->clear_cache();
        benchmark::DoNotOptimize(h->maketext(PHRASE, {"bob", 3}));
    }
}
BENCHMARK(BM_MaketextCold);

void BM_MaketextWarm(benchmark::State& state) {
    auto h = handle();
    for (auto _ : state) benchmark::DoNotOptimize(h->maketext(PHRASE, {"bob", 3}));
}
BENCHMARK(BM_MaketextWarm);

}  // namespace

BENCHMARK_MAIN();

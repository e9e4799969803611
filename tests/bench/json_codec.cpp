// Benchmarks of the JSON reader and writer on a session-sized document and
// on a larger data file.
#include <benchmark/benchmark.h>

#include <string>

#include "Orvane/JSON.hpp"

namespace {

// Times parsing, compact writing and indented writing of a generated object with 10 or 5,000
// entries. Each benchmark builds its document before the timed loop, so construction is not
// counted. The load benchmark parses text that Dump produced from the same kind of document.
nlohmann::json sample(int entries) {
    nlohmann::json doc = nlohmann::json::object();
    for (int i = 0; i < entries; ++i) {
        // Mixes strings, integers, fractions, booleans and null. The ratio is mostly a long
        // fraction, such as 1 / 7.0 = 0.142857..., but comes out whole at every seventh entry.
        doc["key" + std::to_string(i)] = {{"name", "user" + std::to_string(i)},
                                          {"mail", "user" + std::to_string(i) + "@example.com"},
                                          {"quota", 1024 * i},
                                          {"ratio", i / 7.0},
                                          {"flags", {true, false, nullptr}}};
    }
    return doc;
}

void BM_Load(benchmark::State& state) {
    const std::string text = Orvane::JSON::Dump(sample(static_cast<int>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::JSON::Load(text));
    // Throughput is based on the length of the serialised text, not on the size of the parsed
    // document.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Dump(benchmark::State& state) {
    const nlohmann::json doc = sample(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::JSON::Dump(doc));
}

void BM_PrettyDump(benchmark::State& state) {
    const nlohmann::json doc = sample(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::JSON::pretty_dump(doc));
}

}  // namespace

BENCHMARK(BM_Load)->Arg(10)->Arg(5000);
BENCHMARK(BM_Dump)->Arg(10)->Arg(5000);
BENCHMARK(BM_PrettyDump)->Arg(10)->Arg(5000);
BENCHMARK_MAIN();

// Renders a page-sized template (the tt2 corpus page: a wrapper, an include
// and a loop of rows) through the visitors' template engine, as the page
// does: one new engine per render, with a cold compile cache (the compiled
// files removed before each render, so every template is parsed and
// written) and with a warm one (every template loaded from its compiled
// file).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "Orvane/Template/Unauthenticated.hpp"

namespace {

std::string corpus_dir() {
    const char* src = std::getenv("ORVANE_TEST_SOURCE_DIR");
    return std::string(src ? src : ORVANE_SOURCE_DIR) + "/tests/tt2/corpus";
}

tt2::Hash page_vars() {
    std::ifstream in(corpus_dir() + "/page.json");
    nlohmann::json data = nlohmann::json::parse(in);
    tt2::Hash vars;
    for (auto it = data.begin(); it != data.end(); ++it) vars[it.key()] = tt2::Value::from_json(it.value());
    return vars;
}

struct CompileDir {
    CompileDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "orvane-bench-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~CompileDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void empty() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) std::filesystem::remove_all(entry, ec);
    }
    std::string path;
};

void render(benchmark::State& state, const CompileDir& dir, const tt2::Hash& vars, bool cold) {
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            dir.empty();
            state.ResumeTiming();
        }
        Orvane::Template::Unauthenticated engine(
            {.INCLUDE_PATH = {corpus_dir() + "/lib", corpus_dir()}, .COMPILE_DIR = dir.path});
        std::string out;
        if (!engine.process("page.tt", vars, out)) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out);
    }
}

void BM_unauthenticated_page_cold_cache(benchmark::State& state) {
    CompileDir dir;
    render(state, dir, page_vars(), true);
}
BENCHMARK(BM_unauthenticated_page_cold_cache);

void BM_unauthenticated_page_warm_cache(benchmark::State& state) {
    CompileDir dir;
    tt2::Hash vars = page_vars();
    {
        Orvane::Template::Unauthenticated engine(
            {.INCLUDE_PATH = {corpus_dir() + "/lib", corpus_dir()}, .COMPILE_DIR = dir.path});
        std::string out;
        engine.process("page.tt", vars, out);
    }
    render(state, dir, vars, false);
}
BENCHMARK(BM_unauthenticated_page_warm_cache);

}  // namespace

BENCHMARK_MAIN();

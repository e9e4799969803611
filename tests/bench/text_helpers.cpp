// The encoders and the time stamp sit on every page and log line.
#include <benchmark/benchmark.h>

#include <string>

#include "Orvane/Encoder/JSON.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Time/Local.hpp"
#include "Orvane/UTF8/Strict.hpp"

namespace {

// Times the HTML, URI and JSON encoders, the UTF-8 check and the timestamp formatter, one
// benchmark apiece. The input texts are built outside the timed loops, so only the calls
// themselves are measured. The HTML encoder runs on plain letters and on markup, which shows what
// the escaping costs; the text benchmarks also report bytes per second.
const std::string kPlain(4096, 'a');
std::string markup() {
    // The fragment is 30 bytes, so the loop stops after 137 rounds with 4110 bytes, the first
    // multiple of 30 to reach 4096.
    std::string s;
    while (s.size() < 4096) s += "<a href=\"x\">Tom & Jerry's</a> ";
    return s;
}
const std::string kMarkup = markup();

void BM_HtmlEncodePlain(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::Encoder::Tiny::safe_html_encode_str(kPlain));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kPlain.size()));
}
BENCHMARK(BM_HtmlEncodePlain);

void BM_HtmlEncodeMarkup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::Encoder::Tiny::safe_html_encode_str(kMarkup));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMarkup.size()));
}
BENCHMARK(BM_HtmlEncodeMarkup);

void BM_UriEncode(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::Encoder::URI::uri_encode_str(kMarkup));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMarkup.size()));
}
BENCHMARK(BM_UriEncode);

void BM_JsonEncodeStr(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::Encoder::JSON::json_encode_str(kMarkup));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kMarkup.size()));
}
BENCHMARK(BM_JsonEncodeStr);

void BM_Utf8Strict(benchmark::State& state) {
    // The text is valid UTF-8, so the check finds no early stopping point and has to read all 4097
    // bytes (241 times 17).
    std::string text;
    while (text.size() < 4096) text += "Grüße, 世界! ";
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::UTF8::Strict::first_invalid(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Utf8Strict);

void BM_TimestampEachSecond(benchmark::State& state) {
    // The time moves on by one second per call, so a stamp remembered from the previous call is of
    // no use.
    std::time_t t = 1700000000;
    for (auto _ : state) benchmark::DoNotOptimize(Orvane::Time::Local::localtime2timestamp(t++));
}
BENCHMARK(BM_TimestampEachSecond);

}  // namespace

BENCHMARK_MAIN();

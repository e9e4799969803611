// Renders a page-sized template (a wrapper, an include, a loop of 20 rows with
// filters and a method call per row) with tt2, then times the same render with
// Perl's Template Toolkit (its compiled template cached in memory too) and
// prints the ratio.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "tt2/Engine.hpp"

namespace {

// Renders one corpus page with tt2 under the benchmark library, then times it again by hand so
// that the mean can be set against the same loop in a perl child process. Both sides read the same
// template and page.json and render once untimed, which keeps the first load out of the figures.
// The perl side reports through a pipe, and main prints both means and their ratio.
constexpr int kIterations = 2000;

// The environment variable wins over the source path built into the program.
std::string corpus_dir() {
    const char* src = std::getenv("ORVANE_TEST_SOURCE_DIR");
    return std::string(src ? src : ORVANE_SOURCE_DIR) + "/tests/tt2/corpus";
}

// Gives the template its method call per row; the Perl script has a twin of this class, and both
// must substitute alike for the ratio to be fair. A name other than maketext yields nullopt.
class Obj : public tt2::Object {
public:
    std::optional<tt2::Value> call(std::string_view name, const tt2::List& args) override {
        if (name != "maketext") return std::nullopt;
        // "[_N]" becomes argument N, as a locale handle's maketext does
        std::string text = args.empty() ? "" : args[0].text(), out;
        std::size_t pos = 0;
        // With "Hi [_1]!" and "bob", open is 3 and close is 6: "Hi " is copied, then argument 1,
        // and pos becomes 7, leaving "!" for the final append. An unclosed "[_" ends the loop and
        // is copied as it stands.
        for (std::size_t open; (open = text.find("[_", pos)) != std::string::npos;) {
            std::size_t close = text.find(']', open);
            if (close == std::string::npos) break;
            out.append(text, pos, open - pos);
            // args[0] is the phrase itself, so N indexes args directly. Zero, a non-number or a
            // number past the end adds nothing.
            std::size_t n = std::strtoul(text.c_str() + open + 2, nullptr, 10);
            if (n >= 1 && n < args.size()) args[n].append_to(out);
            pos = close + 1;
        }
        out.append(text, pos);
        return tt2::Value(std::move(out));
    }
};

tt2::Hash page_vars() {
    std::ifstream in(corpus_dir() + "/page.json");
    nlohmann::json data = nlohmann::json::parse(in);
    tt2::Hash vars;
    for (auto it = data.begin(); it != data.end(); ++it) vars[it.key()] = tt2::Value::from_json(it.value());
    // An object with methods cannot come from JSON, so it is added by hand.
    vars["obj"] = tt2::Value(tt2::ObjectPtr(std::make_shared<Obj>()));
    return vars;
}

tt2::Engine& engine() {
    // Built on the first call and then shared by the benchmark and the hand-timed loop.
    static tt2::Engine e([] {
        tt2::Options o;
        o.include_path = {corpus_dir() + "/lib", corpus_dir()};
        return o;
    }());
    return e;
}

void BM_tt2_page(benchmark::State& state) {
    tt2::Hash vars = page_vars();
    for (auto _ : state) {
        std::string out;
        if (!engine().process("page.tt", vars, out)) state.SkipWithError("render failed");
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_tt2_page);

double tt2_micros() {
    tt2::Hash vars = page_vars();
    std::string out;
    engine().process("page.tt", vars, out);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) {
        out.clear();
        engine().process("page.tt", vars, out);
    }
    std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - start;
    return d.count() / kIterations;
}

// Takes the corpus directory and the pass count as arguments and prints only the mean in
// microseconds, since the caller parses the whole output as one number.
constexpr const char* kPerl = R"PERL(
use strict; use warnings; use Template; use JSON::PP; use Time::HiRes qw(time);
package Obj { sub new { bless {}, shift }
  sub maketext { my ($s, $t, @a) = @_; $t =~ s/\[_(\d+)\]/defined $a[$1-1] ? $a[$1-1] : ''/ge; $t } }
package main;
my ($dir, $n) = @ARGV;
open(my $fh, '<:raw', "$dir/page.json") or die; local $/; my $vars = JSON::PP->new->utf8->decode(<$fh>);
$vars->{obj} = Obj->new;
my $tt = Template->new(ENCODING => 'utf8', INCLUDE_PATH => ["$dir/lib", $dir]) or die;
my $out = ''; $tt->process('page.tt', $vars, \$out) or die $tt->error;
my $t0 = time; for (1 .. $n) { $out = ''; $tt->process('page.tt', $vars, \$out) or die $tt->error }
printf "%.3f\n", (time - $t0) * 1e6 / $n;
)PERL";

double perl_micros() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return 0;
    // Perl makes a quarter of the passes, 500 against 2000; each side divides by its own count, so
    // the means stay comparable.
    std::string n = std::to_string(kIterations / 4), dir = corpus_dir();
    pid_t pid = fork();
    if (pid == 0) {
        // The copy on descriptor 1 does not inherit close-on-exec, so perl keeps its standard
        // output while both original pipe ends close.
        dup2(fds[1], 1);
        execlp("perl", "perl", "-e", kPerl, dir.c_str(), n.c_str(), static_cast<char*>(nullptr));
        // Reached only when perl cannot be started; the pipe then stays empty and the result is 0.
        _exit(127);
    }
    // While the parent held its own write end open, the read loop would never see the end of the
    // output.
    close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t got;
    while ((got = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return std::atof(out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    double ours = tt2_micros(), perl = perl_micros();
    std::printf("page render: tt2 %.1f us, Perl Template Toolkit %.1f us, ratio %.1fx\n", ours, perl,
                ours > 0 ? perl / ours : 0.0);
#ifndef NDEBUG
    std::printf("(an unoptimised or sanitized build: measure a Release build for the real figure)\n");
#endif
    return 0;
}

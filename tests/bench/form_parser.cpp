// The form parser on the bodies a page meets: a small login form, a
// URL-encoded body whose one name repeats N times (the numbering must stay
// linear: see the reported complexity), and a multipart body with one
// upload streamed to disk.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "Orvane/Form.hpp"
#include "Orvane/Logger.hpp"

namespace {

// Measures the form parser on request bodies held in an anonymous memory file, so reading the body
// costs no disk access. Each benchmark builds its body and passes it to parse_body, which sets the
// CGI variables once and parses the same descriptor on every iteration. The upload benchmark also
// installs a home directory hook around that call. A body that cannot be written in full aborts
// the program.
int memory_file(const std::string& content) {
    int fd = ::memfd_create("body", MFD_CLOEXEC);
    if (::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) std::abort();
    return fd;
}

void parse_body(benchmark::State& state, const std::string& body) {
    ::setenv("CONTENT_LENGTH", std::to_string(body.size()).c_str(), 1);
    ::unsetenv("QUERY_STRING");
    // Written once and rewound before each parse; the write itself leaves the offset at the end,
    // where a reader would find no data.
    const int fd = memory_file(body);
    for (auto _ : state) {
        ::lseek(fd, 0, SEEK_SET);
        auto form = Orvane::Form::parseform(fd);
        // Deletes the uploads on each pass, or an 8 MiB body would leave another file on disk
        // every iteration.
        for (const auto& u : Orvane::Form::get_uploaded_files_ar(*form)) ::unlink(u.path.c_str());
        benchmark::DoNotOptimize(form);
    }
    ::close(fd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}

void BM_LoginForm(benchmark::State& state) {
    // The escapes keep reserved characters inside a value: s3cr%26t decodes to s3cr&t, while a
    // bare ampersand would end the field.
    parse_body(state, "user=someone%40example.com&action=reset&pass=s3cr%26t&pass2=s3cr%26t&start=1");
}
BENCHMARK(BM_LoginForm);

void BM_RepeatedName(benchmark::State& state) {
    std::string body;
    for (int64_t i = 0; i < state.range(0); ++i) body += "k=v&";
    parse_body(state, body);
    // Gives the library N for its complexity fit; the sizes run 256, 1024, 4096, 16384 and 65536.
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RepeatedName)->RangeMultiplier(4)->Range(256, 65536)->Complexity();

void BM_MultipartUpload(benchmark::State& state) {
    const std::string bound = "--------bench";
    const std::string body = bound + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n" + bound +
                             "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x.bin\"\r\n\r\n" +
                             std::string(static_cast<std::size_t>(state.range(0)), 'x') + "\r\n" + bound + "--\r\n";
    // A writable array, because mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/orvane-bench-form-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    const std::string home = tmpl;
    Orvane::Form::Hooks::Hooks h;
    h.homedir = [home] { return home; };
    Orvane::Form::Hooks::set(h);
    parse_body(state, body);
    // The hook is dropped before the directory it names is deleted.
    Orvane::Form::Hooks::reset();
    std::filesystem::remove_all(home);
}
BENCHMARK(BM_MultipartUpload)->Arg(1 << 20)->Arg(8 << 20);

}  // namespace

int main(int argc, char** argv) {
    Orvane::Logger::DISABLE_OUTPUT = true;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

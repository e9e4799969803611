// Runs the steps of the reset road as CGI requests of the built page
// (acctrevive.cgi beside this program) on a temporary installation, beside a
// trivial program printing a fixed page, and reports per step: CPU (user +
// system of the child and its children, from wait4), the ratio to the
// trivial program, the child's peak RSS and the number of shared objects it
// maps. The per-name delay is a sleep and costs no CPU. Counters are cleared
// per walk. Meaningful figures need an optimised, unsanitised build.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace fs = std::filesystem;

namespace {

struct Run {
    double cpu_ms = 0;
    long maxrss_kb = 0;
    std::string output;
};

std::string self_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }
std::string source_dir() {
    const char* src = std::getenv("ORVANE_TEST_SOURCE_DIR");
    return src ? src : ORVANE_SOURCE_DIR;
}

// Runs `argv` with `env` and `body` on standard input.
Run run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& body) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        for (int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!body.empty() && write(in[1], body.data(), body.size()) < 0) std::abort();
    close(in[1]);
    Run r;
    char buf[8192];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    r.cpu_ms = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    r.maxrss_kb = ru.ru_maxrss;
    return r;
}

void write_file(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
    fs::permissions(p, mode);
}

struct Installation {
    fs::path root;
    Installation() {
        char tmpl[] = "/tmp/acctrevive-bench-XXXXXX";
        root = mkdtemp(tmpl);
        fs::permissions(root, fs::perms(0755));
        write_file(root / "etc/passwd", "root:x:0:0:root:/root:/bin/bash\nalice:x:5001:5001::/home/alice:/bin/bash\n");
        write_file(root / "etc/shadow", "root:*:19000:0:99999:7:::\nalice:!:19500:0:99999:7:::\n", fs::perms(0600));
        write_file(root / "etc/group", "root:x:0:\nalice:x:5001:\n");
        write_file(root / "etc/userdomains", "alice.test: alice\n");
        write_file(root / "etc/trueuserdomains", "alice.test: alice\n");
        write_file(root / "etc/trueuserowners", "alice: root\n");
        fs::create_directories(root / "home/alice");
        write_file(root / "var/orvane/users/alice", "DNS=alice.test\nCONTACTEMAIL=alice@example.net\nUSER=alice\n");
        write_file(root / "var/orvane/orvane.config",
                   "acctrevive=1\nacctrevive_sub=1\ninvite_sub=1\ndocroot=/usr/local/orvane/base\n");
        fs::create_directories(root / "usr/local/orvane/base");
        fs::copy(source_dir() + "/share/templates", root / "usr/local/orvane/base/templates", fs::copy_options::recursive);
        fs::copy(source_dir() + "/share/unprotected", root / "usr/local/orvane/base/unprotected", fs::copy_options::recursive);
        fs::create_directories(root / "var/orvane/locale");
        for (const auto& e : fs::directory_iterator(self_dir() + "/share/locale"))
            fs::copy(e.path(), root / "var/orvane/locale" / e.path().filename());
    }
    ~Installation() { fs::remove_all(root); }
    void clear_counters() { fs::remove_all(root / "var/orvane/acctrevive"); }
};

std::vector<std::string> cgi_env(const fs::path& root, const std::string& body, const std::string& cookie) {
    std::vector<std::string> env = {"GATEWAY_INTERFACE=CGI/1.1", "SCRIPT_NAME=/acctrevive", "REQUEST_METHOD=POST",
                                    "CONTENT_TYPE=application/x-www-form-urlencoded", "REMOTE_ADDR=203.0.113.9",
                                    "SERVER_NAME=panel.example.test", "SERVER_PORT=443", "PATH=/usr/bin:/bin",
                                    "ORVANE_ROOT=" + root.string(), "CONTENT_LENGTH=" + std::to_string(body.size())};
    if (!cookie.empty()) env.push_back("HTTP_COOKIE=acctrevivecookie=" + cookie);
    return env;
}

std::string cookie_of(const std::string& response) {
    const auto at = response.find("acctrevivecookie=");
    if (at == std::string::npos) return {};
    return response.substr(at + 17, response.find(';', at) - at - 17);
}

int mapped_objects(const std::string& program) {
    const Run r = run({program}, {"LD_TRACE_LOADED_OBJECTS=1"}, "");
    int n = 0;
    for (char c : r.output) n += c == '\n';
    return n;
}

const std::string PAGE = "Content-Type: text/html\r\n\r\n<!DOCTYPE html><html><body><p>Reset your password</p></body></html>\n";

void BM_TrivialPage(benchmark::State& state) {
    Run r;
    for (auto _ : state) r = run({"/usr/bin/printf", PAGE}, {}, "");
    state.counters["cpu_ms"] = r.cpu_ms;
    state.counters["maxrss_kB"] = static_cast<double>(r.maxrss_kb);
    state.counters["shared_objects"] = mapped_objects("/usr/bin/printf");
}
BENCHMARK(BM_TrivialPage)->Unit(benchmark::kMillisecond)->Iterations(20);

// One step of the reset road, after the steps before it.
void reset_step(benchmark::State& state, const std::string& user, int step) {
    Installation inst;
    const std::string cgi = self_dir() + "/acctrevive.cgi";
    const std::vector<std::string> bodies = {"user=" + user, "user=" + user + "&action=puzzle&answer=someone%40example.net",
                                             "user=" + user + "&action=seccode&confirm=1234567890",
                                             "user=" + user + "&action=resend"};
    double cpu = 0;
    long rss = 0;
    for (auto _ : state) {
        state.PauseTiming();
        inst.clear_counters();
        std::string cookie;
        for (int i = 0; i < step; ++i) cookie = cookie_of(run({cgi}, cgi_env(inst.root, bodies[i], cookie), bodies[i]).output);
        state.ResumeTiming();
        const Run r = run({cgi}, cgi_env(inst.root, bodies[step], cookie), bodies[step]);
        cpu += r.cpu_ms;
        rss = std::max(rss, r.maxrss_kb);
    }
    const Run trivial = run({"/usr/bin/printf", PAGE}, {}, "");
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["ratio"] = cpu / static_cast<double>(state.iterations()) / std::max(trivial.cpu_ms, 0.05);
    state.counters["maxrss_kB"] = static_cast<double>(rss);
    state.counters["shared_objects"] = mapped_objects(cgi);
}

const char* STEPS[] = {"start", "answer", "code", "resend"};

}  // namespace

int main(int argc, char** argv) {
    for (const char* user : {"alice", "bob%40alice.test"})
        for (int step = 0; step < 4; ++step)
            benchmark::RegisterBenchmark((std::string("BM_Reset/") + (user[0] == 'a' ? "panel/" : "subaccount/") + STEPS[step]).c_str(),
                                         [user, step](benchmark::State& s) { reset_step(s, user, step); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Walks the reset road as CGI requests of the built page (acctrevive.cgi
// beside this program) on a temporary installation, for a panel account and
// a sub-account, beside a trivial C program printing a fixed page
// (trivial_page). Per step: CPU (user + system of the child and its
// children, from wait4; its minor page faults beside it), its ratio to the
// trivial program, the child's peak RSS and the shared objects it maps. The
// per-name delay is a sleep and costs no CPU. Counters, sessions and the
// spool are cleared before each walk; each step replays the steps before it
// unmeasured, and checks that it reached the page it should.
//
// The password step hashes the new password with crypt(3) on purpose: this
// program wraps crypt_rn (linked with --wrap), runs that step once more in a
// forked child of its own, and prints how many hashes it made and one
// hash's CPU, and the ratio less those. Meaningful figures need an
// optimised, unsanitised build.
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "Orvane/Paths.hpp"
#include "Orvane/UserManager/Record.hpp"
#include "Orvane/UserManager/Storage.hpp"
#include "base/acctrevive/acctrevive.hpp"
#include "platform/Orvane/Platform/Accounts.hpp"

namespace fs = std::filesystem;

// crypt(3) calls, counted across the forks of the page (shared memory).
struct CryptCount {
    // Parent and forked children update the same two counters, so they are atomics placed in a
    // shared mapping; ordinary globals would be copied at fork and the child's additions lost.
    std::atomic<long> calls{0};
    std::atomic<long> cpu_ns{0};
};
// Stays null until main has placed the counters, and the wrapper tests for that, so hashing before
// then still works and is merely not counted.
static CryptCount* crypt_count = nullptr;

extern "C" char* __real_crypt_rn(const char* phrase, const char* setting, void* data, int size);
// The linker sends this program's calls to crypt_rn here, and __real_crypt_rn reaches the
// library's own function. A program started through execve has its own image and is not counted,
// which is why count_hashes runs the page code in process.
extern "C" char* __wrap_crypt_rn(const char* phrase, const char* setting, void* data, int size) {
    timespec a{}, b{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
    char* out = __real_crypt_rn(phrase, setting, data, size);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
    if (crypt_count != nullptr) {
        ++crypt_count->calls;
        // The nanosecond difference may be negative and is made good by the seconds: from 1 s
        // 900000000 ns to 2 s 100000000 ns gives 1000000000 - 800000000 = 200000000 ns.
        crypt_count->cpu_ns += (b.tv_sec - a.tv_sec) * 1000000000L + (b.tv_nsec - a.tv_nsec);
    }
    return out;
}

namespace {

// Used as both uid and gid; it must match the 5001 written for alice in the passwd and group files
// of Installation.
constexpr uid_t OWNER_UID = 5001;
const std::string NEW_PASSWORD = "Quartz-Lantern-47-Harbor";

struct Run {
    double cpu_ms = 0;
    long faults = 0;     // minor page faults
    long maxrss_kb = 0;
    std::string output;
    // Gives the value of the main element's data-page attribute, so `<main data-page="puzzle">`
    // yields "puzzle". Output without that element yields an empty string, which matches none of
    // the expected page names.
    std::string page() const {
        const std::string open = "<main data-page=\"";
        const auto at = output.find(open);
        return at == std::string::npos ? std::string() : output.substr(at + open.size(), output.find('"', at + open.size()) - at - open.size());
    }
};

// Resolved from the running executable and not the working directory, because the CGI program, the
// trivial program and the locale files are looked up beside it.
std::string self_dir() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }
std::string source_dir() {
    const char* src = std::getenv("ORVANE_TEST_SOURCE_DIR");
    return src ? src : ORVANE_SOURCE_DIR;
}

// Reads until end of file or an error and returns what it has by then. On a pipe, end of file
// comes only when every copy of the write end is closed.
std::string read_all(int fd) {
    std::string text;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

// Adds user and system time in milliseconds: 2500 us of user and 1500 us of system time give 4.0.
double cpu_ms(const rusage& ru) {
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Runs `argv` with `env` and `body` on standard input.
Run run(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& body) {
    // `in` carries the body to the child's standard input, `out` brings its standard output back.
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // The child must drop its copy of in[1] in particular: while it held that write end
        // itself, its standard input would never reach end of file.
        for (int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
        // These arrays only point into the caller's strings, which stay alive in the child until
        // execve replaces the process.
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        for (auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        e.push_back(nullptr);
        // No PATH search takes place, so argv[0] has to be a usable path. On failure the child
        // leaves with _exit, which skips the exit handlers and stdio buffers inherited from the
        // benchmark.
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    // The parent gives up the child's ends; with out[1] still open here, read_all below would
    // never see end of file.
    close(in[0]);
    close(out[1]);
    // The whole body is written before any output is read, which suits the short forms sent here,
    // as they fit in the pipe's buffer.
    if (!body.empty() && write(in[1], body.data(), body.size()) < 0) std::abort();
    close(in[1]);
    Run r;
    r.output = read_all(out[0]);
    close(out[0]);
    int status = 0;
    rusage ru{};
    // Waiting comes after the output is drained, since a child blocked on a full pipe would never
    // exit. The usage covers this child and the descendants it waited for, not earlier runs.
    wait4(pid, &status, 0, &ru);
    r.cpu_ms = cpu_ms(ru);
    r.faults = ru.ru_minflt;
    r.maxrss_kb = ru.ru_maxrss;
    return r;
}

void write_file(const fs::path& p, const std::string& text, fs::perms mode = fs::perms(0644)) {
    fs::create_directories(p.parent_path());
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before the mode is set.
    std::ofstream(p) << text;
    fs::permissions(p, mode);
}

// Runs `fn` in a forked child dropped to the owner's uid; true when it returned true.
bool as_owner(const std::function<bool()>& fn) {
    // Dropping privileges cannot be undone, so it happens in a child; whatever `fn` changes in
    // memory, such as the root path, also stays there.
    const pid_t pid = fork();
    if (pid == 0) {
        bool ok = false;
        // Groups and gid go first, because after the uid is dropped the process may no longer
        // change them. All three calls need a privileged start; if one fails, `fn` is not run and
        // the result is false.
        if (setgroups(0, nullptr) == 0 && setresgid(OWNER_UID, OWNER_UID, OWNER_UID) == 0 &&
            setresuid(OWNER_UID, OWNER_UID, OWNER_UID) == 0) {
            try {
                ok = fn();
            } catch (...) {
            }
        }
        // _exit skips destructors and exit handlers, so the child cannot run cleanup that belongs
        // to the parent. An exception from `fn` ends here as status 1.
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An installation with the panel account alice (contact alice@example.net)
// and its sub-account bob@alice.test (contact bob.owner@example.org) in
// alice's sub-account store.
struct Installation {
    fs::path root;
    Installation() {
        char tmpl[] = "/tmp/acctrevive-bench-XXXXXX";
        root = mkdtemp(tmpl);
        // mkdtemp creates the directory with mode 0700; the child running as OWNER_UID must be
        // able to pass through it to reach the home directory.
        fs::permissions(root, fs::perms(0755));
        write_file(root / "etc/passwd", "root:x:0:0:root:/root:/bin/bash\nalice:x:5001:5001::/home/alice:/bin/bash\n");
        write_file(root / "etc/shadow", "root:*:19000:0:99999:7:::\nalice:!:19500:0:99999:7:::\n", fs::perms(0600));
        write_file(root / "etc/group", "root:x:0:\nalice:x:5001:\n");
        write_file(root / "etc/userdomains", "alice.test: alice\n");
        write_file(root / "etc/trueuserdomains", "alice.test: alice\n");
        write_file(root / "etc/trueuserowners", "alice: root\n");
        fs::create_directories(root / "home/alice");
        // The sub-account is stored by a process running as this uid, so the home directory must
        // belong to it first.
        if (chown((root / "home/alice").c_str(), OWNER_UID, OWNER_UID) != 0) std::abort();
        fs::permissions(root / "home/alice", fs::perms(0711));
        write_file(root / "var/orvane/users/alice", "DNS=alice.test\nCONTACTEMAIL=alice@example.net\nUSER=alice\n");
        write_file(root / "var/orvane/orvane.config",
                   "acctrevive=1\nacctrevive_sub=1\ninvite_sub=1\ndocroot=/usr/local/orvane/base\n");
        fs::create_directories(root / "usr/local/orvane/base");
        fs::copy(source_dir() + "/share/templates", root / "usr/local/orvane/base/templates", fs::copy_options::recursive);
        fs::copy(source_dir() + "/share/unprotected", root / "usr/local/orvane/base/unprotected", fs::copy_options::recursive);
        fs::create_directories(root / "var/orvane/locale");
        for (const auto& e : fs::directory_iterator(self_dir() + "/share/locale"))
            fs::copy(e.path(), root / "var/orvane/locale" / e.path().filename());
        const std::string dir = root.string();
        // Runs last, when the account files, home directory and configuration it may depend on are
        // in place. Storing under the owner's uid makes the files it creates belong to alice and
        // not to root.
        const bool stored = as_owner([dir] {
            Orvane::Paths::set_root(dir);
            Orvane::Platform::Accounts::install();
            Orvane::UserManager::Record bob(nlohmann::json{
                {"type", "sub"}, {"username", "bob"}, {"domain", "alice.test"}, {"alternate_email", "bob.owner@example.org"}});
            Orvane::UserManager::Storage::store(bob);
            return true;
        });
        if (!stored) std::abort();
    }
    ~Installation() { fs::remove_all(root); }
    // Removes just these two directories, and does nothing for one that does not exist. Account
    // files and the sub-account store keep whatever earlier walks changed.
    void clear() {
        fs::remove_all(root / "var/orvane/acctrevive");
        fs::remove_all(root / "var/orvane/notifications");
    }
    // The security code last sent to `user`.
    std::string code_for(const std::string& user) const {
        std::string code;
        std::vector<fs::path> files;
        if (fs::exists(root / "var/orvane/notifications"))
            for (const auto& e : fs::directory_iterator(root / "var/orvane/notifications")) files.push_back(e.path());
        // Later files overwrite `code` in the loop below, so the newest code is found only as long
        // as file names sort in the order of sending.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            // With exceptions turned off, unparsable text gives a discarded value that is not an
            // object, so the next line skips it.
            const auto n = nlohmann::json::parse(std::ifstream(f), nullptr, false);
            if (!n.is_object() || !n.contains("constructor_args")) continue;
            const auto& args = n["constructor_args"];
            if (args.value("user", "") == user && args.contains("seccode")) code = args["seccode"].get<std::string>();
        }
        return code;
    }
};

// CONTENT_LENGTH is taken from `body`, so the same string must be written to the program's input.
// An empty cookie sends no cookie header, as on a first visit.
std::vector<std::string> cgi_env(const fs::path& root, const std::string& body, const std::string& cookie) {
    std::vector<std::string> env = {"GATEWAY_INTERFACE=CGI/1.1", "SCRIPT_NAME=/acctrevive", "REQUEST_METHOD=POST",
                                    "CONTENT_TYPE=application/x-www-form-urlencoded", "REMOTE_ADDR=203.0.113.9",
                                    "SERVER_NAME=panel.example.test", "SERVER_PORT=443", "PATH=/usr/bin:/bin",
                                    "ORVANE_ROOT=" + root.string(), "CONTENT_LENGTH=" + std::to_string(body.size())};
    if (!cookie.empty()) env.push_back("HTTP_COOKIE=acctrevivecookie=" + cookie);
    return env;
}

std::string cookie_of(const std::string& response, const std::string& before) {
    const auto at = response.find("acctrevivecookie=");
    if (at == std::string::npos) return before;
    // 17 is the length of "acctrevivecookie=", so "acctrevivecookie=abc; path=/" gives "abc". A
    // response that sets no cookie keeps the previous one, through the return above.
    return response.substr(at + 17, response.find(';', at) - at - 17);
}

int mapped_objects(const std::string& program) {
    // With this variable set, the dynamic loader lists the objects it would map, one per line, and
    // does not run the program; counting newlines counts the objects.
    const Run r = run({program}, {"LD_TRACE_LOADED_OBJECTS=1"}, "");
    int n = 0;
    for (char c : r.output) n += c == '\n';
    return n;
}

std::string trivial_program() { return self_dir() + "/trivial_page"; }

double trivial_cpu_ms() {
    double total = 0;
    constexpr int RUNS = 50;
    for (int i = 0; i < RUNS; ++i) total += run({trivial_program()}, {}, "").cpu_ms;
    return total / RUNS;
}

void BM_TrivialPage(benchmark::State& state) {
    Run r;
    double cpu = 0;
    long faults = 0;
    for (auto _ : state) {
        r = run({trivial_program()}, {}, "");
        // The figures come from the child's own resource usage, as the benchmark's timer does not
        // see the CPU of another process.
        cpu += r.cpu_ms;
        faults += r.faults;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["cpu_ms"] = cpu / n;
    state.counters["faults"] = static_cast<double>(faults) / n;
    state.counters["maxrss_kB"] = static_cast<double>(r.maxrss_kb);
    state.counters["shared_objects"] = mapped_objects(trivial_program());
}
BENCHMARK(BM_TrivialPage)->Unit(benchmark::kMillisecond)->Iterations(50);

enum Step { START, ANSWER, RESEND, CODE, PASSWORD };
// Indexed by Step, like STEP_PAGES below, so the enum and both arrays must keep the same order.
const char* STEP_NAMES[] = {"start", "answer", "resend", "code", "password"};
// The page each step shows.
const char* STEP_PAGES[] = {"puzzle", "confirm", "confirm", "acctrevive_password", "acctrevive_success"};

struct Account {
    const char* kind;
    // Also compared with the user in the spooled notifications by code_for, so it must be the full
    // name, domain included for a sub-account.
    std::string user;  // as typed
    std::string contact;
};
const Account ACCOUNTS[] = {{"panel", "alice", "alice@example.net"}, {"subaccount", "bob@alice.test", "bob.owner@example.org"}};

std::string form_encode(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string body_for(Step step, const Account& a, const Installation& inst) {
    const std::string user = "user=" + form_encode(a.user);
    switch (step) {
        case START: return user;
        case ANSWER: return user + "&action=puzzle&answer=" + form_encode(a.contact);
        case RESEND: return user + "&action=resend";
        // Reads the code from the spool at this moment, so the body can only be built after the
        // answer step has run; before that the code is empty.
        case CODE: return user + "&action=seccode&confirm=" + inst.code_for(a.user);
        case PASSWORD: return user + "&action=password&password=" + form_encode(NEW_PASSWORD) + "&confirm=" + form_encode(NEW_PASSWORD);
    }
    return user;
}

// The steps a walk takes before `step`.
std::vector<Step> steps_before(Step step) {
    // RESEND appears in no other step's list: the answer step already sends the code that CODE
    // needs.
    switch (step) {
        case START: return {};
        case ANSWER: return {START};
        case RESEND:
        case CODE: return {START, ANSWER};
        case PASSWORD: return {START, ANSWER, CODE};
    }
    return {};
}

// Clears the installation and walks up to `step`; gives the cookie.
std::string walk_to(Installation& inst, const Account& a, Step step) {
    inst.clear();
    std::string cookie;
    const std::string cgi = self_dir() + "/acctrevive.cgi";
    for (Step s : steps_before(step)) {
        // Built inside the loop, after the previous request has finished, because the code step's
        // body depends on what the answer step left in the spool.
        const std::string body = body_for(s, a, inst);
        // Pages are not checked here; a step that went wrong shows up when the caller checks the
        // page of the step it measures.
        cookie = cookie_of(run({cgi}, cgi_env(inst.root, body, cookie), body).output, cookie);
    }
    return cookie;
}

// The password step once more, inside a forked child of this program, with
// crypt(3) counted.
void count_hashes(Installation& inst, const Account& a, long& calls, double& one_hash_ms) {
    const std::string cookie = walk_to(inst, a, PASSWORD);
    const std::string body = body_for(PASSWORD, a, inst);
    const fs::path body_file = inst.root / "body";
    std::ofstream(body_file) << body;
    // Reset just before the fork, so the totals cover this single request.
    crypt_count->calls = 0;
    crypt_count->cpu_ns = 0;
    const pid_t pid = fork();
    if (pid == 0) {
        // putenv keeps the pointer it is given, so each string is duplicated and left allocated
        // until the child exits.
        for (const auto& kv : cgi_env(inst.root, body, cookie)) putenv(strdup(kv.c_str()));
        // Puts the form body on standard input, where a CGI program expects it.
        if (std::freopen(body_file.c_str(), "r", stdin) == nullptr) _exit(1);
        Orvane::Paths::set_root(inst.root.string());
        Orvane::Platform::Accounts::install();
        std::ostringstream out;
        base::acctrevive::request(out);
        Run shown;
        shown.output = out.str();
        // Exits without destructors: the child holds a copy of the caller's Installation, whose
        // destructor would delete the tree the parent still uses.
        _exit(shown.page() == STEP_PAGES[PASSWORD] ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    calls = crypt_count->calls;
    // Mean CPU per hash: 300000000 ns over 2 calls is 150 ms. No calls gives 0 and avoids a
    // division by zero.
    one_hash_ms = calls > 0 ? static_cast<double>(crypt_count->cpu_ns) / 1e6 / static_cast<double>(calls) : 0;
    // A negative count tells the caller that the child died or showed the wrong page, whatever had
    // been counted by then.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) calls = -1;
}

void reset_step(benchmark::State& state, const Account& a, Step step) {
    Installation inst;
    const std::string cgi = self_dir() + "/acctrevive.cgi";
    double cpu = 0;
    long rss = 0, faults = 0;
    for (auto _ : state) {
        // Keeps the replayed steps out of the reported time; they never enter `cpu`, which adds up
        // only the measured request.
        state.PauseTiming();
        const std::string cookie = walk_to(inst, a, step);
        const std::string body = body_for(step, a, inst);
        state.ResumeTiming();
        const Run r = run({cgi}, cgi_env(inst.root, body, cookie), body);
        // A different page means different work was measured, so the benchmark is marked as failed
        // instead of averaging it in.
        if (r.page() != STEP_PAGES[step]) {
            state.SkipWithError(("the step showed the page \"" + r.page() + "\"").c_str());
            return;
        }
        cpu += r.cpu_ms;
        faults += r.faults;
        // The peak over all iterations, while CPU and faults are averaged.
        rss = std::max(rss, r.maxrss_kb);
    }
    const double trivial = trivial_cpu_ms();
    const double n = static_cast<double>(state.iterations());
    const double step_cpu = cpu / n;
    state.counters["cpu_ms"] = step_cpu;
    state.counters["faults"] = static_cast<double>(faults) / n;
    state.counters["trivial_ms"] = trivial;
    state.counters["ratio"] = step_cpu / trivial;
    state.counters["maxrss_kB"] = static_cast<double>(rss);
    state.counters["shared_objects"] = mapped_objects(cgi);
    if (step == PASSWORD) {
        long calls = 0;
        double one_hash_ms = 0;
        // Clears and replays the installation again, so it runs after the measured loop.
        count_hashes(inst, a, calls, one_hash_ms);
        if (calls < 0) {
            state.SkipWithError("the counted password step failed");
            return;
        }
        state.counters["crypt_calls"] = static_cast<double>(calls);
        state.counters["crypt_ms"] = one_hash_ms;
        // Takes the hashing out before dividing: a 40 ms step with one 30 ms hash against a 0.5 ms
        // trivial page gives (40 - 30) / 0.5 = 20, where the plain ratio is 80.
        state.counters["ratio_less_crypt"] = (step_cpu - static_cast<double>(calls) * one_hash_ms) / trivial;
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Mapped before any fork and with MAP_SHARED, so that children inherit the same memory and not
    // a private copy.
    void* shared = mmap(nullptr, sizeof(CryptCount), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) return 1;
    crypt_count = new (shared) CryptCount;
    // Registers one benchmark per account and step, named like "BM_Reset/panel/start". The lambda
    // may hold `a` by reference because it refers to an element of the static ACCOUNTS array,
    // while the loop's `step` must be copied.
    for (const Account& a : ACCOUNTS)
        for (Step step : {START, ANSWER, RESEND, CODE, PASSWORD})
            benchmark::RegisterBenchmark((std::string("BM_Reset/") + a.kind + "/" + STEP_NAMES[step]).c_str(),
                                         [&a, step](benchmark::State& s) { reset_step(s, a, step); })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

/*
 * Sets up a small installation in the fixture's directory tree and serves each request from a
 * forked child, whose output comes back through a pipe and is split into headers, cookies and
 * body. Hooks installed by a test before a request are inherited by the child, while whatever the
 * child changes in memory is lost. What must last from one request to the next, such as sessions
 * and spooled notices, therefore lives in the fixture's files, where the test can read it too.
 */
#include "tests/acctrevive/PageHarness.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include "Orvane/ConfigFiles.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/Paths.hpp"
#include "platform/Orvane/Notify/Spool.hpp"
#include "base/acctrevive/Hooks.hpp"
#include "base/acctrevive/acctrevive.hpp"

namespace fs = std::filesystem;

namespace orvane_test {

namespace {

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto at = text.find(open);
    if (at == std::string::npos) return {};
    const auto end = text.find(close, at + open.size());
    return text.substr(at + open.size(), end - at - open.size());
}

}  // namespace

std::string Response::page() const { return between(body, "<main data-page=\"", "\""); }

std::string Response::notice() const {
    const auto at = body.find("class=\"notice notice-");
    if (at == std::string::npos) return {};
    return between(body.substr(at), "id=\"", "\"");
}

PageHarness::PageHarness() {
    const std::string src = std::getenv("ORVANE_TEST_SOURCE_DIR");
    const std::string bin = std::getenv("ORVANE_TEST_BINARY_DIR");
    for (const char* d : {"/usr/local/orvane", "/usr/local/orvane/base", "/var/orvane/locale", "/var/spool"})
        fx.mkdir(d);
    fs::copy(src + "/share/templates", fx.path("/usr/local/orvane/base/templates"), fs::copy_options::recursive);
    fs::copy(src + "/share/unprotected", fx.path("/usr/local/orvane/base/unprotected"), fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(bin + "/share/locale"))
        fs::copy(e.path(), fx.path("/var/orvane/locale/" + e.path().filename().string()));
    settings({});
}

// Hooks are global to the process and may hold lambdas that point into the test object, so they
// must not outlive it.
PageHarness::~PageHarness() { base::acctrevive::Hooks::reset(); }

void PageHarness::settings(const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> all = {{"acctrevive", "1"},
                                              {"acctrevive_sub", "1"},
                                              {"invite_sub", "1"},
                                              {"docroot", "/usr/local/orvane/base"}};
    for (const auto& [k, v] : values) all[k] = v;
    std::string text;
    for (const auto& [k, v] : all) text += k + "=" + v + "\n";
    fx.write("/var/orvane/orvane.config", text);
    // A new time each write, and no JSON cache left: a cache written by an
    // earlier request one second after a time this write happens to take
    // would be trusted.
    static std::time_t stamp = std::time(nullptr);
    // The static stamp keeps rising across all harness objects of the process: the first write
    // gets its start time plus 11 seconds, the next one plus 12.
    fx.set_mtime("/var/orvane/orvane.config", ++stamp + 10);
    fs::remove(fx.path(Orvane::ConfigFiles::orvane_config_cache_file));
}

Response PageHarness::post(const std::string& entry, const std::map<std::string, std::string>& form,
                           const std::string& cookie, const std::map<std::string, std::string>& env) {
    std::string body;
    for (const auto& [k, v] : form) {
        if (!body.empty()) body += '&';
        body += Orvane::Encoder::URI::uri_encode_str(k) + "=" + Orvane::Encoder::URI::uri_encode_str(v);
    }
    // The child reads its body from a file rather than a second pipe, so the parent never has to
    // feed input while it collects output.
    const std::string body_file = fx.path("/var/spool/body");
    std::ofstream(body_file, std::ios::trunc) << body;
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Cleared first so that nothing shows through from the test runner's own environment; the
        // loop over `env` runs last and can set any of them again.
        for (const char* v : {"QUERY_STRING", "HTTPS", "HTTP_COOKIE", "LOGIN_THEME", "HTTP_ACCEPT_LANGUAGE"}) unsetenv(v);
        setenv("GATEWAY_INTERFACE", "CGI/1.1", 1);
        setenv("SCRIPT_NAME", ("/" + entry).c_str(), 1);
        setenv("REQUEST_METHOD", "POST", 1);
        setenv("CONTENT_TYPE", "application/x-www-form-urlencoded", 1);
        setenv("CONTENT_LENGTH", std::to_string(body.size()).c_str(), 1);
        setenv("REMOTE_ADDR", "203.0.113.9", 1);
        setenv("SERVER_NAME", "panel.example.test", 1);
        setenv("SERVER_PORT", "443", 1);
        if (!cookie.empty()) setenv("HTTP_COOKIE", cookie.c_str(), 1);
        for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
        FILE* in = std::freopen(body_file.c_str(), "r", stdin);
        (void)in;
        std::ostringstream out;
        base::acctrevive::request(out);
        const std::string text = out.str();
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // _exit skips exit handlers and static destructors and does not flush stdio buffers copied
        // from the parent, which would otherwise run or print twice.
        _exit(0);
    }
    // The parent's copy of the write end has to be closed, or the read loop would never see the
    // end of the output. The child is waited for only after the loop, since it could be blocked on
    // a full pipe.
    close(fds[1]);
    std::string text;
    char buf[8192];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    Response r;
    const auto split = text.find("\r\n\r\n");
    // The two extra characters keep the line ending of the last header; the body starts after the
    // full four-character separator. Without a separator everything counts as headers.
    r.headers = text.substr(0, split == std::string::npos ? text.size() : split + 2);
    r.body = split == std::string::npos ? "" : text.substr(split + 4);
    std::istringstream lines(r.headers);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Set-Cookie: ", 0) != 0) continue;
        const auto eq = line.find('=');
        const auto semi = line.find(';');
        // "Set-Cookie: " is 12 characters long, so "Set-Cookie: name=abc; Path=/" gives the name
        // from position 12 up to the first "=" and the value "abc" up to the first semicolon.
        r.cookies[line.substr(12, eq - 12)] = line.substr(eq + 1, semi - eq - 1);
    }
    return r;
}

std::vector<nlohmann::json> PageHarness::notices() const { return Orvane::Notify::Spool::read_all(); }

std::string PageHarness::arg(const nlohmann::json& notice, const std::string& key) {
    const auto& args = notice["constructor_args"];
    if (!args.is_object() || !args.contains(key)) return {};
    // A value that is not a string is returned as JSON text, so the number 1 compares equal to
    // "1".
    return args[key].is_string() ? args[key].get<std::string>() : args[key].dump();
}

std::string PageHarness::shadow_field(const std::string& user) const {
    std::ifstream in(fx.path("/etc/shadow"));
    std::string line;
    // Returns the text between the first and second colon. The colon added to the name keeps "al"
    // from matching the line of "alice".
    while (std::getline(in, line))
        if (line.rfind(user + ":", 0) == 0) return line.substr(user.size() + 1, line.find(':', user.size() + 1) - user.size() - 1);
    return {};
}

}  // namespace orvane_test

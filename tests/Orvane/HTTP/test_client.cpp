/*
 * Tests the download client against a real HTTP server forked on the loopback address, so no
 * outside network is needed. Each test gets its own server and temporary directory, and the
 * replies are fixed by request path. The tests follow the target file through a plain download, a
 * conditional one, redirects and failures, checking its content, time and mode.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Orvane/HTTP.hpp"
#include "Orvane/HTTP/Client.hpp"

namespace {

// The same instant in two forms: the server sends the text and the test expects the number as the
// file's mtime, so change them together.
constexpr const char* LAST_MODIFIED = "Sun, 06 Nov 1994 08:49:37 GMT";
constexpr time_t LAST_MODIFIED_EPOCH = 784111777;

// A small HTTP server on 127.0.0.1 in a child process: /doc gives "hello"
// (304 to a conditional request), /moved redirects to /doc, /ftp redirects
// to an ftp URL, anything else is 404.
class LocalServer {
public:
    // Port 0 lets the kernel pick a free port, which getsockname then reads back. The socket
    // listens before the fork, so a client may connect at once: the connection waits in the queue
    // until the child accepts it.
    LocalServer() {
        int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(s, 16);
        socklen_t len = sizeof a;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        pid_ = ::fork();
        // The child stays in this loop and never returns into the test code; it ends by the signal
        // from the destructor or by its alarm.
        if (pid_ == 0) {
            ::alarm(120);  // never outlives a test run
            while (true) {
                int c = ::accept(s, nullptr, nullptr);
                if (c < 0) continue;
                serve(c);
                ::close(c);
            }
        }
        ::close(s);
    }
    ~LocalServer() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    static void serve(int c) {
        std::string req;
        char buf[1024];
        // A request may arrive in several reads, so bytes are collected up to the blank line that
        // ends the headers. If the client closes first, no answer is sent.
        while (req.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0) return;
            req.append(buf, static_cast<std::size_t>(n));
        }
        // Skips the four bytes of "GET " and stops at the next space: in "GET /doc HTTP/1.1" that
        // space is at 8, so 8 - 4 = 4 characters give "/doc".
        const std::string path = req.substr(4, req.find(' ', 4) - 4);
        std::string answer;
        // The conditional case has to come before the plain /doc case, which would match the same
        // path.
        if (path == "/doc" && req.find("If-Modified-Since:") != std::string::npos)
            answer = "HTTP/1.1 304 Not Modified\r\nConnection: close\r\n\r\n";
        else if (path == "/doc")
            answer = std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nLast-Modified: ") + LAST_MODIFIED +
                     "\r\nConnection: close\r\n\r\nhello";
        else if (path == "/moved")
            answer = "HTTP/1.1 302 Found\r\nLocation: /doc\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        else if (path == "/ftp")
            answer = "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        else
            answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\nConnection: close\r\n\r\ngone";
        ssize_t ignored = ::write(c, answer.data(), answer.size());
        (void)ignored;
    }
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

// A file that cannot be opened reads as an empty string, so a missing file fails the content
// checks instead of throwing.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvane-http-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
    LocalServer server_;
};

}  // namespace

TEST_F(ClientTest, DownloadAndMirror) {
    const std::string file = dir_ + "/doc";
    EXPECT_EQ(Orvane::HTTP::download_to_file(server_.url("/doc"), file), file);
    EXPECT_EQ(slurp(file), "hello");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, LAST_MODIFIED_EPOCH);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The text differs from the server's, which shows whether the body was fetched again. Writing
    // it also sets the mtime to now, later than Last-Modified.
    std::ofstream(file) << "local copy";
    Orvane::HTTP::download_to_file(server_.url("/doc"), file, true);  // unchanged: kept
    EXPECT_EQ(slurp(file), "local copy");
    Orvane::HTTP::download_to_file(server_.url("/moved"), file);      // always fetched, redirects followed
    EXPECT_EQ(slurp(file), "hello");

    // Without a target the client picks a file and returns its name; removing it is up to the
    // caller.
    const std::string temp = Orvane::HTTP::download_to_file(server_.url("/doc"));
    EXPECT_EQ(slurp(temp), "hello");
    std::filesystem::remove(temp);
}

TEST_F(ClientTest, FailuresThrowAndKeepTheTarget) {
    const std::string file = dir_ + "/doc";
    std::ofstream(file) << "old";
    try {
        Orvane::HTTP::download_to_file(server_.url("/missing"), file);
        FAIL() << "no exception";
    } catch (const Orvane::Exception::Generic& e) {
        EXPECT_NE(std::string(e.what()).find("404 Not Found"), std::string::npos) << e.what();
    }
    EXPECT_EQ(slurp(file), "old");
    // The scheme is checked after a redirect as well: the first URL is plain http, and the ftp
    // address appears just in the Location header.
    EXPECT_THROW(Orvane::HTTP::download_to_file(server_.url("/ftp"), file), Orvane::Exception::Generic);
    EXPECT_THROW(Orvane::HTTP::download_to_file("file:///etc/hostname", file), Orvane::Exception::Generic);
    EXPECT_THROW(Orvane::HTTP::download_to_file("", file), Orvane::Exception::InvalidParameter);
    EXPECT_EQ(slurp(file), "old");
    // The single entry is the target itself.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);  // no temporary file left
}

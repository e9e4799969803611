// A request for the form parser: an installation root with one account
// home, the CGI variables, and bodies served from memory files.
#pragma once

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Orvane/Form.hpp"
#include "Orvane/Paths.hpp"

namespace form_test {

// Returns a descriptor positioned at the start of the content, which the caller closes. The loop
// handles partial writes; an error ends it early and leaves a shorter body.
inline int memory_file(const std::string& content) {
    int fd = ::memfd_create("body", MFD_CLOEXEC);
    std::size_t done = 0;
    while (done < content.size()) {
        ssize_t w = ::write(fd, content.data() + done, content.size() - done);
        if (w <= 0) break;
        done += static_cast<std::size_t>(w);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// Gives an empty string when the file cannot be opened, the same as for an empty file.
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Rewinds first, so it returns the whole content wherever the offset stood, and leaves the offset
// at the end.
inline std::string slurp_fd(int fd) {
    ::lseek(fd, 0, SEEK_SET);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
}

// Every header line brings its own CR LF; multipart() adds the empty line that separates headers
// from data.
struct Part {
    std::string headers;  // without the blank line
    std::string data;
};

inline Part value_part(const std::string& name, const std::string& data) {
    return {"Content-Disposition: form-data; name=\"" + name + "\"\r\n", data};
}

// The filename parameter is what sets this apart from value_part() and makes the part an upload.
inline Part file_part(const std::string& name, const std::string& filename, const std::string& data) {
    return {"Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + filename +
                "\"\r\nContent-Type: application/octet-stream\r\n",
            data};
}

// Used at the start of the boundary lines exactly as written. The leading dashes belong to the
// string and multipart() adds none in front.
inline const std::string BOUND = "--------formtestb0undary";

// Each part becomes boundary, CR LF, headers, CR LF, data, CR LF, and the body closes with the
// boundary followed by "--". The CR LF after the data belongs to the framing, so a parser must not
// count it as part of the value.
inline std::string multipart(const std::vector<Part>& parts, const std::string& bound = BOUND) {
    std::string body;
    for (const auto& p : parts) body += bound + "\r\n" + p.headers + "\r\n" + p.data + "\r\n";
    return body + bound + "--\r\n";
}

// Gives each test a fresh root directory, hooks that answer from the members below, and default
// parser settings afterwards. Tests change conf, as_root or the static limits and then call
// parse().
class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/orvane-form-XXXXXX";
        // mkdtemp writes the generated name into its argument, hence a local array and not a
        // string literal.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        Orvane::Paths::set_root(root_);
        std::filesystem::create_directories(root_ + HOME);
        // Variables inherited from the environment would otherwise be taken for part of the
        // request.
        for (const char* v : {"CONTENT_LENGTH", "QUERY_STRING"}) ::unsetenv(v);
        Orvane::Form::Hooks::Hooks h;
        h.homedir = [] { return std::string(HOME); };
        h.username = [] { return std::string("tester"); };
        // Captures this, so a change to conf or as_root after SetUp counts from the next parse. It
        // also means the hooks must be reset before the fixture goes away.
        h.loadovconf = [this] { return conf; };
        h.running_as_root = [this] { return as_root; };
        Orvane::Form::Hooks::set(h);
    }

    void TearDown() override {
        // The hooks and the limits are shared by the whole process. Tests assign them directly, so
        // a value left over here would change the tests that follow; a new setting changed by a
        // test needs a line here too.
        Orvane::Form::Hooks::reset();
        Orvane::Form::read_buffer_size = 65536;
        Orvane::Form::file_uploads_allowed = true;
        Orvane::Form::max_body_bytes = 16 * 1024 * 1024;
        Orvane::Form::max_part_bytes = 16 * 1024 * 1024;
        Orvane::Form::max_header_bytes = 16 * 1024;
        Orvane::Form::max_fields = 10000;
        Orvane::Form::read_timeout = 360;
        for (const char* v : {"CONTENT_LENGTH", "QUERY_STRING"}) ::unsetenv(v);
        ::alarm(0);
        Orvane::Paths::set_root("/");
        // With an error code the removal reports failure instead of throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // Parses `body` (CONTENT_LENGTH = its size unless given) with `query`.
    Orvane::Form::FormPtr parse(const std::string& body, const std::string& query = {},
                                const std::string& content_length = "-") {
        set_request(body, query, content_length);
        int fd = memory_file(body);
        auto form = Orvane::Form::parseform(fd);
        ::close(fd);
        return form;
    }

    // "-" stands for the real size of the body. An empty string is passed on as an empty variable,
    // so tests can tell that apart from a correct length.
    static void set_request(const std::string& body, const std::string& query, const std::string& content_length) {
        ::setenv("CONTENT_LENGTH", content_length == "-" ? std::to_string(body.size()).c_str() : content_length.c_str(),
                 1);
        if (query.empty())
            ::unsetenv("QUERY_STRING");
        else
            ::setenv("QUERY_STRING", query.c_str(), 1);
    }

    std::string upload_dir() const { return root_ + HOME + "/tmp"; }
    std::vector<std::string> upload_files() const {
        std::vector<std::string> out;
        // If the directory was never created, this overload yields an empty range and not an
        // exception, so "no uploads" works in both cases.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(upload_dir(), ec)) out.push_back(e.path().string());
        return out;
    }
    // Uses lstat, so a link is not followed, and keeps the set-id and sticky bits. A failed call
    // gives all bits set, which matches no expected mode.
    static mode_t mode_of(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : static_cast<mode_t>(-1);
    }
    static std::vector<std::string> keys(const Orvane::Form::ParsedForm& f) { return f.fields.keys(); }

    static constexpr const char* HOME = "/home/tester";
    std::string root_;
    nlohmann::json conf = nlohmann::json::object();
    bool as_root = true;
};

}  // namespace form_test

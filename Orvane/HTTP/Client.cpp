#include "Orvane/HTTP/Client.hpp"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Orvane/Exception.hpp"
#include "Orvane/FileUtils/Fd.hpp"
#include "Orvane/FileUtils/Write.hpp"

namespace Orvane::HTTP {

namespace {

constexpr long NO_ANSWER_STATUS = 599;
constexpr const char* ALLOWED_PROTOCOLS = "http,https";
constexpr std::string_view DOWNLOAD_TEMPLATE = "orvane-download-XXXXXX";

struct Transfer {
    int fd = -1;
    bool write_failed = false;
    std::string reason;
};

size_t write_body(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t len = size * n;
    try {
        FileUtils::Write::write_all(t->fd, std::string_view(data, len));
    } catch (const std::exception&) {
        t->write_failed = true;
        return 0;  // aborts the transfer
    }
    return len;
}

// Keeps the reason phrase of the last status line ("HTTP/1.1 404 Not Found").
size_t read_header(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * n);
    if (line.starts_with("HTTP/")) {
        std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) sp = line.find(' ', sp + 1);
        t->reason = sp == std::string_view::npos ? std::string() : std::string(line.substr(sp + 1));
        while (!t->reason.empty() && (t->reason.back() == '\r' || t->reason.back() == '\n')) t->reason.pop_back();
    }
    return size * n;
}

void init_curl_once() {
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (rc != CURLE_OK) Exception::Error::raw<Exception::Generic>("The HTTP client library cannot start.").rethrow();
}

}  // namespace

Client::Client() {
    init_curl_once();
    curl_ = curl_easy_init();
    if (!curl_) Exception::Error::raw<Exception::Generic>("The HTTP client cannot be made.").rethrow();
}

Client::~Client() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

Client::Response Client::mirror(std::string_view url, const std::string& path, bool conditional) {
    CURL* c = static_cast<CURL*>(curl_);
    curl_easy_reset(c);
    Response r;

    std::string tmp = path + ".download-XXXXXX";
    FileUtils::Fd fd(::mkostemp(tmp.data(), O_CLOEXEC));
    if (!fd) {
        r.status = NO_ANSWER_STATUS;
        r.reason = "cannot create " + tmp + ": " + std::strerror(errno);
        return r;
    }
    Transfer t{fd.get(), false, {}};
    const std::string u(url);
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(c, CURLOPT_URL, u.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, CONNECT_TIMEOUT);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, TRANSFER_TIMEOUT);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FILETIME, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &write_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &read_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    struct stat st {};
    if (conditional && ::stat(path.c_str(), &st) == 0) {
        curl_easy_setopt(c, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
        curl_easy_setopt(c, CURLOPT_TIMEVALUE_LARGE, static_cast<curl_off_t>(st.st_mtime));
    }

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t filetime = -1;
    curl_easy_getinfo(c, CURLINFO_FILETIME_T, &filetime);

    if (rc != CURLE_OK || t.write_failed) {
        r.status = status ? status : NO_ANSWER_STATUS;
        r.reason = t.write_failed ? "cannot write " + tmp : (errbuf[0] ? errbuf : curl_easy_strerror(rc));
        ::unlink(tmp.c_str());
        return r;
    }
    r.status = status;
    r.reason = t.reason;
    // A time condition that was not met gives 304 (or, from curl's own
    // check, no body at all): the file stays as it is.
    long unmet = 0;
    curl_easy_getinfo(c, CURLINFO_CONDITION_UNMET, &unmet);
    if (status == 304 || unmet) {
        r.success = true;
        if (r.status != 304) r.status = 304;
        ::unlink(tmp.c_str());
        return r;
    }
    if (status < 200 || status > 299) {
        ::unlink(tmp.c_str());
        return r;
    }
    if (::fsync(fd.get()) != 0 || fd.close() != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        r.reason = "cannot put " + path + " in place: " + std::strerror(errno);
        ::unlink(tmp.c_str());
        return r;
    }
    if (filetime >= 0) {
        const struct timespec times[2] = {{static_cast<time_t>(filetime), 0}, {static_cast<time_t>(filetime), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    r.success = true;
    return r;
}

Client& httpclient() {
    static Client client;
    return client;
}

std::string download_to_file(std::string_view url, std::optional<std::string> path, bool mirror) {
    if (url.empty())
        Exception::Error::raw<Exception::InvalidParameter>("A download needs a URL.").rethrow();
    if (!path) {
        mirror = false;  // a new, empty file is no copy to keep up to date
        std::string tmpl = (std::filesystem::temp_directory_path() / DOWNLOAD_TEMPLATE).string();
        FileUtils::Fd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
        if (!fd) throw Exception::IO::FileCreateError({{"path", tmpl}, {"error", errno}});
        path = std::move(tmpl);
    }
    const Client::Response r = httpclient().mirror(url, *path, mirror);
    if (!r.success)
        Exception::Error::raw<Exception::Generic>("The download of “" + std::string(url) + "” to “" + *path +
                                                  "” failed: " + std::to_string(r.status) + " " + r.reason)
            .rethrow();
    return *path;
}

}  // namespace Orvane::HTTP

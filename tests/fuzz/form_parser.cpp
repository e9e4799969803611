// Fuzz target: the CGI form parser over a query string and a URL-encoded or
// multipart body, with uploads on, small reads and forged content lengths.
//
// Input: byte 0 picks the read size and whether the process acts as root
// (upload tracking and quota), byte 1 how CONTENT_LENGTH is set, then the
// query string up to the first NUL, then the body.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Orvane/Form.hpp"
#include "Orvane/Logger.hpp"
#include "Orvane/Paths.hpp"

namespace {

constexpr std::size_t READ_SIZES[] = {64, 97, 256, 1024, 65536};

struct Setup {
    std::string root;
    std::string home = "/home/fuzz";
    int body_fd = -1;
    bool as_root = true;
    Setup() {
        char tmpl[] = "/tmp/orvane-fuzz-form-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        root = tmpl;
        Orvane::Paths::set_root(root);
        std::filesystem::create_directories(root + home);
        std::filesystem::create_directories(root + "/var/orvane/logs");
        Orvane::Logger::DISABLE_OUTPUT = true;
        Orvane::Form::Hooks::Hooks h;
        h.homedir = [this] { return home; };
        h.username = [] { return std::string("fuzz"); };
        h.running_as_root = [this] { return as_root; };
        Orvane::Form::Hooks::set(h);
        Orvane::Form::max_body_bytes = 1 << 20;
        Orvane::Form::max_part_bytes = 1 << 16;
        Orvane::Form::max_header_bytes = 1 << 10;
        body_fd = ::memfd_create("body", MFD_CLOEXEC);
    }
    ~Setup() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Setup setup;
    if (size < 2) return 0;
    Orvane::Form::read_buffer_size = READ_SIZES[data[0] % std::size(READ_SIZES)];
    setup.as_root = (data[0] & 0x80) == 0;
    const std::uint8_t length_mode = data[1];
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::size_t nul = rest.find('\0');
    const std::string query = nul == std::string::npos ? std::string() : rest.substr(0, nul);
    const std::string body = nul == std::string::npos ? rest : rest.substr(nul + 1);

    if (query.empty())
        ::unsetenv("QUERY_STRING");
    else
        ::setenv("QUERY_STRING", query.c_str(), 1);
    std::string length = std::to_string(body.size());
    if (length_mode % 4 == 1) length = "999999999999999999999";
    if (length_mode % 4 == 2) length = std::to_string(body.size() / 2);
    ::setenv("CONTENT_LENGTH", length.c_str(), 1);

    ::ftruncate(setup.body_fd, 0);
    ::pwrite(setup.body_fd, body.data(), body.size(), 0);
    ::lseek(setup.body_fd, 0, SEEK_SET);

    auto form = Orvane::Form::parseform(setup.body_fd, (length_mode & 4) != 0);
    for (const auto& u : Orvane::Form::get_uploaded_files_ar(*form)) ::unlink(u.path.c_str());
    (void)Orvane::Form::html_encode_form(*form);
    ::alarm(0);
    if (!setup.as_root) {
        std::error_code ec;
        std::filesystem::remove_all(setup.root + setup.home + "/" + std::string(Orvane::Form::TRACKING_DIR), ec);
    }
    return 0;
}

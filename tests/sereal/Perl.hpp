// Runs a Perl script (Perl's Sereal is the reference implementation the codec
// is checked against) on an input file and returns what it wrote to its
// output file: perl -e SCRIPT INPUT OUTPUT.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace sereal_test {

inline std::string run_perl(const std::string& script, const std::string& input) {
    std::string dir = (std::filesystem::temp_directory_path() / "sereal-perl-XXXXXX").string();
    if (!::mkdtemp(dir.data())) throw std::runtime_error("mkdtemp failed");
    const std::string in = dir + "/in", out = dir + "/out";
    std::ofstream(in, std::ios::binary) << input;
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const char* argv[] = {"perl", "-e", script.c_str(), in.c_str(), out.c_str(), nullptr};
        ::execvp("perl", const_cast<char* const*>(argv));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::ifstream f(out, std::ios::binary);
    std::string result{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    std::filesystem::remove_all(dir);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("perl failed");
    return result;
}

inline std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

inline std::string unhex(std::string_view text) {
    std::string s;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        s += static_cast<char>(nibble(text[i]) << 4 | nibble(text[i + 1]));
    return s;
}

}  // namespace sereal_test

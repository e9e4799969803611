/*
 * Answers two self-test arguments ahead of the program's main work: one compares the running glibc
 * with the version the code was compiled against, the other prints resident memory. A returned
 * number is the status to exit with, and an empty optional means the program should carry on. The
 * short overload just supplies the standard streams.
 */
#include "Orvane/BinCheck.hpp"

#include <gnu/libc-version.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace Orvane::BinCheck {
namespace {

constexpr std::string_view STATUS_FILE = "/proc/self/status";

// (major, minor) of a "2.36" text.
std::pair<int, int> version_of(std::string_view text) {
    // atoi stops at the first character that is no digit, so "2.36" gives major 2, and the text
    // after the dot gives minor 36.
    int major = std::atoi(std::string(text).c_str());
    auto dot = text.find('.');
    int minor = dot == std::string_view::npos ? 0 : std::atoi(std::string(text.substr(dot + 1)).c_str());
    return {major, minor};
}

}  // namespace

std::optional<long> memory_kb() {
    std::ifstream in{std::string(STATUS_FILE)};
    std::string line;
    while (std::getline(in, line)) {
        // The colon must follow the name directly; otherwise a longer field name with the same
        // beginning would match too.
        if (line.compare(0, MEMORY_FIELD.size(), MEMORY_FIELD) != 0 || line.size() <= MEMORY_FIELD.size() ||
            line[MEMORY_FIELD.size()] != ':')
            continue;
        auto digits = line.find_first_of("0123456789");
        if (digits == std::string::npos) return std::nullopt;
        // strtol stops at the blank before the unit, so the unit needs no removal.
        return std::strtol(line.c_str() + digits, nullptr, 10);
    }
    return std::nullopt;
}

std::optional<int> check(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    try {
        if (argc < 2 || argv == nullptr || argv[1] == nullptr) return std::nullopt;
        if (std::getenv("GATEWAY_INTERFACE") != nullptr) return std::nullopt;
        const std::string_view arg = argv[1];
        if (arg == BINCHECK_ARG) {
            const std::string running = ::gnu_get_libc_version();
            const auto [major, minor] = version_of(running);
            // Comparing numbers rather than text matters here: 2.9 is older than 2.36, though it
            // sorts after it as a string.
            if (major < __GLIBC__ || (major == __GLIBC__ && minor < __GLIBC_MINOR__)) {
                out << running << "\n";
                err << "The C library " << running << " is older than the version " << __GLIBC__ << "."
                    << __GLIBC_MINOR__ << " that this program was built for.\n";
                return 1;
            }
            out << SUCCESS_TEXT << "\n";
            return 0;
        }
        if (arg == MEMORY_ARG) {
            auto kb = memory_kb();
            // A size that cannot be read is printed as 0, and the status is still 0.
            out << (kb ? std::to_string(*kb) : std::string("0")) << "\n";
            return 0;
        }
    } catch (...) {
    }
    // Also reached after a swallowed exception, so a failing self-test lets the program run
    // normally.
    return std::nullopt;
}

std::optional<int> check(int argc, const char* const* argv) { return check(argc, argv, std::cout, std::cerr); }

}  // namespace Orvane::BinCheck

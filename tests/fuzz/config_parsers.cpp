// Fuzz target: the settings-file and account-data parsers. A text with CRLF
// line ends must parse like the same text with LF ends, and account data
// must keep its invariants: the main domain is never among the other
// domains, a live domain is never among the removed ones, and the keys the
// loader computes never come from the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "Orvane/Config/LoadConfig.hpp"
#include "Orvane/Config/LoadOvUserFile.hpp"

namespace {

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    namespace LC = Orvane::Config::LoadConfig;

    if (text.find('\r') == std::string::npos) {
        LC::ParseOptions o;
        o.allow_undef_values = (size & 1) != 0;
        o.use_hash_of_arr_refs = (size & 2) != 0;
        const auto lf = LC::parse_from_text(text, o);
        const auto crlf = LC::parse_from_text(with_crlf(text), o);
        if (lf.ok != crlf.ok || lf.data != crlf.data) std::abort();
    }

    const auto o = Orvane::Config::LoadOvUserFile::parse_ovuser_file_buffer(text);
    const auto& d = o.data();
    for (const char* k : {"USER", "DBOWNER", "MTIME", "__CACHE_DATA_VERSION"})
        if (d.contains(k)) std::abort();
    std::set<std::string> live;
    for (const auto& v : d["DOMAINS"]) {
        if (v == d["DOMAIN"]) std::abort();
        live.insert(v.get<std::string>());
    }
    for (const auto& v : d["DEADDOMAINS"])
        if (live.count(v.get<std::string>()) || v == d["DOMAIN"]) std::abort();
    (void)o.child_workloads();
    return 0;
}

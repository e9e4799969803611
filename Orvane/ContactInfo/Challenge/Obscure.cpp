#include "Orvane/ContactInfo/Challenge/Obscure.hpp"

#include <vector>

#include "Orvane/Exception.hpp"

namespace Orvane::ContactInfo::Challenge::Obscure::Email {

namespace {

// Byte offsets of the code points of UTF-8 text (a stray byte counts as one).
std::vector<std::size_t> code_point_starts(std::string_view s) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
    return starts;
}

std::string shorten(std::string_view piece) {
    const std::vector<std::size_t> cps = code_point_starts(piece);
    const std::size_t n = cps.size();
    if (n == 0) return {};
    const std::size_t first_end = n > 1 ? cps[1] : piece.size();
    std::string out(piece.substr(0, first_end));
    out += DASH;
    if (n >= 5) out += piece.substr(cps[n - 1]);
    return out;
}

}  // namespace

std::string obscure(std::string_view address) {
    const std::size_t at = address.find('@');
    if (address.empty() || at == std::string_view::npos)
        throw Exception::Generic("The contact address cannot be obscured because it has no “@”.");
    std::vector<std::string_view> pieces{address.substr(0, at)};
    std::string_view domain = address.substr(at + 1);
    while (true) {
        const std::size_t dot = domain.find('.');
        pieces.push_back(domain.substr(0, dot));
        if (dot == std::string_view::npos) break;
        domain = domain.substr(dot + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == 1) out += '@';
        else if (i > 1) out += '.';
        out += i + 1 == pieces.size() ? std::string(pieces[i]) : shorten(pieces[i]);
    }
    return out;
}

}  // namespace Orvane::ContactInfo::Challenge::Obscure::Email

#include "Orvane/Encoder/Exim.hpp"

#include "Orvane/Exception.hpp"

namespace Orvane::Encoder::Exim {

std::string encode_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
            case '\\': out += "\\\\\\\\"; break;
            case '$': out += "\\\\$"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    throw Exception::InvalidParameter(
                        "The text holds the control character [_1], which an Exim string cannot carry.",
                        {static_cast<int>(c)});
                out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace Orvane::Encoder::Exim

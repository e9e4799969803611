#include "Orvane/StringFunc/UnquoteMeta.hpp"

namespace Orvane::StringFunc::UnquoteMeta {

std::string unquotemeta(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

}  // namespace Orvane::StringFunc::UnquoteMeta

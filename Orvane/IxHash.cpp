/*
 * Keeps texts in two parallel vectors, keys_ and values_, with index_ mapping each key to its
 * position in both, so lookups go through the hash while iteration follows the vectors. store()
 * and erase() have to keep all three in step. fetch() runs a value through the encoder named by
 * the process-wide Modify, with an optional report on standard error, while raw() and get() give
 * the stored text. Key iteration uses a single mutable position held in the map.
 */
#include "Orvane/IxHash.hpp"

#include <unistd.h>

#include "Orvane/Debug.hpp"
#include "Orvane/Encoder/Tiny.hpp"
#include "Orvane/Encoder/URI.hpp"
#include "Orvane/ErrnoGuard.hpp"

namespace Orvane {

namespace {

std::string uri_encode(std::string_view v) { return Encoder::URI::uri_encode_str(v); }
std::string uri_decode(std::string_view v) { return Encoder::URI::uri_decode_str(v); }
std::string html_encode(std::string_view v) { return Encoder::Tiny::safe_html_encode_str(v); }
std::string angle_bracket_encode(std::string_view v) { return Encoder::Tiny::angle_bracket_encode(v); }
std::string xml_encode(std::string_view v) { return Encoder::Tiny::safe_xml_encode_str(v); }
std::string not_available(std::string_view v) { IxHash::na_modifier(v); }

struct ModifierEntry {
    std::string_view mode;
    IxHash::Modifier fn;
};

// Names not listed here, the plain mode among them, give nullptr from modifier(), so fetch() tests
// for PLAIN before it looks up the mode.
constexpr ModifierEntry MODIFIERS[] = {
    {"uri_encode", &uri_encode},
    {"uri_decode", &uri_decode},
    {"html_encode", &html_encode},
    {"safe_html_encode", &html_encode},
    {"angle_bracket_encode", &angle_bracket_encode},
    {"safe_xml_encode", &xml_encode},
    {"html_decode", &not_available},
    {"safe_html_decode", &not_available},
};

// Text for standard error with control characters shown as \xNN.
std::string printable(std::string_view text) {
    // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable; a newline (0x0a) becomes
    // \x0a, from hex[0] and hex[10].
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::size_t utf8_characters(std::string_view text) {
    // Counts the bytes that are not continuation bytes (10xxxxxx): “é”, stored as C3 A9, counts as
    // 1.
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

void write_stderr(const std::string& line) {
    ErrnoGuard keep;
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t w = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        // A short write continues from done; an error or a zero result silently drops the rest of
        // the line.
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
}

// The report of one encoded read: never the value itself, which may be a
// password; only the key, the mode and the value's size.
void debug_report(std::string_view key, std::string_view value) {
    const std::string k = printable(key);
    write_stderr("IxHash: reading “" + k + "” through the mode “" + printable(IxHash::Modify) + "”\n");
    write_stderr("IxHash: the value has " + std::to_string(value.size()) + " bytes\n");
    if (value.size() <= IxHash::MAX_MANGLE_LEN) return;
    const std::string message = "The value is longer than the mangle limit (" +
                                std::to_string(utf8_characters(value)) + " characters).";
    write_stderr("IxHash: “" + k + "”: " + std::to_string(value.size()) + " bytes: " + message + "\n");
    write_stderr("IxHash: MAX_MANGLE_LEN " + std::to_string(IxHash::MAX_MANGLE_LEN) + ", mode “" +
                 printable(IxHash::Modify) + "”\n");
    write_stderr(Exception::current_stack_trace(1));
}

}  // namespace

IxHash::Modifier IxHash::modifier(std::string_view mode) {
    for (const auto& m : MODIFIERS)
        if (m.mode == mode) return m.fn;
    return nullptr;
}

std::string IxHash::na_modifier(std::string_view) {
    Exception::Error::raw<Exception::Unsupported>("The read mode “" + Modify + "” is not available.\n" +
                                                  Exception::current_stack_trace(1))
        .rethrow();
}

IxHash::IxHash(std::initializer_list<std::pair<std::string, std::string>> pairs) { push(pairs); }

std::optional<std::size_t> IxHash::position(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string> IxHash::fetch(std::string_view key) const {
    auto pos = position(key);
    if (!pos) return std::nullopt;
    const std::string& value = values_[*pos];
    if (Modify == PLAIN) return value;
    if (Modifier fn = modifier(Modify)) {
        if (debug_reads) debug_report(key, value);
        return fn(value);
    }
    Debug::log_warn("Orvane::IxHash: unknown read mode “" + printable(Modify) + "”; the value is read as stored.");
    return value;
}

// The pointer leads into values_, so a later store() of a new key, an erase() or a clear() can
// leave it dangling.
const std::string* IxHash::raw(std::string_view key) const {
    auto pos = position(key);
    return pos ? &values_[*pos] : nullptr;
}

std::string IxHash::get(std::string_view key, std::string_view fallback) const {
    const std::string* v = raw(key);
    return v ? *v : std::string(fallback);
}

void IxHash::store(std::string key, std::optional<std::string> value) {
    std::string v = value ? std::move(*value) : std::string();
    if (auto pos = position(key)) {
        values_[*pos] = std::move(v);
        return;
    }
    // The index copies the key, so it must be filled before the key is moved into keys_; the size
    // before the append is the new key's position.
    index_.emplace(key, keys_.size());
    keys_.push_back(std::move(key));
    values_.push_back(std::move(v));
}

std::optional<std::string> IxHash::erase(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    const std::size_t p = it->second;
    index_.erase(it);
    // Each key after the removed one moves down a place: with a, b, c and b erased, c goes from 2
    // to 1. keys_ must still have its old layout here, as the loop finds the index entries through
    // it.
    for (std::size_t i = p + 1; i < keys_.size(); ++i) --index_.find(keys_[i])->second;
    std::string value = std::move(values_[p]);
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(p));
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(p));
    return value;
}

bool IxHash::exists(std::string_view key) const { return index_.find(key) != index_.end(); }

void IxHash::clear() {
    index_.clear();
    keys_.clear();
    values_.clear();
    iter_ = 0;
}

// A key repeated in the pairs keeps its first place and takes the last value: (a,1), (b,2), (a,3)
// on an empty map leaves a=3, b=2 and returns 2.
std::size_t IxHash::push(std::initializer_list<std::pair<std::string, std::string>> pairs) {
    for (const auto& [k, v] : pairs) store(k, v);
    return keys_.size();
}

std::optional<std::string> IxHash::firstkey() const {
    iter_ = 0;
    return nextkey();
}

// Two walks over the same map disturb each other, since they advance the same position even
// through const access.
std::optional<std::string> IxHash::nextkey() const {
    if (iter_ >= keys_.size()) return std::nullopt;
    return keys_[iter_++];
}

}  // namespace Orvane

#include "Orvane/YAML.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/exceptions.h>
#include <yaml-cpp/parser.h>

#include <cerrno>
#include <map>
#include <sstream>
#include <vector>

#include "Orvane/ErrnoGuard.hpp"
#include "Orvane/FileUtils/Write.hpp"
#include "Orvane/LoadFile/ReadFast.hpp"
#include "Orvane/Value.hpp"

namespace Orvane::YAML {

namespace {

[[noreturn]] void parse_error(const std::string& what, const ::YAML::Mark& mark) {
    std::string error = what;
    if (mark.line >= 0) error += " at line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
    throw Exception::YAMLParseError("The system failed to parse the YAML data: [_1]", {error},
                                    {{"error", error}});
}

// Builds the first document of a YAML text as json, from the parser's events.
class Builder : public ::YAML::EventHandler {
public:
    explicit Builder(std::string_view source) : source_(source) {}

    json take() { return std::move(root_); }

    void OnDocumentStart(const ::YAML::Mark&) override {}
    void OnDocumentEnd() override {}

    void OnNull(const ::YAML::Mark& mark, ::YAML::anchor_t anchor) override {
        // The parser reports a plain "null" as null too; the panel's reader
        // (implicit typing off) keeps it as text.
        if (const auto word = mark.pos >= 0 ? null_word_at(static_cast<std::size_t>(mark.pos)) : std::nullopt) {
            add(json(*word), anchor, mark);
        } else {
            add(json(nullptr), anchor, mark);
        }
    }

    void OnAlias(const ::YAML::Mark& mark, ::YAML::anchor_t anchor) override {
        const auto it = anchors_.find(anchor);
        if (it == anchors_.end()) parse_error("unknown alias", mark);
        count(mark, it->second.size);
        place(json(it->second.value), mark);
    }

    void OnScalar(const ::YAML::Mark& mark, const std::string&, ::YAML::anchor_t anchor,
                  const std::string& value) override {
        add(json(value), anchor, mark);
    }

    void OnSequenceStart(const ::YAML::Mark& mark, const std::string&, ::YAML::anchor_t anchor,
                         ::YAML::EmitterStyle::value) override {
        open(json::array(), anchor, mark);
    }
    void OnSequenceEnd() override { close(); }

    void OnMapStart(const ::YAML::Mark& mark, const std::string&, ::YAML::anchor_t anchor,
                    ::YAML::EmitterStyle::value) override {
        open(json::object(), anchor, mark);
    }
    void OnMapEnd() override { close(); }

private:
    struct Open {
        json value;
        ::YAML::anchor_t anchor;
        std::size_t first_node;  // node count when it was opened
        std::optional<std::string> key;  // mappings: the key waiting for its value
    };
    struct Anchored {
        json value;
        std::size_t size;
    };

    std::optional<std::string> null_word_at(std::size_t pos) const {
        if (pos >= source_.size()) return std::nullopt;
        for (std::string_view w : {"null", "Null", "NULL"}) {
            if (source_.substr(pos, w.size()) != w) continue;
            const std::size_t end = pos + w.size();
            if (end == source_.size()) return std::string(w);
            const char c = source_[end];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ']' || c == '}' || c == '#')
                return std::string(w);
        }
        return std::nullopt;
    }

    void count(const ::YAML::Mark& mark, std::size_t n) {
        nodes_ += n;
        if (nodes_ > MAX_NODES) parse_error("the document expands to too many values", mark);
    }

    void add(json v, ::YAML::anchor_t anchor, const ::YAML::Mark& mark) {
        count(mark, 1);
        if (anchor) anchors_[anchor] = Anchored{v, 1};
        place(std::move(v), mark);
    }

    void open(json container, ::YAML::anchor_t anchor, const ::YAML::Mark& mark) {
        if (static_cast<int>(stack_.size()) >= MAX_DEPTH) parse_error("nesting deeper than 512 levels", mark);
        count(mark, 1);
        stack_.push_back(Open{std::move(container), anchor, nodes_, std::nullopt});
        marks_.push_back(mark);
    }

    void close() {
        Open done = std::move(stack_.back());
        stack_.pop_back();
        const ::YAML::Mark mark = marks_.back();
        marks_.pop_back();
        if (done.key) done.value[*done.key] = nullptr;  // a key without a value
        if (done.anchor) anchors_[done.anchor] = Anchored{done.value, nodes_ - done.first_node + 1};
        place(std::move(done.value), mark);
    }

    void place(json v, const ::YAML::Mark&) {
        if (stack_.empty()) {
            if (!have_root_) {
                root_ = std::move(v);
                have_root_ = true;
            }
            return;
        }
        Open& top = stack_.back();
        if (top.value.is_array()) {
            top.value.push_back(std::move(v));
        } else if (!top.key) {
            top.key = v.is_string() ? v.get<std::string>() : Value::to_text(v);
        } else {
            top.value[*top.key] = std::move(v);
            top.key.reset();
        }
    }

    std::string_view source_;
    json root_;
    bool have_root_ = false;
    std::vector<Open> stack_;
    std::vector<::YAML::Mark> marks_;
    std::map<::YAML::anchor_t, Anchored> anchors_;
    std::size_t nodes_ = 0;
};

// ---------------------------------------------------------------- writing

bool is_plain_safe(const std::string& s) {
    if (s.empty()) return false;
    static const std::string_view words[] = {"~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False",
                                             "FALSE", "yes", "Yes", "YES", "no", "No", "NO", "on", "On", "ON",
                                             "off", "Off", "OFF", "y", "Y", "n", "N"};
    for (auto w : words)
        if (s == w) return false;
    const unsigned char first = static_cast<unsigned char>(s.front());
    if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(static_cast<char>(first)) != std::string_view::npos) {
        // "-5" and "?x" are fine; "- x", "-" and "---" are not.
        if (!((first == '-' || first == '?' || first == ':') && s.size() > 1 && s[1] != ' ' && s != "---"))
            return false;
    }
    if (s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
    if (s == "..." || s.rfind("--- ", 0) == 0 || s.rfind("... ", 0) == 0) return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7f) return false;
        if (c == ':' && i + 1 < s.size() && s[i + 1] == ' ') return false;
        if (c == '#' && i > 0 && s[i - 1] == ' ') return false;
        if (c == ',' || c == '[' || c == ']' || c == '{' || c == '}') return false;
    }
    return true;
}

bool needs_double_quotes(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

void write_text(std::string& out, const std::string& s) {
    if (is_plain_safe(s)) {
        out += s;
        return;
    }
    if (!needs_double_quotes(s)) {
        out += '\'';
        for (char c : s) {
            if (c == '\'') out += '\'';
            out += c;
        }
        out += '\'';
        return;
    }
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case 0: out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\x";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
}

std::string number_text(const json& v) {
    if (v.is_number_float()) return Value::number_text(v.get<double>());
    return Value::to_text(v);
}

void write_scalar(std::string& out, const json& v) {
    switch (v.type()) {
        case json::value_t::null:
        case json::value_t::discarded: out += '~'; return;
        case json::value_t::boolean: out += v.get<bool>() ? '1' : '0'; return;
        case json::value_t::string: write_text(out, v.get_ref<const std::string&>()); return;
        case json::value_t::binary: {
            const auto& b = v.get_binary();
            write_text(out, std::string(b.begin(), b.end()));
            return;
        }
        default: {
            const std::string t = number_text(v);
            write_text(out, t);
            return;
        }
    }
}

bool is_collection(const json& v) { return (v.is_array() || v.is_object()) && !v.empty(); }

void write_node(std::string& out, const json& v, int indent);

// Writes a value after "key:" or "-": inline for scalars and empty
// collections, on the following lines for the rest.
void write_after_marker(std::string& out, const json& v, int indent) {
    if (!is_collection(v)) {
        out += ' ';
        if (v.is_array()) out += "[]";
        else if (v.is_object()) out += "{}";
        else write_scalar(out, v);
        out += '\n';
        return;
    }
    out += '\n';
    write_node(out, v, indent);
}

void write_node(std::string& out, const json& v, int indent) {
    const std::string pad(static_cast<std::size_t>(indent), ' ');
    if (v.is_array()) {
        for (const auto& e : v) {
            out += pad;
            out += '-';
            write_after_marker(out, e, indent + 2);
        }
    } else {
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += pad;
            write_text(out, it.key());
            out += ':';
            write_after_marker(out, it.value(), indent + 2);
        }
    }
}

std::string read_all(int fd, std::size_t limit) {
    std::string buf;
    if (limit == 0) {
        LoadFile::ReadFast::read_all_fast(fd, buf);
        return buf;
    }
    while (buf.size() < limit) {
        if (LoadFile::ReadFast::read_fast(fd, buf, limit - buf.size(), buf.size()) == 0) break;
    }
    return buf;
}

}  // namespace

json Load(std::string_view text) {
    Builder builder(text);
    std::istringstream in{std::string(text)};
    try {
        ::YAML::Parser parser(in);
        parser.HandleNextDocument(builder);
    } catch (const ::YAML::Exception& e) {
        parse_error(e.msg, e.mark);
    }
    return builder.take();
}

json LoadFile(const std::string& path) {
    std::string text;
    {
        ErrnoGuard keep;
        if (path.empty() || path.find('\0') != std::string::npos)
            throw Exception::Empty({{"name", path}});
        FileUtils::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) {
            if (errno == ENOENT) throw Exception::Empty({{"name", path}});
            throw Exception::IO::FileOpenError({{"path", path}, {"error", errno}, {"mode", "<"}});
        }
        try {
            text = read_all(fd.get(), 0);
        } catch (const Exception::IO::FileReadError& e) {
            throw Exception::IO::FileReadError({{"path", path}, {"error", e.get("error")}});
        }
    }
    if (text.empty()) throw Exception::Empty({{"name", path}});
    return Load(text);
}

json LoadFile(int fd, std::size_t limit) { return Load(read_all(fd, limit)); }
json SafeLoadFile(const std::string& path) { return LoadFile(path); }
json SafeLoadFile(int fd) { return LoadFile(fd, MAX_LOAD_LENGTH); }

std::string Dump(const json& data) {
    std::string out = "---";
    write_after_marker(out, data, 0);
    return out;
}

std::string SafeDump(const json& data) { return Dump(data); }

bool DumpFile(int fd, const json& data) noexcept {
    try {
        FileUtils::Write::write_all(fd, Dump(data));
        return true;
    } catch (const Exception::Error& e) {
        errno = e.get("error").is_number_integer() ? e.get("error").get<int>() : EIO;
    } catch (...) {
        errno = ENOMEM;
    }
    return false;
}

bool DumpFile(const std::string& path, const json& data) noexcept {
    try {
        FileUtils::Write::overwrite_keeping_attributes(path, Dump(data));
        return true;
    } catch (const Exception::Error& e) {
        errno = e.get("error").is_number_integer() ? e.get("error").get<int>() : EIO;
    } catch (...) {
        errno = ENOMEM;
    }
    return false;
}

}  // namespace Orvane::YAML

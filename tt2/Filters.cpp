// The built-in filters.

#include "tt2/detail/Builtins.hpp"
#include "tt2/detail/Text.hpp"

namespace tt2::detail {
namespace {

// Turns text into filtered text for the built-in filters and registers them by name in a table.
// Filters without arguments are stored ready to run. Those with arguments are factories: the
// factory reads its argument list once, works out padding, lengths or a pattern, and returns a
// closure that holds them by value, so the closure never refers back to the list. Text lengths in
// truncation count characters, converted to byte offsets before cutting.
const Value kUndef;
// A missing argument yields a reference to the shared undefined value, so callers test defined()
// without checking the list's size first.
const Value& arg(const List& args, std::size_t i) { return i < args.size() ? args[i] : kUndef; }

// Splits on "\n", dropping trailing empty fields.
std::vector<std::string> lines_of(const std::string& text) {
    // "a\n\nb\n\n" gives "a", "" and "b": inner empty lines stay. Empty text gives no lines at
    // all.
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
}

std::string html_para(const std::string& text) {
    static const Regex sep("(?:\\r?\\n){2,}");
    List parts = regex_split(text, &sep, 0);
    std::string out = "<p>\n";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += "\n</p>\n\n<p>\n";
        out += parts[i].text();
    }
    return out + "</p>\n";
}

std::string html_para_break(const std::string& text) {
    // A repeated group captures its last repetition, so $1 is one line ending and a run of any
    // length becomes two breaks: "a\n\n\nb" turns into "a\n<br />\n<br />\nb".
    static const Regex sep("(\\r?\\n){2,}");
    return regex_replace(text, sep, "$1<br />$1<br />$1", true, true);
}

std::string html_line_break(const std::string& text) {
    static const Regex nl("(\\r?\\n)");
    return regex_replace(text, nl, "<br />$1", true, true);
}

Filter indent(const List& args) {
    std::string pad = "    ";
    if (arg(args, 0).defined()) {
        pad = arg(args, 0).text();
        // An argument of digits alone is a count of spaces, capped at 4096; anything else, such as
        // "> ", is itself the padding.
        bool digits = !pad.empty() && pad.find_first_not_of("0123456789") == std::string::npos;
        if (digits) {
            std::int64_t n = std::min<std::int64_t>(arg(args, 0).to_int(), 4096);
            pad = std::string(static_cast<std::size_t>(n), ' ');
        }
    }
    return [pad](const std::string& text) {
        std::string out = pad;
        for (std::size_t i = 0; i < text.size(); ++i) {
            out += text[i];
            // No padding follows a final newline: with a width of 2, "a\nb\n" becomes "  a\n
            // b\n". Empty text still yields the padding alone.
            if (text[i] == '\n' && i + 1 < text.size()) out += pad;
        }
        return out;
    };
}

Filter format(const List& args) {
    std::string fmt = arg(args, 0).defined() ? arg(args, 0).text() : "%s";
    return [fmt](const std::string& text) {
        std::string out;
        bool first = true;
        // Newlines are put back only between lines, so trailing ones are lost and empty text stays
        // empty.
        for (const auto& line : lines_of(text)) {
            if (!first) out += '\n';
            first = false;
            out += format_one(fmt, line);
        }
        return out;
    };
}

Filter truncate(const List& args) {
    std::int64_t len = arg(args, 0).defined() ? arg(args, 0).to_int() : 32;
    std::string addon = arg(args, 1).defined() ? arg(args, 1).text() : "...";
    auto lchar = static_cast<std::int64_t>(char_length(addon));
    if (len < lchar) {
        // the first `len` characters of the addition (a negative length leaves
        // that many off its end), as substr does
        std::int64_t keep = len >= 0 ? len : std::max<std::int64_t>(lchar + len, 0);
        addon = addon.substr(0, byte_offset(addon, static_cast<std::size_t>(keep)));
        // Setting this to len makes the kept part of the text zero characters, leaving just the
        // shortened addition: length 2 with "..." gives "..". This holds for negative lengths too.
        lchar = len;
    }
    return [len, addon, lchar](const std::string& text) {
        if (static_cast<std::int64_t>(char_length(text)) <= len) return text;
        // The addition counts towards the limit: length 10 with "..." keeps 7 characters of a
        // longer text.
        std::int64_t keep = std::max<std::int64_t>(len - lchar, 0);
        return text.substr(0, byte_offset(text, static_cast<std::size_t>(keep))) + addon;
    };
}

Filter repeat(const List& args) {
    std::int64_t n = 1;
    if (arg(args, 0).defined() && !arg(args, 0).text().empty()) n = arg(args, 0).to_int();
    return [n](const std::string& text) {
        if (n <= 0 || text.empty()) return std::string();
        // Dividing the cap avoids overflow in n * size; the return above for empty text also rules
        // out division by zero.
        if (static_cast<std::uint64_t>(n) > kMaxBuilt / text.size())
            throw Exception("undef", "repeat count too large");
        std::string out;
        for (std::int64_t i = 0; i < n; ++i) out += text;
        return out;
    };
}

Filter replace(const List& args) {
    // The pattern is built once, when the filter is made, and shared by every later call of the
    // closure.
    auto re = regex(arg(args, 0).text());
    std::string with = arg(args, 1).text();
    return [re, with](const std::string& text) { return regex_replace(text, *re, with, true, false); };
}

Filter remove(const List& args) {
    auto re = regex(arg(args, 0).text());
    return [re](const std::string& text) { return regex_replace(text, *re, "", true, false); };
}

}  // namespace

void add_filters(FilterTable& t) {
    auto plain = [&t](const char* name, std::string (*fn)(std::string_view)) {
        // Captures only the function pointer, since the stored filter outlives this call's lambda.
        t[name] = Filter([fn](const std::string& s) { return fn(s); });
    };
    plain("html", html_escape);
    plain("xml", xml_escape);
    plain("html_entity", html_entity_escape);
    plain("upper", to_upper);
    plain("lower", to_lower);
    plain("ucfirst", upper_first);
    plain("lcfirst", lower_first);
    plain("trim", trim);
    plain("collapse", collapse);
    t["uri"] = Filter([](const std::string& s) { return uri_escape(s, false); });
    t["url"] = Filter([](const std::string& s) { return uri_escape(s, true); });
    t["null"] = Filter([](const std::string&) { return std::string(); });
    t["html_para"] = Filter(html_para);
    t["html_break"] = Filter(html_para_break);
    t["html_para_break"] = Filter(html_para_break);
    t["html_line_break"] = Filter(html_line_break);
    // The wrapper type tells the table's two kinds of entry apart: a FilterFactory takes the
    // arguments first, a Filter takes the text directly.
    t["indent"] = FilterFactory(indent);
    t["format"] = FilterFactory(format);
    t["truncate"] = FilterFactory(truncate);
    t["repeat"] = FilterFactory(repeat);
    t["replace"] = FilterFactory(replace);
    t["remove"] = FilterFactory(remove);
}

}  // namespace tt2::detail

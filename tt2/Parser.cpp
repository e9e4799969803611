// The template parser: splits text and [% directives %], tokenises directives
// as the template language does, and builds the node tree by recursive descent.
// Expression precedence is that of the language's generated code (Perl's):
// ?: || && == != < > <= >= + - _ * / % mod, then div, then unary !.

#include <cstring>
#include <set>

#include "tt2/detail/Ast.hpp"
#include "tt2/detail/Text.hpp"

namespace tt2 {
namespace {

using detail::K;
using detail::Node;
using detail::NodePtr;
using detail::Op;

// Limits recursion as counted by Nest. One pair of parentheses costs three levels, since
// parse_expr, parse_unary and parse_primary each hold a Nest, so the depth a template may reach is
// well below 150 brackets.
constexpr int kMaxNesting = 150;

// One piece of an interpolated string. With var set, text is the source of a variable reference
// without its '$' or braces, and Parser::quoted tokenises it later; otherwise it is plain text.
struct Part {
    bool var;
    std::string text;
    int line;
};

// The parser compares type and looks at value where one type covers several spellings, such as
// CMPOP. A QUOTED token leaves value empty and carries its content in parts.
struct Tok {
    std::string type;  // TEXT IDENT LITERAL QUOTED NUMBER FILENAME UNQUOTED ; EOF or a keyword/operator
    std::string value;
    int line = 0;
    std::vector<Part> parts;  // QUOTED
};

// Used inside this parser alone: parse() catches it and turns it into the Exception that callers
// see.
class ParseError : public std::exception {
public:
    ParseError(std::string msg, int line) : msg(std::move(msg)), line(line) {}
    std::string msg;
    int line;
};

// These words, in upper case, become tokens whose type is the word itself. They are then no longer
// names: parse_item wants an IDENT, so "a.next" parses and "a.NEXT" does not.
const std::set<std::string, std::less<>> kReserved = {
    "GET",  "CALL",  "SET",   "DEFAULT", "INSERT", "INCLUDE", "PROCESS", "WRAPPER", "BLOCK",  "END",
    "USE",  "PLUGIN", "FILTER", "MACRO", "PERL",   "RAWPERL", "TO",      "STEP",    "AND",    "OR",
    "NOT",  "DIV",   "MOD",   "IF",      "UNLESS", "ELSE",    "ELSIF",   "FOR",     "NEXT",   "WHILE",
    "SWITCH", "CASE", "META", "IN",      "TRY",    "THROW",   "CATCH",   "FINAL",   "LAST",   "RETURN",
    "STOP", "CLEAR", "VIEW",  "DEBUG"};

// Bytes from 0x80 up count as word characters, which keeps a multi-byte UTF-8 letter inside one
// word. The cast is needed because std::isalnum is undefined for negative values.
bool word_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || u >= 0x80;
}
bool digit(char c) { return c >= '0' && c <= '9'; }

// Used wherever text is skipped or consumed as a whole, so that later tokens still get the right
// line number.
int count_lines(std::string_view s) {
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

// ------------------------------------------------------------ tokeniser

class Lexer {
public:
    // Tokens are appended to the caller's vector, which must outlive the lexer. split_text thus
    // gathers the tokens of all directives in one list.
    std::vector<Tok>& out;
    explicit Lexer(std::vector<Tok>& o) : out(o) {}

    void push(std::string type, std::string value, int line) {
        out.push_back(Tok{std::move(type), std::move(value), line, {}});
    }

    // Matching is by case: besides the reserved words, lower-case and, or, not, mod and div are
    // operators, while "if" is an IDENT. A single "_" is the concatenation operator, but "_a" is a
    // name.
    static std::string type_of_word(const std::string& w) {
        if (w == "FOREACH") return "FOR";
        if (w == "BREAK") return "LAST";
        if (w == "_") return "CAT";
        if (w == "and") return "AND";
        if (w == "or") return "OR";
        if (w == "not") return "NOT";
        if (w == "mod") return "MOD";
        if (w == "div") return "DIV";
        if (kReserved.count(w)) return w;
        return "IDENT";
    }

    // A symbol that is not in the table becomes UNQUOTED. No parser rule accepts that type, so a
    // stray "@" or "&" ends as an "unexpected token" error instead of failing here.
    static std::string type_of_symbol(const std::string& s) {
        static const std::map<std::string, std::string, std::less<>> table = {
            {"&&", "AND"},   {"||", "OR"},  {"!", "NOT"},     {"|", "FILTER"}, {".", "DOT"},   {"..", "TO"},
            {"=", "ASSIGN"}, {"=>", "ASSIGN"}, {",", "COMMA"}, {"\\", "REF"},  {"==", "CMPOP"}, {"!=", "CMPOP"},
            {"<", "CMPOP"},  {">", "CMPOP"}, {">=", "CMPOP"}, {"<=", "CMPOP"}, {"-", "BINOP"}, {"*", "BINOP"},
            {"%", "BINOP"},  {"(", "("},    {")", ")"},       {"[", "["},      {"]", "]"},     {"{", "{"},
            {"}", "}"},      {"${", "${"},  {"$", "$"},       {"+", "+"},      {"/", "/"},     {";", ";"},
            {":", ":"},      {"?", "?"},    {"_", "CAT"}};
        auto it = table.find(s);
        return it == table.end() ? "UNQUOTED" : it->second;
    }

    // Splits the text of a double-quoted string into text and $variables.
    static std::vector<Part> interpolate(std::string_view s, int line) {
        std::vector<Part> parts;
        std::string pre;
        // Closes the pending literal text before a variable part is added, which keeps the parts
        // in source order. Empty text makes no part, and the clear() is needed because a
        // moved-from string has no defined content.
        auto flush = [&] {
            if (!pre.empty()) parts.push_back(Part{false, std::move(pre), line});
            pre.clear();
        };
        std::size_t i = 0;
        while (i < s.size()) {
            // "\$" is a literal dollar sign. Another escaped pair is copied whole, so that its
            // second character is not examined by itself.
            if (s[i] == '\\' && i + 1 < s.size()) {
                if (s[i + 1] == '$')
                    pre += '$';
                else
                    pre.append(s.substr(i, 2));
                i += 2;
                continue;
            }
            if (s[i] != '$') {
                if (s[i] == '\n') ++line;
                pre += s[i++];
                continue;
            }
            // a '$'
            if (i + 1 < s.size() && s[i + 1] == '{') {
                // The reference ends at the first '}'. With no '}' at all, control falls through
                // to the lone '$' case below: the '$' is dropped and the '{' stays as text.
                auto close = s.find('}', i + 2);
                if (close != std::string_view::npos) {
                    std::string_view inner = s.substr(i + 2, close - i - 2);
                    // "${}" names nothing, so it is put back as literal text and not handed to the
                    // parser as an empty variable.
                    if (!inner.empty()) {
                        flush();
                        parts.push_back(Part{true, std::string(inner), line});
                    } else {
                        pre += "${}";
                    }
                    line += count_lines(inner);
                    i = close + 1;
                    continue;
                }
            }
            // The bare form takes word characters and dots, so "$user.name" is one part. A '('
            // ends it, which means that a call with arguments needs the "${...}" form.
            std::size_t j = i + 1;
            while (j < s.size() && (word_char(s[j]) || s[j] == '.')) ++j;
            if (j > i + 1) {
                flush();
                parts.push_back(Part{true, std::string(s.substr(i + 1, j - i - 1)), line});
                i = j;
                continue;
            }
            ++i;  // a lone '$' is dropped, as the language does
        }
        flush();
        return parts;
    }

    // Appends the tokens of one directive body, given without its tags; line is where that body
    // starts. Nothing is rejected here: odd input becomes UNQUOTED tokens for the parser to
    // refuse. The order of the tests matters, as numbers are tried before file names and file
    // names before plain words.
    void tokenise(std::string_view d, int line) {
        std::size_t i = 0;
        while (i < d.size()) {
            char c = d[i];
            if (c == '\n') {
                ++line;
                ++i;
                continue;
            }
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            // Stops in front of the newline, so that the first branch of the loop counts it.
            if (c == '#') {
                while (i < d.size() && d[i] != '\n') ++i;
                continue;
            }
            if (c == '"' || c == '\'') {
                std::size_t j = i + 1;
                while (j < d.size() && d[j] != c) {
                    // Steps over an escaped backslash or an escaped quote of the same kind, so
                    // that "a\"b" does not end at its middle quote and "a\\" does end at its last
                    // one.
                    if (d[j] == '\\' && j + 1 < d.size() && (d[j + 1] == '\\' || d[j + 1] == c)) ++j;
                    ++j;
                }
                if (j < d.size()) {
                    std::string_view body = d.substr(i + 1, j - i - 1);
                    // The token gets the line on which the string opens; newlines inside the body
                    // are added afterwards.
                    quoted(c, body, line);
                    line += count_lines(body);
                    i = j + 1;
                    continue;
                }
                // an unterminated quote is an unquoted word
            }
            std::size_t j = i;
            // A '-' directly before a digit belongs to the number: "a -1" gives IDENT and NUMBER,
            // while "a - 1" gives IDENT, BINOP and NUMBER.
            if (c == '-' || digit(c)) {
                if (c == '-') ++j;
                if (j < d.size() && digit(d[j])) {
                    while (j < d.size() && digit(d[j])) ++j;
                    // A dot is part of the number if a digit follows it. This keeps ranges whole:
                    // "1..5" gives NUMBER 1, TO and NUMBER 5.
                    if (j + 1 < d.size() && d[j] == '.' && digit(d[j + 1])) {
                        ++j;
                        while (j < d.size() && digit(d[j])) ++j;
                    }
                    // The text is kept as written. number_literal converts it later, and
                    // parse_ident needs the original digits for names such as "a.1.2".
                    push("NUMBER", std::string(d.substr(i, j - i)), line);
                    i = j;
                    continue;
                }
                j = i;
            }
            // Must come before the word test, or the part before the separator would be taken as a
            // name. The result is that "a/b" is one FILENAME, while "a / b" gives IDENT, "/" and
            // IDENT.
            if (std::size_t f = filename_at(d, i)) {
                push("FILENAME", std::string(d.substr(i, f - i)), line);
                i = f;
                continue;
            }
            if (word_char(c)) {
                while (j < d.size() && word_char(d[j])) ++j;
                std::string w(d.substr(i, j - i));
                // The value keeps the spelling while the type is normalised, so FOREACH has type
                // FOR but is still quoted as written in an error message.
                push(type_of_word(w), w, line);
                i = j;
                continue;
            }
            std::string sym = symbol_at(d, i);
            push(type_of_symbol(sym), sym, line);
            // symbol_at returns at least one character for any non-space byte, so the loop moves
            // forward on every pass.
            i += sym.size();
        }
    }

private:
    // End of a file name token at `i` (\/?\w+(?:(?:\/|::?)\w*)+ | \/\w+), or 0.
    static std::size_t filename_at(std::string_view d, std::size_t i) {
        std::size_t j = i;
        bool slash = j < d.size() && d[j] == '/';
        if (slash) ++j;
        std::size_t w = j;
        while (j < d.size() && word_char(d[j])) ++j;
        if (j == w) return 0;
        // Stays 0 for a plain word, which tells the caller to go on and read it as a name. A
        // leading slash is enough to make a file name by itself.
        std::size_t end = slash ? j : 0;
        // Each pass takes one separator and the word after it, which may be empty, so "a:" is a
        // file name too. For "lib/a" j starts at 3, the slash moves k to 4, the word to 5, and the
        // next pass finds no separator and returns 5.
        for (;;) {
            std::size_t k = j;
            if (k < d.size() && d[k] == '/') {
                ++k;
            } else if (k < d.size() && d[k] == ':') {
                ++k;
                if (k < d.size() && d[k] == ':') ++k;
            } else {
                break;
            }
            while (k < d.size() && word_char(d[k])) ++k;
            j = end = k;
        }
        return end;
    }

    // Reads the longest symbol at i, which must be inside d. Pairs are tried before their first
    // character alone, so ">=" is not split into ">" and "=".
    static std::string symbol_at(std::string_view d, std::size_t i) {
        char c = d[i];
        char n = i + 1 < d.size() ? d[i + 1] : '\0';
        if (std::strchr("(){}[]:;,/\\", c)) return std::string(1, c);
        if (std::strchr("+-*", c)) return std::string(1, c);
        if (c == '$') return n == '{' ? "${" : "$";
        if (c == '=' && n == '>') return "=>";
        if (std::strchr("=!<>", c) && n == '=') return std::string{c, '='};
        if (std::strchr("!<>=", c)) return std::string(1, c);
        if (c == '&') return n == '&' ? "&&" : "&";
        if (c == '|') return n == '|' ? "||" : "|";
        if (c == '.') return n == '.' ? ".." : ".";
        // Whatever is left runs up to the next white space. An unterminated quote lands here as
        // well: "\"abc def" with no closing quote gives the UNQUOTED token "\"abc" and then the
        // word def.
        std::size_t j = i;
        while (j < d.size() && !std::isspace(static_cast<unsigned char>(d[j]))) ++j;
        return std::string(d.substr(i, j - i));
    }

    void quoted(char q, std::string_view body, int line) {
        // Single quotes never interpolate and know two escapes, for the backslash and for the
        // quote itself. '\n' therefore stays two characters.
        if (q == '\'') {
            std::string v;
            for (std::size_t k = 0; k < body.size(); ++k) {
                if (body[k] == '\\' && k + 1 < body.size() && (body[k + 1] == '\\' || body[k + 1] == '\''))
                    ++k;
                v += body[k];
            }
            push("LITERAL", v, line);
            return;
        }
        // A double-quoted string with nothing to expand becomes a LITERAL. That lets "name" be
        // used where the parser asks for a constant, such as an assignment target, a hash key or
        // the name of a BLOCK.
        if (body.find_first_of("$\\") == std::string_view::npos) {
            push("LITERAL", std::string(body), line);
            return;
        }
        // \x becomes x except for \$ \n \r \t; then \n \r \t become controls
        std::string a;
        for (std::size_t k = 0; k < body.size(); ++k) {
            if (body[k] == '\\' && k + 1 < body.size() && !std::strchr("$nrt", body[k + 1])) {
                a += body[++k];
                continue;
            }
            a += body[k];
        }
        // "\$" passes through both loops unchanged, because interpolate must still tell it from a
        // '$' that starts a variable.
        std::string b;
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (a[k] == '\\' && k + 1 < a.size() && std::strchr("nrt", a[k + 1])) {
                char e = a[++k];
                b += e == 'n' ? '\n' : e == 'r' ? '\r' : '\t';
                continue;
            }
            b += a[k];
        }
        Tok t{"QUOTED", "", line, interpolate(b, line)};
        out.push_back(std::move(t));
    }
};

// Strips trailing [^\S\n]* and the newline before it (or everything when the
// text is only such white space), as the '-' chomp flag does.
void chomp_pre_one(std::string& pre) {
    // "a\n  " becomes "a", and a '\r' before that newline goes too. "a  " is left alone, since no
    // newline stands between the text and the directive.
    std::size_t k = pre.size();
    while (k > 0 && pre[k - 1] != '\n' && std::isspace(static_cast<unsigned char>(pre[k - 1]))) --k;
    if (k == 0) {
        pre.clear();
    } else if (pre[k - 1] == '\n') {
        --k;
        if (k > 0 && pre[k - 1] == '\r') --k;
        pre.resize(k);
    }
}

void chomp_pre_space(std::string& pre, bool collapse) {
    std::size_t k = pre.size();
    while (k > 0 && std::isspace(static_cast<unsigned char>(pre[k - 1]))) --k;
    // Without this return, the collapse form would add a space where the text had no trailing
    // white space. "a \n " becomes "a " when collapsing and "a" otherwise.
    if (k == pre.size()) return;
    pre.resize(k);
    if (collapse) pre += ' ';
}

// '+' is recognised so that it is taken off the directive, but no branch acts on it: the white
// space stays as it is.
bool is_chomp_flag(char c) { return c == '-' || c == '=' || c == '~' || c == '+'; }

// Produces one flat token list: TEXT for the text between directives, the tokens of each directive
// closed by ";", and EOF at the end. The ";" lets parse_block treat the end of a tag and a
// semicolon inside a tag alike. The list is never empty, and Parser::peek depends on that.
std::vector<Tok> split_text(std::string_view text) {
    std::vector<Tok> toks;
    Lexer lex(toks);
    int line = 1;
    std::size_t pos = 0;
    std::string carry;  // text that a collapse flag leaves at the start of the next text
    while (pos < text.size()) {
        std::size_t open = text.find("[%", pos);
        // The first "%]" closes the directive, even inside a quoted string. An opening tag with no
        // close leaves the loop, and the rest of the input, tag included, becomes text.
        std::size_t close = open == std::string_view::npos ? open : text.find("%]", open + 2);
        if (close == std::string_view::npos) break;
        std::string pre = std::move(carry);
        carry.clear();
        pre.append(text.substr(pos, open - pos));
        std::string_view dir = text.substr(open + 2, close - open - 2);
        pos = close + 2;
        // Counted before any chomping. The flags may remove newlines from pre, but those newlines
        // still belong to the line count of the source.
        int prelines = count_lines(pre);
        int dirlines = count_lines(dir);
        int postlines = 0;
        char post_flag = 0;
        // A '#' directly after the tag comments out the whole directive, whereas a '#' further in
        // runs to the end of its line. The closing chomp flag still works, and the newlines inside
        // are still counted through dirlines.
        if (!dir.empty() && dir[0] == '#') {
            post_flag = is_chomp_flag(dir.back()) ? dir.back() : 0;
            dir = {};
        } else {
            std::size_t k = 0;
            char pre_flag = 0;
            if (!dir.empty() && is_chomp_flag(dir[0])) pre_flag = dir[k++];
            std::size_t ws = k;
            while (k < dir.size() && std::isspace(static_cast<unsigned char>(dir[k]))) ++k;
            int chomped = count_lines(dir.substr(ws, k - ws));
            prelines += chomped;
            dirlines -= chomped;
            dir = dir.substr(k);
            if (pre_flag == '-')
                chomp_pre_one(pre);
            else if (pre_flag == '=')
                chomp_pre_space(pre, true);
            else if (pre_flag == '~')
                chomp_pre_space(pre, false);
            // White space is trimmed on both sides of the closing flag. dirlines was counted from
            // the whole body, so newlines trimmed here are not lost.
            std::size_t e = dir.size();
            while (e > 0 && std::isspace(static_cast<unsigned char>(dir[e - 1]))) --e;
            if (e > 0 && is_chomp_flag(dir[e - 1])) post_flag = dir[--e];
            while (e > 0 && std::isspace(static_cast<unsigned char>(dir[e - 1]))) --e;
            dir = dir.substr(0, e);
        }
        std::string_view rest = text.substr(pos);
        if (post_flag == '-') {
            std::size_t k = 0;
            while (k < rest.size() && rest[k] != '\n' && std::isspace(static_cast<unsigned char>(rest[k]))) ++k;
            // Text is removed here if the rest of the line is blank: "  \nabc" leaves "abc", while
            // "  abc" keeps its spaces. The removed newline goes to postlines, because no later
            // text will contain it.
            if (k < rest.size() && rest[k] == '\n') {
                pos += k + 1;
                ++postlines;
            }
        } else if (post_flag == '=' || post_flag == '~') {
            std::size_t k = 0;
            while (k < rest.size() && std::isspace(static_cast<unsigned char>(rest[k]))) ++k;
            if (k > 0) {
                postlines += count_lines(rest.substr(0, k));
                pos += k;
                // The space is put in front of the next text, not emitted as a token of its own,
                // so an opening chomp flag on the following directive can still remove it.
                if (post_flag == '=') carry = " ";  // collapsed to one space
            }
        }
        if (!pre.empty()) toks.push_back(Tok{"TEXT", std::move(pre), line, {}});
        line += prelines;
        // Matches the whole word, so a variable called TAGSET is not refused.
        if (dir.substr(0, 4) == "TAGS" && (dir.size() == 4 || std::isspace(static_cast<unsigned char>(dir[4]))))
            throw ParseError("TAGS is not supported", line);
        if (!dir.empty()) {
            // A directive that holds just a comment or nothing adds no tokens and so gets no ";"
            // either. The ";" carries the line on which the directive ends, which is where a
            // missing operand is reported.
            std::size_t before = toks.size();
            lex.tokenise(dir, line);
            if (toks.size() > before) toks.push_back(Tok{";", ";", line + dirlines, {}});
        }
        line += dirlines + postlines;
    }
    // The tail after the last directive, or the whole input if there was none. A space left over
    // from a collapse flag is still output, even with no text behind it.
    carry.append(text.substr(std::min(pos, text.size())));
    if (!carry.empty()) toks.push_back(Tok{"TEXT", std::move(carry), line, {}});
    toks.push_back(Tok{"EOF", "", line, {}});
    return toks;
}

// ------------------------------------------------------------ parser

Op cmp_op(const std::string& s) {
    if (s == "==") return Op::Eq;
    if (s == "!=") return Op::Ne;
    if (s == "<") return Op::Lt;
    if (s == ">") return Op::Gt;
    if (s == "<=") return Op::Le;
    // Stands for ">=", but also catches anything else, so callers must pass the value of a CMPOP
    // token.
    return Op::Ge;
}

// A number with a dot becomes a double. A leading zero means octal: "010" runs through 0 and 1 to
// 8, and "-010" gives -8. A single "0" has no second digit and takes the ordinary path.
Value number_literal(const std::string& s) {
    bool neg = !s.empty() && s[0] == '-';
    std::string_view digits = std::string_view(s).substr(neg ? 1 : 0);
    if (digits.find('.') != std::string_view::npos) return Value(std::strtod(s.c_str(), nullptr));
    if (digits.size() > 1 && digits[0] == '0') {
        std::int64_t v = 0;
        for (char c : digits) {
            if (c > '7') throw ParseError("Illegal octal digit '" + std::string(1, c) + "'", 0);
            // Tested before the multiplication so that it cannot overflow: the largest v that
            // passes is 2^60 - 1, and that times 8 plus 7 is exactly INT64_MAX.
            if (v > (INT64_MAX >> 3)) return Value(std::strtod(s.c_str(), nullptr));
            v = v * 8 + (c - '0');
        }
        return Value(neg ? -v : v);
    }
    detail::Num n = detail::parse_number(s);
    return detail::num_value(n);
}

// Recursive descent over the finished token list. pos_ moves forward only; decisions are made by
// looking ahead, not by going back. Each method starts at the first token of its construct and
// leaves pos_ just behind it. The order of a node's kids and the meaning of its flag are a
// contract with the code that reads the tree.
class Parser {
public:
    Parser(std::vector<Tok> toks, Document& doc) : toks_(std::move(toks)), doc_(doc) {}

    NodePtr parse_template() {
        auto body = parse_block();
        // parse_block also stops at END, ELSE, CASE and the like. At the top level nothing has
        // opened a block that these could close, so they are errors here.
        if (peek().type != "EOF") fail_unexpected();
        return body;
    }

private:
    std::vector<Tok> toks_;
    std::size_t pos_ = 0;
    // Named blocks are stored here while parsing goes on; the main body is returned instead and
    // stored by parse().
    Document& doc_;
    // Names of the BLOCK definitions now open, outermost first; parse_defblock joins them into the
    // stored name.
    std::vector<std::string> defblocks_;
    int depth_ = 0;
    // A term parsed already, to be taken as the next primary expression.
    NodePtr pending_;

    // Counts one level of recursion for as long as it lives. If the constructor throws, the
    // destructor does not run and depth_ stays raised, which has no effect because a ParseError
    // ends the parse.
    struct Nest {
        Parser& p;
        explicit Nest(Parser& parser) : p(parser) {
            if (++p.depth_ > kMaxNesting) throw ParseError("nesting too deep", p.peek().line);
        }
        ~Nest() { --p.depth_; }
    };

    const Tok& peek(std::size_t ahead = 0) const {
        // Looking past the end gives the last token, which is EOF, so callers can look ahead
        // without checking the length.
        std::size_t i = std::min(pos_ + ahead, toks_.size() - 1);
        return toks_[i];
    }
    bool at(std::string_view type, std::size_t ahead = 0) const { return peek(ahead).type == type; }
    Tok next() {
        Tok t = peek();
        // Does not move beyond EOF, which can be read again and again. A loop that waits for a
        // closing token must therefore have a branch that fails on EOF.
        if (pos_ < toks_.size() - 1) ++pos_;
        return t;
    }
    [[noreturn]] void fail_unexpected() const {
        const Tok& t = peek();
        if (t.type == "EOF") throw ParseError("unexpected end of input", t.line);
        if (t.type == ";") throw ParseError("unexpected end of directive", t.line);
        if (t.type == "TEXT") throw ParseError("unexpected text", t.line);
        // A QUOTED token has no value to print, so a quotation mark stands in for it.
        throw ParseError("unexpected token (" + (t.type == "QUOTED" ? std::string("\"") : t.value) + ")", t.line);
    }
    void expect(std::string_view type) {
        if (!at(type)) fail_unexpected();
        next();
    }

    static bool ends_block(const std::string& t) {
        // parse_block leaves the closing token unread and does not check whether it fits. The
        // caller does: with END missing, its expect("END") meets EOF and reports the end of input.
        return t == "END" || t == "ELSE" || t == "ELSIF" || t == "CASE" || t == "CATCH" || t == "FINAL" ||
               t == "EOF";
    }

    NodePtr parse_block() {
        Nest nest(*this);
        auto block = detail::node(K::Block, peek().line);
        for (;;) {
            const Tok& t = peek();
            if (t.type == "TEXT") {
                auto n = detail::node(K::Text, t.line);
                n->text = t.value;
                block->add(std::move(n));
                next();
            } else if (t.type == ";") {
                // Covers empty statements such as "a;; b" and the ";" that closes a tag after a
                // semicolon.
                next();
            } else if (ends_block(t.type)) {
                return block;
            } else {
                NodePtr s = parse_statement();
                expect(";");
                // A named BLOCK gives no node, as it was stored in doc_ and outputs nothing where
                // it is defined.
                if (s) block->add(std::move(s));
            }
        }
    }

    // ---------------------------------------------------------- statements

    NodePtr parse_statement() {
        Nest nest(*this);
        const std::string type = peek().type;
        int line = peek().line;
        if (type == "BLOCK") {
            // BLOCK with no name is an anonymous block that produces output in place; with a name
            // it is a definition. The definition does not go through postfix, so "END IF x" after
            // it is an error.
            if (at(";", 1)) {
                next();
                next();
                auto n = detail::node(K::AnonBlock, line);
                n->add(parse_block());
                expect("END");
                return postfix(std::move(n));
            }
            parse_defblock();
            return nullptr;
        }
        // The block forms pass through postfix as well, so a modifier may follow their END, as in
        // "IF a; ...; END FILTER html".
        if (type == "IF" || type == "UNLESS") return postfix(parse_if());
        if (type == "FOR") return postfix(parse_for());
        if (type == "WHILE") {
            next();
            auto n = detail::node(K::While, line);
            n->add(parse_expr());
            expect(";");
            n->add(parse_block());
            expect("END");
            return postfix(std::move(n));
        }
        if (type == "SWITCH") return postfix(parse_switch());
        if (type == "TRY") return postfix(parse_try());
        // No postfix here: the body is read by parse_statement, which has already taken any
        // modifier. "MACRO f GET x IF y" puts the condition inside the macro.
        if (type == "MACRO") return parse_macro();
        if (type == "USE") {
            next();
            auto n = detail::node(K::Use, line);
            parse_lnameargs(*n);
            return postfix(std::move(n));
        }
        // "|" shares the type FILTER but is valid only behind a statement. At the start of one it
        // goes on to parse_atom, which rejects it.
        if (type == "FILTER" && peek().value != "|") {
            next();
            auto n = detail::node(K::Filter, line);
            parse_lnameargs(*n);
            expect(";");
            n->add(parse_block());
            expect("END");
            return postfix(std::move(n));
        }
        if (type == "WRAPPER") {
            next();
            auto n = detail::node(K::Wrapper, line);
            parse_nameargs(*n);
            expect(";");
            n->add(parse_block());
            expect("END");
            return postfix(std::move(n));
        }
        // These words are reserved so that they can be refused with a clear message; otherwise
        // they would pass as variable names.
        if (type == "PERL" || type == "RAWPERL" || type == "VIEW" || type == "META" || type == "DEBUG" ||
            type == "PLUGIN")
            throw ParseError(type + " is not supported", line);
        return postfix(parse_atom());
    }

    NodePtr parse_atom() {
        const std::string type = peek().type;
        int line = peek().line;
        auto simple = [&](K k) {
            next();
            return detail::node(k, line);
        };
        if (type == "GET" || type == "CALL") {
            next();
            auto n = detail::node(type == "GET" ? K::Get : K::Call, line);
            n->add(parse_expr());
            return n;
        }
        if (type == "SET" || type == "DEFAULT") {
            next();
            auto n = parse_setlist(nullptr, line);
            // SET and DEFAULT build the same tree and differ in this flag alone.
            n->flag = type == "DEFAULT";
            return n;
        }
        if (type == "INSERT" || type == "INCLUDE" || type == "PROCESS" || type == "THROW") {
            next();
            auto n = detail::node(type == "INSERT"    ? K::Insert
                                  : type == "INCLUDE" ? K::Include
                                  : type == "PROCESS" ? K::Process
                                                      : K::Throw,
                                  line);
            parse_nameargs(*n);
            // parse_nameargs adds the names and then the arguments; INSERT keeps just the names
            // and drops the rest.
            if (n->kind == K::Insert) n->kids.resize(1);
            return n;
        }
        if (type == "RETURN") return simple(K::Return);
        if (type == "STOP") return simple(K::Stop);
        if (type == "CLEAR") return simple(K::Clear);
        if (type == "LAST") return simple(K::Last);
        if (type == "NEXT") return simple(K::Next);
        // an expression, an assignment list or a capture
        NodePtr e = parse_expr();
        // The target has been read as an expression and is accepted if it turned out to be a plain
        // variable or a constant. In "a + b = 1" it is a Binop, so a Get is built and the "=" then
        // fails as an unexpected token.
        if (at("ASSIGN") && (e->kind == K::Ident || e->kind == K::Literal)) {
            // The "=" is the current token, so the one after it decides. "x = INCLUDE foo" stores
            // the output of the directive, and "x = BLOCK; ... END" that of a whole block. The
            // Capture holds the target first and the block second.
            if (starts_directive(peek(1).type)) {
                next();
                auto n = detail::node(K::Capture, line);
                n->add(std::move(e));
                auto block = detail::node(K::Block, line);
                if (at("BLOCK") && at(";", 1)) {
                    next();
                    next();
                    block = parse_block();
                    expect("END");
                } else {
                    NodePtr s = parse_statement();
                    if (s) block->add(std::move(s));
                }
                n->add(std::move(block));
                return n;
            }
            return parse_setlist(std::move(e), line, true);
        }
        auto n = detail::node(K::Get, line);
        n->add(std::move(e));
        return n;
    }

    static bool starts_directive(const std::string& t) {
        static const std::set<std::string, std::less<>> dirs = {
            "GET",   "CALL",   "SET",    "DEFAULT", "INSERT", "INCLUDE", "PROCESS", "THROW",
            "RETURN", "STOP",  "CLEAR",  "LAST",    "NEXT",   "WRAPPER", "FILTER",  "IF",
            "UNLESS", "FOR",   "WHILE",  "SWITCH",  "TRY",    "BLOCK"};
        return dirs.count(t) > 0;
    }

    static bool at_postfix_type(const std::string& t) {
        // "|" needs no entry of its own because its token type is FILTER too.
        return t == "IF" || t == "UNLESS" || t == "FOR" || t == "WHILE" || t == "FILTER" || t == "WRAPPER";
    }

    // assign (COMMA? assign)*, the first lvalue possibly parsed already. Without
    // SET, "x = expr IF/FILTER/..." captures the output of "expr IF/FILTER/...",
    // as the language's grammar reads it.
    NodePtr parse_setlist(NodePtr first, int line, bool capture_postfix = false) {
        auto n = detail::node(K::Set, line);
        if (capture_postfix) {
            NodePtr lv = std::move(first);
            expect("ASSIGN");
            NodePtr value = parse_expr();
            // "x = y IF z" becomes Capture(x, Block(If(z, Block(Get y)))), so the assignment is
            // outside the condition. With SET this branch is not taken: "SET x = y IF z" gives
            // If(z, Block(Set)), built by postfix in parse_statement.
            if (at_postfix_type(peek().type)) {
                auto get = detail::node(K::Get, value->line);
                get->add(std::move(value));
                auto cap = detail::node(K::Capture, line);
                cap->add(std::move(lv));
                cap->add(wrap_block(postfix(std::move(get))));
                return cap;
            }
            auto a = detail::node(K::Assign, lv->line);
            a->add(std::move(lv));
            a->add(std::move(value));
            n->add(std::move(a));
            while (at("COMMA")) next();
            // first has been moved from by now, so the loop below reads a new target. The same
            // test decides there whether the list goes on; commas are optional, and "a = 1 b = 2"
            // is two assignments.
            if (!((at("LITERAL") && at("ASSIGN", 1)) || at("IDENT") || at("$") || at("${"))) return n;
        }
        for (;;) {
            NodePtr lv;
            if (first) {
                lv = std::move(first);
            } else {
                if (at("LITERAL")) {
                    lv = literal(next().value, line);
                } else {
                    lv = parse_ident();
                }
            }
            expect("ASSIGN");
            auto a = detail::node(K::Assign, lv->line);
            a->add(std::move(lv));
            a->add(parse_expr());
            n->add(std::move(a));
            while (at("COMMA")) next();
            // A constant needs the look-ahead, as it is a target only if "=" follows. A name
            // always counts as the next target, and expect("ASSIGN") then fails if it is not one.
            if (at("LITERAL") && at("ASSIGN", 1)) continue;
            if (!(at("IDENT") || at("$") || at("${"))) break;
        }
        return n;
    }

    // Each modifier wraps everything read so far, so the leftmost is the innermost: "x IF a FOR b"
    // gives Foreach(b, Block(If(a, Block(Get x)))). The kids have the same order as in the block
    // forms, so both forms can be run by the same code.
    NodePtr postfix(NodePtr stmt) {
        for (;;) {
            const std::string type = peek().type;
            int line = peek().line;
            if (type == "IF" || type == "UNLESS") {
                next();
                auto n = detail::node(K::If, line);
                NodePtr cond = parse_expr();
                // There is no node kind for UNLESS; it is an If with a negated condition.
                if (type == "UNLESS") cond = negate(std::move(cond));
                n->add(std::move(cond));
                n->add(wrap_block(std::move(stmt)));
                stmt = std::move(n);
            } else if (type == "FOR") {
                next();
                auto n = detail::node(K::Foreach, line);
                parse_loopvar(*n);
                n->add(wrap_block(std::move(stmt)));
                stmt = std::move(n);
            } else if (type == "WHILE") {
                next();
                auto n = detail::node(K::While, line);
                n->add(parse_expr());
                n->add(wrap_block(std::move(stmt)));
                stmt = std::move(n);
            } else if (type == "FILTER") {
                next();
                auto n = detail::node(K::Filter, line);
                parse_lnameargs(*n);
                n->add(wrap_block(std::move(stmt)));
                stmt = std::move(n);
            } else if (type == "WRAPPER") {
                next();
                auto n = detail::node(K::Wrapper, line);
                parse_nameargs(*n);
                n->add(wrap_block(std::move(stmt)));
                stmt = std::move(n);
            } else {
                return stmt;
            }
        }
    }

    static NodePtr wrap_block(NodePtr stmt) {
        // The line is read before the statement is moved. Wrapping gives a modifier's body the
        // same Block shape as one closed by END.
        auto b = detail::node(K::Block, stmt ? stmt->line : 0);
        if (stmt) b->add(std::move(stmt));
        return b;
    }

    static NodePtr negate(NodePtr e) {
        auto n = detail::node(K::Not, e->line);
        n->add(std::move(e));
        return n;
    }

    // The kids are condition and block in turn, then the ELSE block if there is one. "IF a; ELSIF
    // b; ELSE; END" gives five kids, and flag 1 says that the last has no condition.
    NodePtr parse_if() {
        bool unless = peek().type == "UNLESS";
        int line = next().line;
        auto n = detail::node(K::If, line);
        NodePtr cond = parse_expr();
        n->add(unless ? negate(std::move(cond)) : std::move(cond));
        expect(";");
        n->add(parse_block());
        for (;;) {
            if (at("ELSIF")) {
                next();
                n->add(parse_expr());
                expect(";");
                n->add(parse_block());
            } else if (at("ELSE")) {
                next();
                expect(";");
                n->add(parse_block());
                n->flag = 1;
                // ELSE must come last: a further ELSIF or ELSE meets expect("END") and fails.
                break;
            } else {
                break;
            }
        }
        expect("END");
        return n;
    }

    void parse_loopvar(Node& n) {
        // Both "x IN list" and "x = list" name the loop variable; without either, text stays
        // empty. The second next() takes the IN or the "=".
        if (at("IDENT") && (at("ASSIGN", 1) || at("IN", 1))) {
            n.text = next().value;
            next();
        }
        // A term, not a full expression: after "x IN a" a "+" is left unread and is an error.
        n.add(parse_term());
        // Arguments after the list are accepted and checked for syntax, then dropped with this
        // local node.
        Node ignored(K::Args, 0);
        parse_bare_args(ignored);
    }

    NodePtr parse_for() {
        int line = next().line;
        auto n = detail::node(K::Foreach, line);
        parse_loopvar(*n);
        expect(";");
        n->add(parse_block());
        expect("END");
        return n;
    }

    NodePtr parse_switch() {
        int line = next().line;
        auto n = detail::node(K::Switch, line);
        n->add(parse_expr());
        expect(";");
        // The tree is dropped, but named blocks defined here are kept, because parse_defblock
        // stores them directly in the document.
        parse_block();  // text before the first CASE is not output
        while (at("CASE")) {
            int cl = next().line;
            auto c = detail::node(K::Case, cl);
            bool dflt = false;
            if (at("DEFAULT")) {
                next();
                dflt = true;
            } else if (at(";")) {
                // A bare "CASE" means the same as "CASE DEFAULT". With the flag set, the body is
                // the first kid; otherwise the value to match comes first and the body second.
                dflt = true;
            } else {
                c->add(parse_term());
            }
            expect(";");
            c->add(parse_block());
            c->flag = dflt;
            n->add(std::move(c));
            // The default must be the last case; another CASE after it fails at expect("END").
            if (dflt) break;
        }
        expect("END");
        return n;
    }

    NodePtr parse_try() {
        int line = next().line;
        // The kids are the body, then the Catch nodes in source order, then an optional Final.
        auto n = detail::node(K::Try, line);
        expect(";");
        n->add(parse_block());
        while (at("CATCH")) {
            int cl = next().line;
            auto c = detail::node(K::Catch, cl);
            // A bare CATCH and CATCH DEFAULT leave text empty. Otherwise text holds the error
            // type, with dotted types such as "file.read" joined by parse_filename.
            if (at("DEFAULT")) {
                next();
            } else if (!at(";")) {
                c->text = parse_filename();
            }
            expect(";");
            c->add(parse_block());
            n->add(std::move(c));
        }
        if (at("FINAL")) {
            int fl = next().line;
            auto f = detail::node(K::Final, fl);
            expect(";");
            f->add(parse_block());
            n->add(std::move(f));
        }
        expect("END");
        return n;
    }

    NodePtr parse_macro() {
        int line = next().line;
        if (!at("IDENT")) fail_unexpected();
        auto n = detail::node(K::Macro, line);
        n->text = next().value;
        auto params = detail::node(K::Names, line);
        if (at("(")) {
            next();
            // Tells "MACRO f()" from "MACRO f", which both have an empty parameter list.
            n->flag = 1;
            while (!at(")")) {
                if (at("COMMA")) {
                    next();
                    continue;
                }
                if (!at("IDENT")) fail_unexpected();
                params->add(literal(next().value, line));
            }
            next();
        }
        auto block = detail::node(K::Block, line);
        if (at("BLOCK") && at(";", 1)) {
            next();
            next();
            block = parse_block();
            expect("END");
        } else {
            NodePtr s = parse_statement();
            if (s) block->add(std::move(s));
        }
        // The body is the first kid and the parameters the second, the reverse of the source
        // order.
        n->add(std::move(block));
        n->add(std::move(params));
        return n;
    }

    void parse_defblock() {
        int line = next().line;
        std::string name;
        // The name must be known while parsing, so a string with variables in it, a QUOTED token,
        // is refused.
        if (at("LITERAL")) {
            name = next().value;
        } else if (at("IDENT") || at("FILENAME") || at("NUMBER")) {
            name = parse_filename();
        } else {
            fail_unexpected();
        }
        defblocks_.push_back(name);
        std::string full;
        // Nested definitions are stored under their path: a block b inside a block a becomes
        // "a/b". It is also stored before "a", whose END comes later.
        for (const auto& part : defblocks_) full += (full.empty() ? "" : "/") + part;
        if (!at(";")) throw ParseError("block arguments are not supported", line);
        next();
        NodePtr body = parse_block();
        expect("END");
        defblocks_.pop_back();
        // A second block with the same path replaces the first.
        doc_.blocks[full] = std::move(body);
    }

    // ---------------------------------------------------------- names and args

    std::string parse_filename() {
        // The lexer splits names at dots, so they are joined again here: "lib/a.html" arrives as
        // FILENAME, DOT and IDENT. A reserved word as one of the parts is an error.
        std::string name;
        for (;;) {
            if (!(at("FILENAME") || at("IDENT") || at("NUMBER"))) fail_unexpected();
            name += next().value;
            if (!at("DOT")) break;
            name += '.';
            next();
        }
        return name;
    }

    NodePtr parse_name() {
        int line = peek().line;
        if (at("LITERAL")) return literal(next().value, line);
        if (at("QUOTED")) return quoted(next());
        return literal(parse_filename(), line);
    }

    // nameargs: '$' ident args | names args | names '(' args ')'
    void parse_nameargs(Node& n) {
        // Names and Args are both added, in this order, even when there are no arguments.
        // parse_atom for INSERT and parse_lnameargs depend on the names coming first.
        auto names = detail::node(K::Names, peek().line);
        if (at("$")) {
            next();
            names->add(parse_ident());
        } else {
            names->add(parse_name());
            while (at("+")) {
                next();
                names->add(parse_name());
            }
        }
        n.add(std::move(names));
        auto args = detail::node(K::Args, peek().line);
        if (at("(")) {
            next();
            parse_paren_args(*args);
        } else {
            parse_bare_args(*args);
        }
        n.add(std::move(args));
    }

    // lnameargs: lvalue ASSIGN nameargs | nameargs
    void parse_lnameargs(Node& n) {
        if ((at("IDENT") || at("LITERAL")) && at("ASSIGN", 1)) {
            n.text = next().value;
            next();
        }
        parse_nameargs(n);
        if (n.text.empty() && n.kind == K::Use) {
            // the plug-in's variable is its name
            const Node& name = *n.kids[0]->kids[0];
            if (name.kind == K::Literal) n.text = name.lit.text();
        }
    }

    bool starts_expr() const {
        // Must agree with the tokens that parse_unary, parse_primary and parse_term accept first.
        // The argument lists use it to decide whether another argument follows.
        const std::string& t = peek().type;
        return t == "IDENT" || t == "LITERAL" || t == "QUOTED" || t == "NUMBER" || t == "$" || t == "${" ||
               t == "[" || t == "{" || t == "(" || t == "NOT";
    }

    // An item followed by '=' starts a named argument.
    bool at_named() const {
        // Looks up to three tokens ahead and consumes nothing, so the caller can still parse the
        // same tokens as an expression.
        if (at("IDENT") || at("LITERAL")) return at("ASSIGN", 1);
        if (at("$")) return at("IDENT", 1) && at("ASSIGN", 2);
        return false;
    }

    // The Pair holds the key first and the value second. The caller must have checked at_named or
    // at_named_item, as the last branch takes its token to be "${" without testing it.
    NodePtr parse_named() {
        int line = peek().line;
        auto pair = detail::node(K::Pair, line);
        if (at("IDENT") || at("LITERAL")) {
            pair->add(literal(next().value, line));
        } else if (at("$")) {
            next();
            pair->add(variable(next().value, line));
        } else {
            next();  // ${
            pair->add(parse_sterm());
            expect("}");
        }
        expect("ASSIGN");
        pair->add(parse_expr());
        return pair;
    }

    // In a hash "${" can only start a key. In an argument list it may also start an ordinary
    // expression, which is why at_named leaves it out.
    bool at_named_item() const { return at("${") || at_named(); }

    // An argument that starts with a dotted name. "a.b = expr": the
    // assignment is made where the call is, and its value is passed under
    // the empty name, as the language does. Otherwise the name begins an
    // ordinary expression. The name is parsed once either way (parsing it
    // again for the expression would double the time at each nested level).
    NodePtr try_dotted_assign() {
        // Returns null with nothing consumed, so the caller can go on to its other tests.
        if (!(at("IDENT") && at("DOT", 1))) return nullptr;
        NodePtr lv = parse_ident();
        if (!at("ASSIGN")) {
            // None of the levels between parse_expr and parse_primary reads a token before its
            // first operand, so the parsed name becomes that operand. "a.b + 1" thus gets its
            // normal precedence.
            pending_ = std::move(lv);
            return parse_expr();
        }
        next();
        auto pair = detail::node(K::Pair, lv->line);
        pair->add(literal("", lv->line));
        auto a = detail::node(K::Assign, lv->line);
        a->add(std::move(lv));
        a->add(parse_expr());
        pair->add(std::move(a));
        return pair;
    }

    // Commas are optional. The list ends at the first token that cannot start an argument, such as
    // ";" or a modifier: in "INCLUDE x a = 1 IF y" it stops at IF.
    void parse_bare_args(Node& args) {
        for (;;) {
            if (at("COMMA")) {
                next();
            } else if (NodePtr pair = try_dotted_assign()) {
                args.add(std::move(pair));
            } else if (at_named()) {
                args.add(parse_named());
            } else if (starts_expr()) {
                args.add(parse_expr());
            } else {
                return;
            }
        }
    }

    // Called after the "(" and consumes the ")". Unlike in a bare list, a token that starts no
    // argument is an error, which also ends the loop at EOF.
    void parse_paren_args(Node& args) {
        Nest nest(*this);
        while (!at(")")) {
            if (at("COMMA")) {
                next();
            } else if (NodePtr pair = try_dotted_assign()) {
                args.add(std::move(pair));
            } else if (at_named()) {
                args.add(parse_named());
            } else if (starts_expr()) {
                args.add(parse_expr());
            } else {
                fail_unexpected();
            }
        }
        next();
    }

    // ---------------------------------------------------------- expressions

    static NodePtr literal(std::string text, int line) {
        auto n = detail::node(K::Literal, line);
        n->lit = Value(std::move(text));
        return n;
    }

    // Builds the same shape that parse_ident gives for a plain name: an Ident with one Seg that
    // holds one Literal.
    static NodePtr variable(std::string name, int line) {
        auto id = detail::node(K::Ident, line);
        auto seg = detail::node(K::Seg, line);
        seg->add(literal(std::move(name), line));
        id->add(std::move(seg));
        return id;
    }

    static NodePtr binary(K k, NodePtr l, NodePtr r, Op op = Op::Add) {
        // l->line has to be read before l is moved into the node. For And and Or the kind already
        // names the operator, so the flag is left at its default.
        auto n = detail::node(k, l->line);
        n->flag = static_cast<std::uint8_t>(op);
        n->add(std::move(l));
        n->add(std::move(r));
        return n;
    }

    // Both branches are full expressions, so the operator groups to the right: "a ? b : c ? d : e"
    // gives Ternary(a, b, Ternary(c, d, e)).
    NodePtr parse_expr() {
        Nest nest(*this);
        NodePtr c = parse_or();
        if (!at("?")) return c;
        next();
        NodePtr a = parse_expr();
        expect(":");
        NodePtr b = parse_expr();
        auto n = detail::node(K::Ternary, c->line);
        n->add(std::move(c));
        n->add(std::move(a));
        n->add(std::move(b));
        return n;
    }

    // From here down, each level takes its operands from the next tighter one, so "a || b && c"
    // gives Or(a, And(b, c)). The loops group to the left and add no depth, so a long chain does
    // not run into kMaxNesting.
    NodePtr parse_or() {
        NodePtr l = parse_and();
        while (at("OR")) {
            next();
            l = binary(K::Or, std::move(l), parse_and());
        }
        return l;
    }

    NodePtr parse_and() {
        NodePtr l = parse_eq();
        while (at("AND")) {
            next();
            l = binary(K::And, std::move(l), parse_eq());
        }
        return l;
    }

    NodePtr parse_eq() {
        NodePtr l = parse_rel();
        // CMPOP covers equality and ordering, so the value has to be checked as well. Ordering
        // binds tighter: "a < b == c" compares the result of "a < b" with c.
        while (at("CMPOP") && (peek().value == "==" || peek().value == "!=")) {
            Op op = cmp_op(next().value);
            l = binary(K::Binop, std::move(l), parse_rel(), op);
        }
        return l;
    }

    NodePtr parse_rel() {
        NodePtr l = parse_add();
        while (at("CMPOP") && peek().value != "==" && peek().value != "!=") {
            Op op = cmp_op(next().value);
            l = binary(K::Binop, std::move(l), parse_add(), op);
        }
        return l;
    }

    NodePtr parse_add() {
        NodePtr l = parse_mul();
        for (;;) {
            // "+", "-" and "_" share one level: "1 + 2 _ 3" concatenates the sum 3 with 3. A "-1"
            // without a space is a NUMBER token and does not continue the expression.
            Op op;
            if (at("+"))
                op = Op::Add;
            else if (at("BINOP") && peek().value == "-")
                op = Op::Sub;
            else if (at("CAT"))
                op = Op::Cat;
            else
                return l;
            next();
            l = binary(K::Binop, std::move(l), parse_mul(), op);
        }
    }

    NodePtr parse_mul() {
        NodePtr l = parse_unary();
        for (;;) {
            Op op;
            if (at("BINOP") && peek().value == "*")
                op = Op::Mul;
            else if (at("/"))
                op = Op::Div;
            else if ((at("BINOP") && peek().value == "%") || at("MOD"))
                op = Op::Mod;
            else
                return l;
            next();
            l = binary(K::Binop, std::move(l), parse_unary(), op);
        }
    }

    NodePtr parse_unary() {
        Nest nest(*this);
        // With a pending term, the current token stands behind that term and not before it. In
        // "f(a.b !c)" the "!" must not negate a.b; it starts the second argument.
        if (!pending_ && at("NOT")) {
            next();
            return negate(parse_unary());
        }
        NodePtr l = parse_primary();
        // div binds tighter than "*" and than "!": "a * b div c" gives Mul(a, IntDiv(b, c)), and
        // "!a div b" gives Not(IntDiv(a, b)).
        while (at("DIV")) {
            next();
            l = binary(K::Binop, std::move(l), parse_primary(), Op::IntDiv);
        }
        return l;
    }

    NodePtr parse_primary() {
        Nest nest(*this);
        // The move must leave pending_ empty, or the next operand would be the same term again.
        if (pending_) return std::move(pending_);
        if (at("(")) {
            int line = next().line;
            NodePtr e = parse_expr();
            // Inside parentheses an assignment may be part of an expression, as in "(x = 5) + 1".
            if (at("ASSIGN") && (e->kind == K::Ident || e->kind == K::Literal)) {
                next();
                auto a = detail::node(K::Assign, line);
                a->add(std::move(e));
                a->add(parse_expr());
                e = std::move(a);
            }
            expect(")");
            return e;
        }
        return parse_term();
    }

    NodePtr parse_term() {
        Nest nest(*this);
        int line = peek().line;
        if (at("[")) {
            next();
            if (at("]")) {
                next();
                return detail::node(K::ListLit, line);
            }
            // A range and a list start alike, so the first item is read before the token after it
            // decides: "[1..5]" has TO there and becomes Range(1, 5).
            NodePtr first = parse_term();
            if (at("TO")) {
                if (first->kind == K::ListLit || first->kind == K::HashLit) fail_unexpected();
                next();
                auto r = detail::node(K::Range, line);
                r->add(std::move(first));
                r->add(parse_sterm());
                expect("]");
                return r;
            }
            auto l = detail::node(K::ListLit, line);
            l->add(std::move(first));
            // Items are terms, with or without commas, so "[1 2 3]" is valid and "[a + 1]" is not.
            // At EOF parse_term fails, which ends the loop.
            while (!at("]")) {
                if (at("COMMA")) {
                    next();
                    continue;
                }
                l->add(parse_term());
            }
            next();
            return l;
        }
        if (at("{")) {
            next();
            auto h = detail::node(K::HashLit, line);
            while (!at("}")) {
                if (at("COMMA")) {
                    next();
                    continue;
                }
                // Keys must be followed by "=" or "=>", which share the type ASSIGN. This check
                // also ends the loop at EOF.
                if (!at_named_item()) fail_unexpected();
                h->add(parse_named());
            }
            next();
            return h;
        }
        if (at("REF")) throw ParseError("references (\\) are not supported", line);
        return parse_sterm();
    }

    NodePtr parse_sterm() {
        int line = peek().line;
        if (at("LITERAL")) return literal(next().value, line);
        if (at("NUMBER")) {
            auto n = detail::node(K::Literal, line);
            try {
                n->lit = number_literal(next().value);
            } catch (ParseError& e) {
                // The error is caught by reference, so the bare throw passes on the same object
                // with its line corrected.
                e.line = line;
                throw;
            }
            return n;
        }
        if (at("QUOTED")) return quoted(next());
        if (at("IDENT") || at("$") || at("${")) return parse_ident();
        fail_unexpected();
    }

    NodePtr quoted(const Tok& t) {
        auto q = detail::node(K::Quoted, t.line);
        for (const auto& part : t.parts) {
            if (!part.var) {
                q->add(literal(part.text, part.line));
                continue;
            }
            // Each variable part is tokenised again and read by a parser of its own, so the outer
            // pos_ and pending_ are not touched. The part is read by parse_ident, so it may have
            // dots and arguments but no operators: "${a + 1}" is an error.
            std::vector<Tok> sub;
            Lexer lex(sub);
            lex.tokenise(part.text, part.line);
            // The ";" ends the loop below, and EOF keeps the last token of the list what peek
            // expects.
            sub.push_back(Tok{";", ";", part.line, {}});
            sub.push_back(Tok{"EOF", "", part.line, {}});
            Parser inner(std::move(sub), doc_);
            // Takes over the current depth; otherwise strings nested inside arguments of strings
            // would each start again from zero and escape the limit.
            inner.depth_ = depth_;
            while (!inner.at(";")) q->add(inner.parse_ident());
        }
        return q;
    }

    NodePtr parse_item() {
        int line = peek().line;
        if (at("IDENT")) return literal(next().value, line);
        if (at("${")) {
            next();
            // The braces hold a single scalar term, such as a variable or a string, whose value
            // serves as the name.
            NodePtr e = parse_sterm();
            expect("}");
            return e;
        }
        if (at("$")) {
            next();
            if (!at("IDENT")) fail_unexpected();
            return variable(next().value, line);
        }
        fail_unexpected();
    }

    NodePtr parse_ident() {
        Nest nest(*this);
        int line = peek().line;
        auto id = detail::node(K::Ident, line);
        id->add(parse_node());
        while (at("DOT")) {
            next();
            // The lexer reads the end of "a.1.2" as the one number "1.2", so it is split at the
            // dots again: the first pass takes "1" and sets start to 2, the second takes "2" and
            // stops. The result is three segments: a, 1 and 2.
            if (at("NUMBER")) {
                std::string num = next().value;
                std::size_t start = 0;
                for (;;) {
                    std::size_t dot = num.find('.', start);
                    auto seg = detail::node(K::Seg, line);
                    seg->add(literal(num.substr(start, dot == std::string::npos ? dot : dot - start), line));
                    id->add(std::move(seg));
                    if (dot == std::string::npos) break;
                    start = dot + 1;
                }
            } else {
                id->add(parse_node());
            }
        }
        return id;
    }

    NodePtr parse_node() {
        auto seg = detail::node(K::Seg, peek().line);
        seg->add(parse_item());
        if (at("(")) {
            next();
            auto args = detail::node(K::Args, seg->line);
            parse_paren_args(*args);
            seg->add(std::move(args));
            // Tells "f()" from "f", and says that the second kid is the argument list.
            seg->flag = 1;
        }
        return seg;
    }
};

}  // namespace

DocumentPtr parse(std::string_view text, const std::string& name) {
    auto doc = std::make_shared<Document>();
    doc->name = name;
    try {
        // split_text is inside the try block because it throws ParseError too. On failure the
        // partly filled document is dropped, so callers get either a complete document or an
        // exception.
        Parser parser(split_text(text), *doc);
        doc->body = parser.parse_template();
    } catch (const ParseError& e) {
        throw Exception("file", "parse error - " + name + " line " + std::to_string(e.line) + ": " + e.msg);
    }
    return doc;
}

}  // namespace tt2

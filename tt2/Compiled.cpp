// The compiled form of a template: its node tree as bytes, read back without
// parsing text (a template is loaded from it at a fraction of what parsing
// the template or a JSON document of its tree costs), and checked node by
// node so that damaged data is refused instead of rendered.
//
//   form     = MAGIC version:u8 name:string body:node count:varint (name:string block:node)*
//   node     = kind:varint flag:u8 line:varint text:string literal children:varint node*
//   literal  = 0 (none) | 1 text:string | 2 integer:8 bytes | 3 real:8 bytes (little-endian)
//   string   = length:varint bytes
//   varint   = 7 bits a byte, low bits first, the high bit set on all but the last
//
// The form ends where its last block ends.

#include <bit>
#include <limits>

#include "tt2/detail/Ast.hpp"

namespace tt2 {
namespace {

using detail::K;
using detail::Node;
using detail::NodePtr;
constexpr std::string_view kMagic = "tt2-compiled\n";
// Node kinds and operators are stored as their enum numbers, so reordering either enum changes the
// meaning of stored forms just as a new layout does, and needs a new version.
constexpr std::uint8_t kVersion = 2;
// Bounds the recursion of FormReader::node, so that deeply nested data ends in an error and not in
// a stack overflow.
constexpr int kMaxDepth = 400;

// These tags are written into the form, so their numbers must stay as they are within a version.
enum Literal : std::uint8_t { kNone, kText, kInteger, kReal, kUnstored };

class FormWriter {
public:
    std::string out;
    void byte(std::uint8_t b) { out.push_back(static_cast<char>(b)); }
    // Writes the low seven bits first: 300 becomes 0xAC 0x02, since 300 = 2 * 128 + 44 and 44 with
    // the high bit set is 0xAC. Zero takes one byte.
    void varint(std::uint64_t v) {
        while (v >= 0x80) {
            byte(static_cast<std::uint8_t>(v | 0x80));
            v >>= 7;
        }
        byte(static_cast<std::uint8_t>(v));
    }
    void fixed(std::uint64_t v) {
        // Shifting, instead of copying memory, gives the same byte order on every host.
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void text(std::string_view s) {
        varint(s.size());
        out.append(s);
    }
    void literal(const Value& v) {
        switch (v.type()) {
            case Value::Type::Undef: byte(kNone); break;
            case Value::Type::Text:
                byte(kText);
                text(*v.text_ptr());
                break;
            case Value::Type::Int:
                byte(kInteger);
                fixed(static_cast<std::uint64_t>(*v.integer()));
                break;
            case Value::Type::Real:
                byte(kReal);
                // Stores the exact bits of the double, so no rounding through text can change a
                // number.
                fixed(std::bit_cast<std::uint64_t>(v.number()));
                break;
            default: byte(kUnstored);  // no literal of the parser's; refused when loaded
        }
    }
    void node(const Node& n) {
        varint(static_cast<std::uint64_t>(n.kind));
        byte(n.flag);
        // Going through 32 bits keeps a negative line from being widened to a ten-byte number. As
        // a value above the int range, it is refused on loading.
        varint(static_cast<std::uint32_t>(n.line));
        text(n.text);
        literal(n.lit);
        varint(n.kids.size());
        for (const auto& k : n.kids) node(*k);
    }
};

// Being [[noreturn]], it lets the functions that return a value end in a call to it without a
// return statement.
[[noreturn]] void damaged(const std::string& why) { throw Exception("file", "damaged compiled template: " + why); }

bool is_expr(K k) {
    switch (k) {
        case K::Literal:
        case K::Quoted:
        case K::Ident:
        case K::ListLit:
        case K::Range:
        case K::HashLit:
        case K::Binop:
        case K::Not:
        case K::And:
        case K::Or:
        case K::Ternary:
        case K::Assign: return true;
        default: return false;
    }
}

// Relies on the order of K: kinds declared before Literal count as statements, so a new kind's
// place in the enum decides whether a block accepts it.
bool is_statement(K k) { return k < K::Literal || is_expr(k); }

void need(bool ok, const char* why) {
    if (!ok) damaged(why);
}

// Checks that a node has the shape its kind needs.
void check(const Node& n) {
    const auto& c = n.kids;
    // Looks mostly at direct children, which is enough because the reader has already checked each
    // child before its parent.
    auto kind_of = [&](std::size_t i) { return c[i]->kind; };
    // True when no child is left from `from` on, so a Switch without any Case passes. Rules that
    // need a child test the count themselves.
    auto all = [&](std::size_t from, auto pred) {
        for (std::size_t i = from; i < c.size(); ++i)
            if (!pred(c[i]->kind)) return false;
        return true;
    };
    auto exprs = [&](std::size_t from) { return all(from, is_expr); };
    // What can be assigned to: a variable path or a literal name.
    auto lvalue = [](K k) { return k == K::Ident || k == K::Literal; };
    switch (n.kind) {
        case K::Block: need(all(0, is_statement), "block"); break;
        case K::Text:
        case K::Next:
        case K::Last:
        case K::Return:
        case K::Stop:
        case K::Clear:
        case K::Literal: need(c.empty(), "leaf"); break;
        case K::Get:
        case K::Call:
        case K::Not: need(c.size() == 1 && exprs(0), "unary"); break;
        case K::Set: need(!c.empty() && all(0, [](K k) { return k == K::Assign; }), "set"); break;
        case K::If: {
            // Children are pairs of condition and block, and flag 1 adds a final ELSE block. With
            // flag 1 and five children, 0 and 2 are conditions and 1, 3 and 4 are blocks.
            need(n.flag <= 1 && c.size() >= 2u + n.flag && (c.size() - n.flag) % 2 == 0, "if");
            for (std::size_t i = 0; i < c.size(); ++i) {
                bool cond = i % 2 == 0 && i + n.flag < c.size();
                need(cond ? is_expr(kind_of(i)) : kind_of(i) == K::Block, "if part");
            }
            break;
        }
        case K::Foreach:
        case K::While: need(c.size() == 2 && is_expr(kind_of(0)) && kind_of(1) == K::Block, "loop"); break;
        case K::Switch:
            need(!c.empty() && is_expr(kind_of(0)) && all(1, [](K k) { return k == K::Case; }), "switch");
            break;
        case K::Case:
            // With the flag set there is no value to match, just the block.
            need(n.flag ? c.size() == 1 && kind_of(0) == K::Block
                        : c.size() == 2 && is_expr(kind_of(0)) && kind_of(1) == K::Block,
                 "case");
            break;
        case K::Include:
        case K::Process:
        case K::Use:
        case K::Throw: need(c.size() == 2 && kind_of(0) == K::Names && kind_of(1) == K::Args, "names"); break;
        case K::Insert: need(c.size() == 1 && kind_of(0) == K::Names, "insert"); break;
        case K::Wrapper:
        case K::Filter:
            need(c.size() == 3 && kind_of(0) == K::Names && kind_of(1) == K::Args && kind_of(2) == K::Block,
                 "wrapper");
            break;
        case K::Macro:
            need(c.size() == 2 && kind_of(0) == K::Block && kind_of(1) == K::Names, "macro");
            // Parameters must be plain text names, which the kind of the Names node alone does not
            // ensure.
            for (const auto& p : c[1]->kids) need(p->kind == K::Literal && p->lit.is_text(), "macro parameter");
            break;
        case K::Capture: need(c.size() == 2 && lvalue(kind_of(0)) && kind_of(1) == K::Block, "capture"); break;
        case K::Try: {
            need(!c.empty() && kind_of(0) == K::Block, "try");
            // Any number of Catch parts may follow the block, but a Final part has to be the last
            // child.
            for (std::size_t i = 1; i < c.size(); ++i)
                need(kind_of(i) == K::Catch || (kind_of(i) == K::Final && i + 1 == c.size()), "try part");
            break;
        }
        case K::Catch:
        case K::Final:
        case K::AnonBlock: need(c.size() == 1 && kind_of(0) == K::Block, "block holder"); break;
        case K::Quoted:
        case K::ListLit: need(exprs(0), "items"); break;
        case K::Ident: need(!c.empty() && all(0, [](K k) { return k == K::Seg; }), "ident"); break;
        case K::Seg:
            // With the flag set, the segment carries call arguments after its name.
            need(n.flag ? c.size() == 2 && is_expr(kind_of(0)) && kind_of(1) == K::Args
                        : c.size() == 1 && is_expr(kind_of(0)),
                 "segment");
            break;
        case K::Args: need(all(0, [](K k) { return is_expr(k) || k == K::Pair; }), "args"); break;
        case K::Pair:
        case K::Range:
        case K::And:
        case K::Or: need(c.size() == 2 && exprs(0), "binary"); break;
        case K::HashLit: need(all(0, [](K k) { return k == K::Pair; }), "hash"); break;
        case K::Binop:
            // The flag holds the operator's number, so it is checked against the enum's range
            // here.
            need(c.size() == 2 && exprs(0) && n.flag < static_cast<int>(detail::Op::Count_), "operator");
            break;
        case K::Ternary: need(c.size() == 3 && exprs(0), "ternary"); break;
        case K::Assign: need(c.size() == 2 && lvalue(kind_of(0)) && is_expr(kind_of(1)), "assign"); break;
        case K::Names: need(exprs(0), "names"); break;
        case K::Count_: damaged("kind");
    }
}

class FormReader {
public:
    explicit FormReader(std::string_view data) : data_(data) {}
    bool done() const { return pos_ == data_.size(); }
    std::uint8_t byte() {
        need(pos_ < data_.size(), "truncated");
        return static_cast<std::uint8_t>(data_[pos_++]);
    }
    std::uint64_t varint() {
        std::uint64_t v = 0;
        // Ten bytes carry 64 bits; a tenth byte that still announces another one is refused, so
        // the shift never reaches the width of the type.
        for (int shift = 0; shift < 64; shift += 7) {
            const std::uint8_t b = byte();
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        damaged("number");
    }
    std::uint64_t fixed() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(byte()) << (8 * i);
        return v;
    }
    std::string text() {
        const std::uint64_t n = varint();
        // Compares with what is left instead of adding n to pos_, since that sum could wrap around
        // for a huge length and pass.
        need(n <= data_.size() - pos_, "truncated");
        std::string s(data_.substr(pos_, n));
        pos_ += n;
        return s;
    }
    bool starts_with(std::string_view prefix) {
        if (!data_.starts_with(prefix)) return false;
        // Sets the position from the start of the data, so this is meant for the first read.
        pos_ = prefix.size();
        return true;
    }
    Value literal() {
        switch (byte()) {
            case kNone: return Value();
            case kText: return Value(text());
            case kInteger: return Value(static_cast<std::int64_t>(fixed()));
            case kReal: return Value(std::bit_cast<double>(fixed()));
            // Also catches kUnstored, the tag written for values that no literal can hold.
            default: damaged("literal");
        }
    }
    NodePtr node(int depth) {
        need(depth < kMaxDepth, "too deep");
        const std::uint64_t kind = varint();
        // Must come before the cast to K, so that check() is given just known kinds.
        need(kind < static_cast<std::uint64_t>(K::Count_), "node kind");
        const std::uint8_t flag = byte();
        const std::uint64_t line = varint();
        need(line <= static_cast<std::uint64_t>(std::numeric_limits<int>::max()), "line");
        auto n = detail::node(static_cast<K>(kind), static_cast<int>(line));
        n->flag = flag;
        n->text = text();
        n->lit = literal();
        const std::uint64_t count = varint();
        // Every child takes at least six bytes: no count beyond what is left.
        need(count <= (data_.size() - pos_) / 6, "truncated");
        // The six bytes are one each for kind, flag, line, text length, literal tag and child
        // count. With 60 bytes left at most ten children pass, so a forged count cannot make this
        // reserve a huge amount.
        n->kids.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) n->add(node(depth + 1));
        // Runs after the children are attached, because the rules look at their number and kinds.
        check(*n);
        return n;
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

}  // namespace

// Writes the fields in the order in which load_compiled reads them; the two must be changed
// together, along with kVersion.
std::string compiled_form(const Document& doc) {
    FormWriter w;
    w.out.append(kMagic);
    w.byte(kVersion);
    w.text(doc.name);
    w.node(*doc.body);
    w.varint(doc.blocks.size());
    for (const auto& [name, body] : doc.blocks) {
        w.text(name);
        w.node(*body);
    }
    // A member of a local object is not moved on return by itself, so without std::move the whole
    // string would be copied.
    return std::move(w.out);
}

DocumentPtr load_compiled(std::string_view data) {
    FormReader r(data);
    need(r.starts_with(kMagic), "format");
    // Tested before anything else is decoded, so that a form of another layout is refused and not
    // misread.
    need(r.byte() == kVersion, "version");
    auto doc = std::make_shared<Document>();
    doc->name = r.text();
    doc->body = r.node(0);
    need(doc->body->kind == K::Block, "body");
    const std::uint64_t count = r.varint();
    // The count needs no limit of its own: each round reads at least one byte, so a count that is
    // too large ends as "truncated".
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string name = r.text();
        NodePtr b = r.node(0);
        need(b->kind == K::Block, "block body");
        // If a name occurs twice, the later block replaces the earlier one.
        doc->blocks[std::move(name)] = std::move(b);
    }
    // Without this, a valid form followed by extra bytes would load as if it were whole.
    need(r.done(), "trailing bytes");
    return doc;
}

}  // namespace tt2

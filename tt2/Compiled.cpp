// The compiled form of a template: its node tree as plain JSON arrays
// [kind, flag, line, text, literal, [children...]], checked node by node when
// loaded so that damaged data is refused instead of rendered.

#include "tt2/detail/Ast.hpp"

namespace tt2 {
namespace {

using detail::K;
using detail::Node;
using detail::NodePtr;
using json = nlohmann::json;

constexpr const char* kFormat = "tt2-compiled";
constexpr int kVersion = 1;
constexpr int kMaxDepth = 400;

json to_data(const Node& n) {
    json kids = json::array();
    for (const auto& k : n.kids) kids.push_back(to_data(*k));
    return json::array({static_cast<int>(n.kind), n.flag, n.line, n.text, n.lit.to_json(), std::move(kids)});
}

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

bool is_statement(K k) { return k < K::Literal || is_expr(k); }

void need(bool ok, const char* why) {
    if (!ok) damaged(why);
}

// Checks that a node has the shape its kind needs.
void check(const Node& n) {
    const auto& c = n.kids;
    auto kind_of = [&](std::size_t i) { return c[i]->kind; };
    auto all = [&](std::size_t from, auto pred) {
        for (std::size_t i = from; i < c.size(); ++i)
            if (!pred(c[i]->kind)) return false;
        return true;
    };
    auto exprs = [&](std::size_t from) { return all(from, is_expr); };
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
            for (const auto& p : c[1]->kids) need(p->kind == K::Literal && p->lit.is_text(), "macro parameter");
            break;
        case K::Capture: need(c.size() == 2 && lvalue(kind_of(0)) && kind_of(1) == K::Block, "capture"); break;
        case K::Try: {
            need(!c.empty() && kind_of(0) == K::Block, "try");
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
            need(c.size() == 2 && exprs(0) && n.flag < static_cast<int>(detail::Op::Count_), "operator");
            break;
        case K::Ternary: need(c.size() == 3 && exprs(0), "ternary"); break;
        case K::Assign: need(c.size() == 2 && lvalue(kind_of(0)) && is_expr(kind_of(1)), "assign"); break;
        case K::Names: need(exprs(0), "names"); break;
        case K::Count_: damaged("kind");
    }
}

NodePtr from_data(const json& j, int depth) {
    need(depth < kMaxDepth, "too deep");
    need(j.is_array() && j.size() == 6, "node");
    need(j[0].is_number_integer() && j[1].is_number_integer() && j[2].is_number_integer() && j[3].is_string() &&
             j[5].is_array(),
         "node fields");
    auto kind = j[0].get<std::int64_t>();
    auto flag = j[1].get<std::int64_t>();
    need(kind >= 0 && kind < static_cast<int>(K::Count_) && flag >= 0 && flag < 256, "node kind");
    auto n = detail::node(static_cast<K>(kind), static_cast<int>(j[2].get<std::int64_t>()));
    n->flag = static_cast<std::uint8_t>(flag);
    n->text = j[3].get<std::string>();
    need(j[4].is_null() || j[4].is_string() || j[4].is_number(), "literal");
    n->lit = Value::from_json(j[4]);
    for (const auto& k : j[5]) n->add(from_data(k, depth + 1));
    check(*n);
    return n;
}

}  // namespace

json compiled_form(const Document& doc) {
    json blocks = json::object();
    for (const auto& [name, body] : doc.blocks) blocks[name] = to_data(*body);
    return json{{"format", kFormat},
                {"version", kVersion},
                {"name", doc.name},
                {"body", to_data(*doc.body)},
                {"blocks", std::move(blocks)}};
}

namespace {
DocumentPtr load_document(const json& data) {
    need(data.is_object(), "not an object");
    need(data.value("format", "") == kFormat, "format");
    need(data.contains("version") && data["version"] == kVersion, "version");
    need(data.contains("name") && data["name"].is_string(), "name");
    need(data.contains("body") && data.contains("blocks") && data["blocks"].is_object(), "parts");
    auto doc = std::make_shared<Document>();
    doc->name = data["name"].get<std::string>();
    doc->body = from_data(data["body"], 0);
    need(doc->body->kind == K::Block, "body");
    for (auto it = data["blocks"].begin(); it != data["blocks"].end(); ++it) {
        NodePtr b = from_data(it.value(), 0);
        need(b->kind == K::Block, "block body");
        doc->blocks[it.key()] = std::move(b);
    }
    return doc;
}

}  // namespace

DocumentPtr load_compiled(const json& data) {
    try {
        return load_document(data);
    } catch (const json::exception& e) {
        damaged(e.what());
    }
}

}  // namespace tt2

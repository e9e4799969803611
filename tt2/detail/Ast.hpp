// The parsed form of a template: a tree of uniform nodes. The same tree is what
// the compiled form stores, so every node is kind + flag + line + text +
// literal + children, and the loader checks each kind's shape.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tt2/Engine.hpp"
#include "tt2/Value.hpp"

namespace tt2::detail {

enum class K : std::uint8_t {
    // statements
    Block,      // kids: statements
    Text,       // text
    Get,        // kids: expr
    Call,       // kids: expr
    Set,        // kids: Assign...; flag 1: DEFAULT
    If,         // kids: cond block [cond block]... [else-block]; flag 1: has an else block
    Foreach,    // text: variable ("" imports hash items); kids: list block
    While,      // kids: cond block
    Next,
    Last,
    Return,
    Stop,
    Clear,
    Switch,     // kids: expr Case...
    Case,       // kids: [match] block; flag 1: default case (no match)
    Include,    // kids: Names Args
    Process,    // kids: Names Args
    Insert,     // kids: Names
    Wrapper,    // kids: Names Args block
    Filter,     // text: alias; kids: Names(one) Args block
    Use,        // text: variable; kids: Names(one) Args
    Macro,      // text: name; kids: block Names(parameter literals); flag 1: has parameters
    Capture,    // kids: lvalue block
    Try,        // kids: block Catch... [Final]
    Catch,      // text: type ("" default); kids: block
    Final,      // kids: block
    Throw,      // kids: Names(one) Args
    AnonBlock,  // kids: block
    // expressions
    Literal,    // lit
    Quoted,     // kids: parts
    Ident,      // kids: Seg...
    Seg,        // kids: name [Args]; flag 1: has arguments
    Args,       // kids: positional exprs and Pair (named)
    Pair,       // kids: key value
    ListLit,    // kids: items
    Range,      // kids: from to
    HashLit,    // kids: Pair...
    Binop,      // flag: Op; kids: l r
    Not,        // kids: e
    And,        // kids: l r
    Or,         // kids: l r
    Ternary,    // kids: c a b
    Assign,     // kids: lvalue expr; as an expression gives the value
    Names,      // kids: name exprs (joined by '+')
    Count_      // number of kinds
};

enum class Op : std::uint8_t { Add, Sub, Mul, Div, Mod, IntDiv, Cat, Eq, Ne, Lt, Gt, Le, Ge, Count_ };

struct Node;
using NodePtr = std::unique_ptr<Node>;

struct Node {
    K kind;
    std::uint8_t flag = 0;
    int line = 0;
    std::string text;
    Value lit;
    std::vector<NodePtr> kids;

    Node(K k, int ln) : kind(k), line(ln) {}
    Node* add(NodePtr n) {
        kids.push_back(std::move(n));
        return kids.back().get();
    }
};

inline NodePtr node(K k, int line) { return std::make_unique<Node>(k, line); }

}  // namespace tt2::detail

namespace tt2 {

class Document {
public:
    std::string name;
    detail::NodePtr body;                          // a Block
    std::map<std::string, detail::NodePtr> blocks;  // BLOCK name -> Block
};

}  // namespace tt2

// Expressions, patterns, blocks and statements.
#include <string>

#include "syntax/internal.h"
#include "syntax/parse.h"

namespace tessoc::syntax {

using namespace detail;

namespace {

// A left-nested chain (binary operators, method calls) makes a tree as deep
// as it is long; this bounds it together with the nesting depth.
constexpr int kMaxChain = 1024;

// Binding strength, weakest first. parse_binary_rhs compares these as plain integers and asks for
// `prec + 1` on the right side of a left-associative operator, so the values must stay ordered and
// consecutive. kAny sits below the real operators and accepts them all.
enum Prec : int {
  kAny = 0,
  kAssign = 1,
  kRange = 2,
  kOr = 3,
  kAnd = 4,
  kCompare = 5,
  kBitOr = 6,
  kBitXor = 7,
  kBitAnd = 8,
  kShift = 9,
  kSum = 10,
  kProduct = 11,
  // Tighter than every binary operator but looser than a unary one: in `-a as T` parse_unary has
  // already finished `-a` before the loop sees `as`, so the cast covers the negation.
  kCast = 12,
};

// Selects how parse_binary_rhs reads the right operand and which node it builds; the binding
// strength is kept apart in Prec.
enum class OpKind { Binary, Compare, Assign, CompoundAssign, Range, Cast };

struct BinOp {
  Prec prec;
  OpKind kind;
  // Number of tokens the operator takes up. Punctuation arrives one character per token, so `<<=`
  // is 3, while the keyword `as` is 1.
  size_t len;
};

// Looks at the operator under the cursor without consuming it. An empty result means the
// expression ends here, whether at the end of input or at a token that is no operator.
std::optional<BinOp> peek_binop(const ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return std::nullopt;
  if (t->is_keyword("as")) return BinOp{kCast, OpKind::Cast, 1};
  if (!t->is_punct()) return std::nullopt;
  struct Entry {
    std::string_view text;
    Prec prec;
    OpKind kind;
  };
  // The first match wins and peek_punct also matches a prefix of a longer run, so a longer
  // spelling must come before its own prefix: `<<=`, then `<<`, then `<`. With `<` first, `a << b`
  // would be read as a comparison.
  static const Entry kOps[] = {
      {"<<=", kAssign, OpKind::CompoundAssign}, {">>=", kAssign, OpKind::CompoundAssign},
      {"...", kRange, OpKind::Range},           {"..=", kRange, OpKind::Range},
      {"..", kRange, OpKind::Range},            {"||", kOr, OpKind::Binary},
      {"&&", kAnd, OpKind::Binary},             {"==", kCompare, OpKind::Compare},
      {"!=", kCompare, OpKind::Compare},        {"<=", kCompare, OpKind::Compare},
      {">=", kCompare, OpKind::Compare},        {"+=", kAssign, OpKind::CompoundAssign},
      {"-=", kAssign, OpKind::CompoundAssign},  {"*=", kAssign, OpKind::CompoundAssign},
      {"/=", kAssign, OpKind::CompoundAssign},  {"%=", kAssign, OpKind::CompoundAssign},
      {"^=", kAssign, OpKind::CompoundAssign},  {"&=", kAssign, OpKind::CompoundAssign},
      {"|=", kAssign, OpKind::CompoundAssign},  {"<<", kShift, OpKind::Binary},
      {">>", kShift, OpKind::Binary},           {"=>", kAny, OpKind::Binary},  // never an operator
      {"<", kCompare, OpKind::Compare},         {">", kCompare, OpKind::Compare},
      {"=", kAssign, OpKind::Assign},           {"|", kBitOr, OpKind::Binary},
      {"^", kBitXor, OpKind::Binary},           {"&", kBitAnd, OpKind::Binary},
      {"+", kSum, OpKind::Binary},              {"-", kSum, OpKind::Binary},
      {"*", kProduct, OpKind::Binary},          {"/", kProduct, OpKind::Binary},
      {"%", kProduct, OpKind::Binary},
  };
  const char first = t->punct_char();
  for (const auto& e : kOps) {
    if (e.text[0] == first && c.peek_punct(e.text)) {
      // A match guard such as `x if a => b` ends at the arrow. Without this entry the `=` further
      // down the table would match and turn the arrow into an assignment.
      if (e.text == "=>") return std::nullopt;
      return BinOp{e.prec, e.kind, e.text.size()};
    }
  }
  return std::nullopt;
}

struct Ctx {
  // False where a brace after the expression opens a body, as in `if x { .. }`; there `x {` must
  // not start a struct literal. It is handed down through operands, while the contents of a
  // delimited group are read with a fresh parse_expr.
  bool allow_struct = true;
};

Expr make(ExprKind k) { return Expr{k, {}}; }

Expr parse_prec(ParseCursor& c, int min_prec, Ctx ctx);
Expr parse_unary(ParseCursor& c, Ctx ctx);
Expr parse_postfix(ParseCursor& c, Expr e, Ctx ctx, bool stmt_mode);
Expr parse_primary(ParseCursor& c, Ctx ctx);
Expr parse_binary_rhs(ParseCursor& c, Expr lhs, int min_prec, Ctx ctx);

// Decides whether an optional operand follows: the end of a range, or the value of `return` and
// `break`. In `for i in 0.. { }` struct literals are off, so the brace is left to be the loop body
// and the range has no end.
bool is_range_end_start(const ParseCursor& c, Ctx ctx) {
  if (!can_start_expr(c)) return false;
  if (!ctx.allow_struct && c.peek_group(Delimiter::Brace)) return false;
  return true;
}

// Reads to the end of the group and keeps the commas as children. A trailing comma is accepted and
// an empty group adds nothing: `a, b,` gives four children.
void push_expr_list(GroupCursor& g, std::vector<Child>& out) {
  while (!g.at_end()) {
    out.push_back(node(parse_expr(g)));
    if (g.at_end()) break;
    out.push_back(tok(g.expect_punct1(',')));
  }
}

// Takes the parentheses as a group node that keeps both delimiter spans, for function calls and
// method calls alike.
Child args_group(ParseCursor& c) {
  GroupCursor g = parse_parenthesized(c);
  CstGroup grp{Delimiter::Parenthesis, g.open_span(), g.close_span(), {}};
  push_expr_list(g, grp.children);
  return node(std::move(grp));
}

// Precedence climbing: one operand first, then every following operator that binds at least as
// tightly as min_prec. Weaker operators stay unread for the caller.
Expr parse_prec(ParseCursor& c, int min_prec, Ctx ctx) {
  Expr lhs = parse_unary(c, ctx);
  return parse_binary_rhs(c, std::move(lhs), min_prec, ctx);
}

// Folds operators onto lhs. For `a + b * c` the `+` (10) reads its right side at 11, which takes
// in `* c`, giving `a + (b * c)`. For `a - b - c` the right side at 11 stops before the second
// `-`, and the next turn of the loop gives `(a - b) - c`.
Expr parse_binary_rhs(ParseCursor& c, Expr lhs, int min_prec, Ctx ctx) {
  int chain = 0;
  for (;;) {
    auto op = peek_binop(c);
    if (!op || op->prec < min_prec) break;
    // The loop deepens the tree on the left without recursing, so the depth guard does not see it.
    // Chain length and current depth share one limit: at depth 24, 1000 operators fit and the next
    // one throws.
    if (++chain + c.state().depth > kMaxChain) throw SpannedError(c.cursor_span(), "nesting too deep");
    std::vector<Child> ch;
    ch.push_back(node(std::move(lhs)));
    for (size_t i = 0; i < op->len; ++i) ch.push_back(tok(c.next()));
    switch (op->kind) {
      case OpKind::Cast: {
        // The right side of `as` is a type, not an expression. The loop then goes on, so `a as T
        // as U` nests to the left.
        ch.push_back(node(parse_type(c, false)));
        lhs = Expr{ExprKind::Cast, std::move(ch)};
        break;
      }
      case OpKind::Range: {
        // The end is optional, and a range without one simply has no child after the dots. Reading
        // from kRange + 1 lets the end hold `||` and anything tighter, so `a..b + 1` ends at `b +
        // 1`.
        if (is_range_end_start(c, ctx)) ch.push_back(node(parse_prec(c, kRange + 1, ctx)));
        lhs = Expr{ExprKind::Range, std::move(ch)};
        // Ranges do not associate: the end of `a..b` stops before another range operator, and
        // `a..b..c` is rejected here instead of being folded to the left.
        if (auto next = peek_binop(c); next && next->kind == OpKind::Range) c.fail("unexpected token");
        break;
      }
      case OpKind::Assign:
      case OpKind::CompoundAssign: {
        // Reads at the same level, not one above, which makes assignment right-associative: `a = b
        // = c` becomes `a = (b = c)`.
        ch.push_back(node(parse_prec(c, kAssign, ctx)));
        lhs = Expr{op->kind == OpKind::Assign ? ExprKind::Assign : ExprKind::CompoundAssign, std::move(ch)};
        break;
      }
      case OpKind::Compare: {
        ch.push_back(node(parse_prec(c, op->prec + 1, ctx)));
        lhs = Expr{ExprKind::Binary, std::move(ch)};
        // The right side was read above comparison level, so a second comparison is still under
        // the cursor. This rejects `a < b < c` and also mixed forms such as `a < b == c`.
        if (auto next = peek_binop(c); next && next->kind == OpKind::Compare)
          c.fail("comparison operators cannot be chained");
        break;
      }
      case OpKind::Binary: {
        ch.push_back(node(parse_prec(c, op->prec + 1, ctx)));
        lhs = Expr{ExprKind::Binary, std::move(ch)};
        break;
      }
    }
  }
  return lhs;
}

// Reads one operand with its prefixes and suffixes. Prefix operators recurse into this function
// and only the innermost operand reaches parse_postfix, so `-a.b()` negates the result of the
// call.
Expr parse_unary(ParseCursor& c, Ctx ctx) {
  // Operands nested through groups, prefixes or right-hand sides pass through here, so this is
  // where their recursion is counted.
  DepthGuard guard(c);
  // A fragment is one operand, whatever its first token.
  if (c.peek_invisible_group()) return parse_postfix(c, parse_primary(c, ctx), ctx, false);
  // Attributes become the first children of the operand's own node. They bind to that operand
  // alone: inside a larger expression, `#[x] a + b` marks `a`, not the sum.
  if (c.peek() && c.peek()->is_punct('#')) {
    auto attrs = parse_outer_attrs(c);
    Expr e = parse_unary(c, ctx);
    std::vector<Child> ch;
    push_attrs(ch, std::move(attrs));
    // The attributes must stand first, so the children are moved into a new list behind them.
    for (auto& x : e.children) ch.push_back(std::move(x));
    e.children = std::move(ch);
    return e;
  }
  const TokenTree* t = c.peek();
  // The lines below dereference t, so they rely on fail not returning.
  if (!t) c.fail("expected an expression");
  if (t->is_punct('-') || t->is_punct('!') || t->is_punct('*')) {
    Expr e = make(ExprKind::Unary);
    e.children.push_back(tok(c.next()));
    e.children.push_back(node(parse_unary(c, ctx)));
    return e;
  }
  // Takes one `&` at a time. `&&x` arrives as two tokens and becomes a reference to a reference
  // through the recursion.
  if (t->is_punct('&')) {
    Expr e = make(ExprKind::Reference);
    e.children.push_back(tok(c.next()));
    // `raw` is special only when `const` or `mut` follows. Otherwise `&raw` is an ordinary
    // reference to something named `raw`, and the word is left for the recursive call.
    if (c.peek_ident() && c.peek()->is_ident("raw") && (c.peek_keyword("const", 1) || c.peek_keyword("mut", 1))) {
      e.children.push_back(tok(c.next()));
      e.children.push_back(tok(c.next()));
    } else if (auto m = c.eat_keyword("mut")) {
      e.children.push_back(tok(*m));
    }
    e.children.push_back(node(parse_unary(c, ctx)));
    return e;
  }
  // A range without a start. The test for `..` also matches `..=` and `...`, so the length is
  // settled next, before any token is taken. A bare `..` is accepted and has no end child.
  if (c.peek_punct("..")) {
    Expr e = make(ExprKind::Range);
    size_t n = c.peek_punct("..=") || c.peek_punct("...") ? 3 : 2;
    for (size_t i = 0; i < n; ++i) e.children.push_back(tok(c.next()));
    if (is_range_end_start(c, ctx)) e.children.push_back(node(parse_prec(c, kRange + 1, ctx)));
    return e;
  }
  return parse_postfix(c, parse_primary(c, ctx), ctx, false);
}

// Wraps e once per suffix, each time making the previous expression the first child: `a.b()?`
// becomes a Try around a MethodCall around `a`. With stmt_mode set, parentheses and brackets are
// left alone.
Expr parse_postfix(ParseCursor& c, Expr e, Ctx ctx, bool stmt_mode) {
  (void)ctx;
  int chain = 0;
  for (;;) {
    const TokenTree* t = c.peek();
    if (!t) break;
    // Suffixes nest the tree without recursion, so they are bounded in the same way as binary
    // chains.
    if (++chain + c.state().depth > kMaxChain) throw SpannedError(c.cursor_span(), "nesting too deep");
    if (t->is_punct('?')) {
      Expr n = make(ExprKind::Try);
      n.children.push_back(node(std::move(e)));
      n.children.push_back(tok(c.next()));
      e = std::move(n);
      continue;
    }
    // Two dots are a range operator and belong to parse_binary_rhs, so `a..b` ends the operand
    // here.
    if (t->is_punct('.') && !c.peek_punct("..")) {
      const TokenTree* name = c.peek(1);
      if (!name) {
        // Steps over the dot first, so the error is raised at the position after it, where the
        // name was expected.
        c.advance();
        c.fail("expected identifier or integer");
      }
      if (name->is_keyword("await")) {
        Expr n = make(ExprKind::Await);
        n.children.push_back(node(std::move(e)));
        n.children.push_back(tok(c.next()));
        n.children.push_back(tok(c.next()));
        e = std::move(n);
        continue;
      }
      // A tuple index. The tokens of `t.0.1` are `t`, `.` and the single float literal `0.1`, so a
      // float is accepted too and the two-level access is kept as one Field node with that
      // literal.
      if (name->is_literal() && (name->lit_kind() == LitKind::Integer || name->lit_kind() == LitKind::Float)) {
        Expr n = make(ExprKind::Field);
        n.children.push_back(node(std::move(e)));
        n.children.push_back(tok(c.next()));
        n.children.push_back(tok(c.next()));
        e = std::move(n);
        continue;
      }
      if (!name->is_ident()) {
        c.advance();
        c.fail("expected identifier or integer");
      }
      // The dot and the name are taken before it is known whether this is a field or a method;
      // what follows the name decides.
      TokenTree dot = c.next();
      TokenTree ident = c.next();
      std::optional<AngleBracketedArgs> turbofish;
      // `::` takes up two tokens, so the `<` is looked for at offset 2.
      if (c.peek_punct("::") && c.peek(2) && c.peek(2)->is_punct('<')) {
        Toks colons;
        c.eat_punct("::", &colons);
        turbofish = parse_angle_args(c, std::move(colons));
      }
      // Generic arguments commit to a method call, so args_group runs after them even if no
      // parenthesis has been seen. A name with neither is a field.
      if (turbofish || c.peek_group(Delimiter::Parenthesis)) {
        Expr n = make(ExprKind::MethodCall);
        n.children.push_back(node(std::move(e)));
        n.children.push_back(tok(dot));
        n.children.push_back(tok(ident));
        if (turbofish) n.children.push_back(node(std::move(*turbofish)));
        n.children.push_back(args_group(c));
        e = std::move(n);
      } else {
        Expr n = make(ExprKind::Field);
        n.children.push_back(node(std::move(e)));
        n.children.push_back(tok(dot));
        n.children.push_back(tok(ident));
        e = std::move(n);
      }
      continue;
    }
    if (stmt_mode) break;  // only `.` and `?` continue a block-like statement
    if (t->is_group(Delimiter::Parenthesis)) {
      Expr n = make(ExprKind::Call);
      n.children.push_back(node(std::move(e)));
      n.children.push_back(args_group(c));
      e = std::move(n);
      continue;
    }
    if (t->is_group(Delimiter::Bracket)) {
      Expr n = make(ExprKind::Index);
      n.children.push_back(node(std::move(e)));
      GroupCursor g = parse_bracketed(c);
      CstGroup grp{Delimiter::Bracket, g.open_span(), g.close_span(), {}};
      // Exactly one expression is allowed between the brackets; anything left over is an error.
      grp.children.push_back(node(parse_expr(g)));
      if (!g.at_end()) g.fail("expected `]`");
      n.children.push_back(node(std::move(grp)));
      e = std::move(n);
      continue;
    }
    break;
  }
  return e;
}

// `{ field: value, short, ..base }` of a struct literal.
Child parse_struct_body(ParseCursor& c) {
  GroupCursor g = parse_braced(c);
  CstGroup grp{Delimiter::Brace, g.open_span(), g.close_span(), {}};
  while (!g.at_end()) {
    // The base must come last: the loop ends here without looking for a comma, and leftover tokens
    // are an error. A bare `..` with no base is also accepted.
    if (g.peek_punct("..") && !g.peek_punct("..=")) {
      grp.children.push_back(tok(g.next()));
      grp.children.push_back(tok(g.next()));
      if (!g.at_end()) grp.children.push_back(node(parse_expr(g)));
      if (!g.at_end()) g.fail("unexpected token");
      break;
    }
    // A field has no node of its own. Its attributes, name, colon and value are consecutive
    // children of the brace group.
    push_attrs(grp.children, parse_outer_attrs(g));
    const TokenTree* name = g.peek();
    // Tuple structs may name their fields by position, as in `S { 0: x }`. There is no shorthand
    // for a number, so the colon is required.
    if (name && name->is_literal() && name->lit_kind() == LitKind::Integer) {
      grp.children.push_back(tok(g.next()));
      grp.children.push_back(tok(g.expect_punct1(':')));
      grp.children.push_back(node(parse_expr(g)));
    } else {
      grp.children.push_back(tok(g.expect_ident()));
      // Without a colon the field is shorthand, and the name alone stands for it. A `::` is not
      // taken as the separator.
      if (g.peek_punct(":") && !g.peek_punct("::")) {
        grp.children.push_back(tok(g.next()));
        grp.children.push_back(node(parse_expr(g)));
      }
    }
    if (g.at_end()) break;
    grp.children.push_back(tok(g.expect_punct1(',')));
  }
  return node(std::move(grp));
}

// The prefix holds what stood before the braces, such as a label, `unsafe` or `async move`, and
// goes first in the children so that source order is kept.
Expr parse_block_expr(ParseCursor& c, std::vector<Child> prefix) {
  Expr e{ExprKind::Block, std::move(prefix)};
  e.children.push_back(node(parse_block(c)));
  return e;
}

Expr parse_if(ParseCursor& c) {
  Expr e = make(ExprKind::If);
  e.children.push_back(tok(c.next()));
  // Struct literals are off, so the first brace after the condition opens the body. An `if let`
  // needs no case of its own, since parse_primary reads `let` as an expression.
  e.children.push_back(node(parse_prec(c, kAny, Ctx{false})));
  e.children.push_back(node(parse_block(c)));
  if (auto el = c.eat_keyword("else")) {
    e.children.push_back(tok(*el));
    if (c.peek_keyword("if")) {
      // An `else if` recurses directly, without passing through parse_unary, so a long ladder has
      // to count its own depth.
      DepthGuard guard(c);
      e.children.push_back(node(parse_if(c)));
    } else {
      e.children.push_back(node(parse_block(c)));
    }
  }
  return e;
}

Expr parse_match(ParseCursor& c) {
  Expr e = make(ExprKind::Match);
  e.children.push_back(tok(c.next()));
  e.children.push_back(node(parse_prec(c, kAny, Ctx{false})));
  GroupCursor g = parse_braced(c);
  CstGroup grp{Delimiter::Brace, g.open_span(), g.close_span(), {}};
  // Inner attributes can only stand before the first arm, so they are read once, ahead of the
  // loop.
  push_attrs(grp.children, parse_inner_attrs(g));
  while (!g.at_end()) {
    push_attrs(grp.children, parse_outer_attrs(g));
    // Arms are stored flat: pattern, optional guard, arrow, body and comma follow one another as
    // children of the brace group.
    grp.children.push_back(node(parse_pat_multi(g)));
    if (auto kw = g.eat_keyword("if")) {
      grp.children.push_back(tok(*kw));
      grp.children.push_back(node(parse_expr(g)));
    }
    Toks arrow = g.expect_punct("=>");
    push_toks(grp.children, arrow);
    // Read like a statement, so a body in braces ends at its closing brace. In `A => {} -1 => x`
    // the `-1` is the next pattern, not a subtraction from the block.
    Expr body = parse_expr_stmt_like(g, {});
    // Asked before the body is moved into the group on the next line.
    bool block_like = is_block_like(body);
    grp.children.push_back(node(std::move(body)));
    // The comma may be left out after a block-like body and after the last arm; elsewhere its
    // absence is an error.
    if (auto comma = g.eat_punct1(',')) {
      grp.children.push_back(tok(*comma));
    } else if (!block_like && !g.at_end()) {
      g.fail("expected `,`");
    }
  }
  e.children.push_back(node(std::move(grp)));
  return e;
}

// `|a, b: T| body`, with `move`, `async`, `static` and `for<'a>` before.
Expr parse_closure(ParseCursor& c, Ctx ctx) {
  Expr e = make(ExprKind::Closure);
  if (c.peek_keyword("for")) e.children.push_back(node(parse_bound_lifetimes(c)));
  // The keywords are each optional but are accepted in this order only.
  for (const char* kw : {"static", "async", "move"})
    if (auto t = c.eat_keyword(kw)) e.children.push_back(tok(*t));
  // An empty parameter list: the two bars are adjacent tokens, and both are taken as the opening
  // and closing bar.
  if (c.peek_punct("||")) {
    e.children.push_back(tok(c.next()));
    e.children.push_back(tok(c.next()));
  } else {
    e.children.push_back(tok(c.expect_punct1('|')));
    // Testing for the closing bar at the top of each turn also allows a comma right before it, as
    // in `|a, b,|`.
    while (!c.peek_punct("|")) {
      if (c.at_end()) c.fail("expected `|`");
      push_attrs(e.children, parse_outer_attrs(c));
      // A single pattern, without alternatives: parse_pat_multi would take the closing bar as the
      // start of another alternative.
      e.children.push_back(node(parse_pat_single(c)));
      if (c.peek_punct(":") && !c.peek_punct("::")) {
        e.children.push_back(tok(c.next()));
        e.children.push_back(node(parse_type(c)));
      }
      if (c.peek_punct("|")) break;
      e.children.push_back(tok(c.expect_punct1(',')));
    }
    e.children.push_back(tok(c.next()));
  }
  // With a return type the body must be a block. It is wrapped in a Block expression so that the
  // last child is an expression in both forms.
  if (c.peek_punct("->")) {
    Toks arrow;
    c.eat_punct("->", &arrow);
    push_toks(e.children, arrow);
    e.children.push_back(node(parse_type(c, false)));
    Expr body = make(ExprKind::Block);
    body.children.push_back(node(parse_block(c)));
    e.children.push_back(node(std::move(body)));
    return e;
  }
  // The body extends as far as an expression can, so `|x| x + 1` includes the sum. The context is
  // passed on, so a closure in a condition still leaves the body's brace alone.
  e.children.push_back(node(parse_prec(c, kAny, ctx)));
  return e;
}

// Tells a closure from the other uses of its leading keywords, consuming nothing. After any run of
// `static`, `async` and `move` a bar must follow; `async {` therefore fails the test.
bool peek_closure_start(const ParseCursor& c) {
  size_t i = 0;
  if (c.peek_keyword("for") && c.peek(1) && c.peek(1)->is_punct('<')) return true;  // `for<'a> |x|`
  while (c.peek_keyword("static", i) || c.peek_keyword("async", i) || c.peek_keyword("move", i)) ++i;
  const TokenTree* t = c.peek(i);
  return t && t->is_punct('|');
}

// `'label:` before a loop or block, if present.
void parse_label(ParseCursor& c, std::vector<Child>& out) {
  out.push_back(node(parse_lifetime(c)));
  out.push_back(tok(c.expect_punct1(':')));
}

// Shared by labelled and unlabelled forms. A label arrives in prefix and becomes the first
// children of whichever node is built.
Expr parse_loopish(ParseCursor& c, std::vector<Child> prefix) {
  const TokenTree* t = c.peek();
  if (t && t->is_keyword("loop")) {
    Expr e{ExprKind::Loop, std::move(prefix)};
    e.children.push_back(tok(c.next()));
    e.children.push_back(node(parse_block(c)));
    return e;
  }
  if (t && t->is_keyword("while")) {
    Expr e{ExprKind::While, std::move(prefix)};
    e.children.push_back(tok(c.next()));
    e.children.push_back(node(parse_prec(c, kAny, Ctx{false})));
    e.children.push_back(node(parse_block(c)));
    return e;
  }
  if (t && t->is_keyword("for")) {
    Expr e{ExprKind::ForLoop, std::move(prefix)};
    e.children.push_back(tok(c.next()));
    e.children.push_back(node(parse_pat_multi(c)));
    e.children.push_back(tok(c.expect_keyword("in")));
    // As in `while`, the brace after the iterated expression has to open the body, so struct
    // literals are off.
    e.children.push_back(node(parse_prec(c, kAny, Ctx{false})));
    e.children.push_back(node(parse_block(c)));
    return e;
  }
  // A block may carry a label too, as in `'a: { .. }`. Callers without a label have already
  // checked for a loop keyword.
  if (t && t->is_group(Delimiter::Brace)) return parse_block_expr(c, std::move(prefix));
  c.fail("expected `loop`, `while`, `for` or a block after a label");
}

// After a path: a macro call, a struct literal, or the path alone.
Expr path_expr_rest(ParseCursor& c, QPath q, Ctx ctx) {
  // A path with a qualified self type, as in `<T>::m`, cannot name a macro, so `!` is not looked
  // for after one.
  if (!q.qself && peek_macro_bang(c)) {
    Expr e = make(ExprKind::Macro);
    e.children.push_back(node(parse_macro_after_path(c, std::move(q.path))));
    return e;
  }
  // When struct literals are off, the brace stays unread and the path alone is returned; the
  // caller then takes the brace as its block.
  if (ctx.allow_struct && c.peek_group(Delimiter::Brace)) {
    Expr e = make(ExprKind::Struct);
    e.children.push_back(node(std::move(q)));
    e.children.push_back(parse_struct_body(c));
    return e;
  }
  Expr e = make(ExprKind::Path);
  e.children.push_back(node(std::move(q)));
  return e;
}

// An invisible group: one operand, unless it holds a path that goes on
// after it (`$p::f`, `$p!(..)`, `$p { .. }`), which is read as one path.
Expr parse_group_expr(ParseCursor& c, const TokenTree& group, Ctx ctx) {
  GroupCursor g(group, c.state());
  Expr inner = parse_expr(g);
  if (!g.at_end()) g.fail("unexpected token");
  // A single child means a bare path. Attributes would be extra children in front of it, and such
  // an expression stays a group.
  if (inner.kind == ExprKind::Path && inner.children.size() == 1) {
    QPath* q = inner.children[0].get<QPath>();
    if (q && !q->qself &&
        (peek_path_goes_on(c) || peek_macro_bang(c) || (ctx.allow_struct && c.peek_group(Delimiter::Brace)))) {
      // Appends the segments after the group to the path in place, so that path_expr_rest sees one
      // whole path when it decides between macro, struct literal and plain path.
      continue_path(c, q->path, PathStyle::Expr);
      return path_expr_rest(c, std::move(*q), ctx);
    }
  }
  // The group is kept in the tree so that its contents stay one operand. If `$e` holds `1 + 2`,
  // then `$e * 3` multiplies the whole sum and is not regrouped as `1 + 2 * 3`.
  CstGroup grp{Delimiter::None, group.open_span(), group.close_span(), {}};
  grp.children.push_back(node(std::move(inner)));
  Expr e = make(ExprKind::Group);
  e.children.push_back(node(std::move(grp)));
  return e;
}

// Reached only through parse_unary or parse_expr_stmt_like, which count
// the nesting.
Expr parse_primary(ParseCursor& c, Ctx ctx) {
  if (const TokenTree* group = c.eat_invisible_group()) return parse_group_expr(c, *group, ctx);
  const TokenTree* t = c.peek();
  if (!t) c.fail("expected an expression");
  // `true` and `false` are keywords among the tokens but literals in the tree.
  if (t->is_literal() || t->is_keyword("true") || t->is_keyword("false")) return make_lit_expr(c.next());
  if (t->is_group(Delimiter::Parenthesis)) {
    GroupCursor g = parse_parenthesized(c);
    CstGroup grp{Delimiter::Parenthesis, g.open_span(), g.close_span(), {}};
    // Empty parentheses are the empty tuple, not a parenthesised expression.
    if (g.at_end()) {
      Expr e = make(ExprKind::Tuple);
      e.children.push_back(node(std::move(grp)));
      return e;
    }
    push_attrs(grp.children, parse_inner_attrs(g));
    grp.children.push_back(node(parse_expr(g)));
    ExprKind kind = ExprKind::Paren;
    // The comma makes the tuple: `(a)` is Paren, while `(a,)` is a Tuple of one element.
    if (!g.at_end()) {
      kind = ExprKind::Tuple;
      grp.children.push_back(tok(g.expect_punct1(',')));
      push_expr_list(g, grp.children);
    }
    Expr e = make(kind);
    e.children.push_back(node(std::move(grp)));
    return e;
  }
  if (t->is_group(Delimiter::Bracket)) {
    GroupCursor g = parse_bracketed(c);
    CstGroup grp{Delimiter::Bracket, g.open_span(), g.close_span(), {}};
    ExprKind kind = ExprKind::Array;
    if (!g.at_end()) {
      push_attrs(grp.children, parse_inner_attrs(g));
      grp.children.push_back(node(parse_expr(g)));
      // The separator after the first element decides: `[x; n]` is a Repeat with exactly two
      // expressions, `[x, y]` an Array. Empty brackets are an Array.
      if (auto semi = g.eat_punct1(';')) {
        kind = ExprKind::Repeat;
        grp.children.push_back(tok(*semi));
        grp.children.push_back(node(parse_expr(g)));
        if (!g.at_end()) g.fail("unexpected token");
      } else if (!g.at_end()) {
        grp.children.push_back(tok(g.expect_punct1(',')));
        push_expr_list(g, grp.children);
      }
    }
    Expr e = make(kind);
    e.children.push_back(node(std::move(grp)));
    return e;
  }
  if (t->is_group(Delimiter::Brace)) return parse_block_expr(c, {});
  if (c.peek_lifetime()) {
    std::vector<Child> prefix;
    // The label is known to be there, since peek_lifetime has just matched; what it introduces is
    // left to parse_loopish.
    parse_label(c, prefix);
    return parse_loopish(c, std::move(prefix));
  }
  if (t->is_keyword("if")) return parse_if(c);
  if (t->is_keyword("match")) return parse_match(c);
  // `for` also begins a closure with bound lifetimes, as in `for<'a> |x| ..`, so that form is
  // ruled out before a loop is read.
  if (t->is_keyword("loop") || t->is_keyword("while") || (t->is_keyword("for") && !peek_closure_start(c)))
    return parse_loopish(c, {});
  // These keywords introduce a block only when the brace comes right after them; otherwise the
  // later cases are tried.
  if ((t->is_keyword("unsafe") || t->is_keyword("const") || t->is_keyword("try")) && c.peek_group(Delimiter::Brace, 1)) {
    std::vector<Child> prefix{tok(c.next())};
    return parse_block_expr(c, std::move(prefix));
  }
  // Checked before closures, because `async` and `async move` can begin either. Only the form with
  // a brace is taken here; a bar falls through to peek_closure_start.
  if (t->is_keyword("async") && (c.peek_group(Delimiter::Brace, 1) ||
                                 (c.peek_keyword("move", 1) && c.peek_group(Delimiter::Brace, 2)))) {
    std::vector<Child> prefix{tok(c.next())};
    if (auto mv = c.eat_keyword("move")) prefix.push_back(tok(*mv));
    return parse_block_expr(c, std::move(prefix));
  }
  if (peek_closure_start(c)) return parse_closure(c, ctx);
  if (t->is_keyword("return") || t->is_keyword("yield") || t->is_keyword("become")) {
    Expr e = make(t->is_keyword("return") ? ExprKind::Return
                  : t->is_keyword("yield") ? ExprKind::Yield
                                           : ExprKind::Become);
    e.children.push_back(tok(c.next()));
    // The value is optional, and kAny lets it take the whole rest of the expression: `return a +
    // b` returns the sum.
    if (is_range_end_start(c, ctx)) e.children.push_back(node(parse_prec(c, kAny, ctx)));
    return e;
  }
  if (t->is_keyword("break") || t->is_keyword("continue")) {
    bool is_break = t->is_keyword("break");
    Expr e = make(is_break ? ExprKind::Break : ExprKind::Continue);
    e.children.push_back(tok(c.next()));
    // The label comes before the value, as in `break 'a 1`, so it has to be read first. `continue`
    // takes no value.
    if (c.peek_lifetime()) e.children.push_back(node(parse_lifetime(c)));
    if (is_break && is_range_end_start(c, ctx)) e.children.push_back(node(parse_prec(c, kAny, ctx)));
    return e;
  }
  if (t->is_keyword("let")) {
    Expr e = make(ExprKind::Let);
    e.children.push_back(tok(c.next()));
    e.children.push_back(node(parse_pat_multi(c)));
    e.children.push_back(tok(c.expect_punct1('=')));
    // Stops before `&&` and `||`, which bind more loosely than comparisons. In `let P = a && b`
    // the right side is just `a`, and the caller's loop then joins the `let` and `b` with `&&`.
    e.children.push_back(node(parse_prec(c, kCompare, ctx)));
    return e;
  }
  if (t->is_ident("_") || t->is_punct('_')) {
    Expr e = make(ExprKind::Infer);
    e.children.push_back(tok(c.next()));
    return e;
  }
  // Tried after the keyword forms, so that those are recognised before anything is read as a path.
  if (peek_path_start(c)) return path_expr_rest(c, parse_qpath(c, PathStyle::Expr), ctx);
  // A reserved word where a name was expected: expect_ident is called for the error it raises,
  // with the general message below as the fallback.
  if (t->is_ident() && !t->is_raw() && is_keyword(t->ident_text())) c.expect_ident();
  c.fail("expected an expression");
}

}  // namespace

namespace detail {

Expr make_lit_expr(const TokenTree& t) {
  Expr e{ExprKind::Lit, {}};
  e.children.push_back(tok(t));
  return e;
}

// Judges by the first tokens only, consuming nothing, so a true result does not promise that the
// expression parses. It must agree with parse_unary and parse_primary: a form they accept but this
// rejects would be lost as the operand of `return` or as the end of a range.
bool can_start_expr(const ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_literal() || t->is_group()) return true;
  if (t->is_punct()) {
    char ch = t->punct_char();
    // Beside the prefix operators, `|` starts a closure, `<` a qualified path, `#` an attribute
    // and a quote a label.
    if (ch == '-' || ch == '!' || ch == '*' || ch == '&' || ch == '|' || ch == '<' || ch == '#' || ch == '\'') return true;
    if (ch == '.' && c.peek_punct("..")) return true;
    if (ch == ':' && c.peek_punct("::")) return true;
    return false;
  }
  if (t->is_ident()) {
    // A raw identifier is a plain name even when it is spelled like a keyword.
    if (t->is_raw() || !is_keyword(t->ident_text())) return true;
    // Keywords that can open an expression. `static` and `move` are here because closures begin
    // with them; `else`, `as` and `in` are not, so they end an optional operand.
    static const std::string_view kStart[] = {"self", "Self", "super", "crate", "true",  "false", "if",
                                              "match", "loop", "while", "for",  "unsafe", "async", "const",
                                              "move", "return", "break", "continue", "let", "yield", "static",
                                              "try", "become"};
    for (auto k : kStart)
      if (t->ident_text() == k) return true;
  }
  return false;
}

// Tells whether an expression ends by its own closing brace, which lets a match arm go without its
// comma and a statement without its semicolon. `unsafe`, `async` and labelled blocks count as
// well, since they are Block nodes with a prefix.
bool is_block_like(const Expr& e) {
  switch (e.kind) {
    case ExprKind::Block:
    case ExprKind::If:
    case ExprKind::Match:
    case ExprKind::While:
    case ExprKind::Loop:
    case ExprKind::ForLoop:
      return true;
    // Depends on the delimiter used: `m! { .. }` is block-like, `m!(..)` is not.
    case ExprKind::Macro: {
      const Macro* m = e.macro();
      return m && m->body.is_group(Delimiter::Brace);
    }
    default:
      return false;
  }
}

// Reads an expression where a leading block ends the statement. `{ a } - 1` yields only the block
// and leaves `-` unread, while the same tokens given to parse_expr would be a subtraction.
Expr parse_expr_stmt_like(ParseCursor& c, std::vector<Attribute> attrs) {
  // The block case calls parse_primary directly, without parse_unary, so the nesting is counted
  // here.
  DepthGuard guard(c);
  bool block_start = false;
  const TokenTree* t = c.peek_invisible_group() ? nullptr : c.peek();  // a fragment is no block
  if (t) {
    // These are the starts for which parse_primary builds a block, a loop, an `if` or a `match`.
    // The lookahead keeps closures out: `for<` and `async move |x|` go through parse_expr.
    if (t->is_group(Delimiter::Brace) || t->is_keyword("if") || t->is_keyword("match") || t->is_keyword("loop") ||
        t->is_keyword("while") || (t->is_keyword("for") && !(c.peek(1) && c.peek(1)->is_punct('<'))) ||
        c.peek_lifetime() ||
        ((t->is_keyword("unsafe") || t->is_keyword("const") || t->is_keyword("try")) &&
         c.peek_group(Delimiter::Brace, 1)) ||
        (t->is_keyword("async") && (c.peek_group(Delimiter::Brace, 1) ||
                                    (c.peek_keyword("move", 1) && c.peek_group(Delimiter::Brace, 2)))))
      block_start = true;
  }
  Expr e;
  if (block_start) {
    e = parse_primary(c, Ctx{true});
    e = parse_postfix(c, std::move(e), Ctx{true}, true);
    // parse_primary gives none of these kinds for a block start, so finding one shows that a `.`
    // or `?` suffix was taken.
    bool continued = e.kind == ExprKind::MethodCall || e.kind == ExprKind::Field || e.kind == ExprKind::Try ||
                     e.kind == ExprKind::Await;
    if (continued) {
      // Once a suffix has followed the block, the rest is an ordinary expression. In `match x { ..
      // }.len() + 1` the sum is read here, and the result is no longer block-like.
      e = parse_postfix(c, std::move(e), Ctx{true}, false);
      e = parse_binary_rhs(c, std::move(e), kAny, Ctx{true});
    }
  } else {
    e = parse_expr(c);
  }
  // The attributes go on the outermost node, since the caller took them before the expression
  // began. In the statement `#[x] a + b;` they mark the whole sum, unlike in parse_unary.
  if (!attrs.empty()) {
    std::vector<Child> ch;
    push_attrs(ch, std::move(attrs));
    for (auto& x : e.children) ch.push_back(std::move(x));
    e.children = std::move(ch);
  }
  return e;
}

}  // namespace detail

Expr parse_expr(ParseCursor& c, bool allow_struct) { return parse_prec(c, kAny, Ctx{allow_struct}); }

template <>
Expr parse_next<Expr>(ParseCursor& c) {
  return parse_expr(c);
}

// ---- patterns --------------------------------------------------------------------

namespace {

Pat make_pat(PatKind k) { return Pat{k, {}}; }

// Also true for `..=` and `...`, which begin with the same two dots; callers that need to know
// which one test the longer spellings themselves.
bool peek_range_op(const ParseCursor& c) { return c.peek_punct(".."); }

// Decides whether a `..` has an upper bound. In an arm such as `1.. => x` the arrow follows, so
// the range stays open.
bool can_start_range_end(const ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  return t->is_literal() || t->is_punct('-') || peek_path_start(c) || c.peek_invisible_group();
}

// Accepts a literal, a negated literal or a path. The minus sign is a token of its own and is kept
// as a separate child of the Lit pattern.
Pat parse_range_bound(ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (t && t->is_punct('-')) {
    Pat p = make_pat(PatKind::Lit);
    p.children.push_back(tok(c.next()));
    const TokenTree* l = c.peek();
    if (!l || !l->is_literal()) c.fail("expected literal");
    p.children.push_back(tok(c.next()));
    return p;
  }
  if (t && t->is_literal()) {
    Pat p = make_pat(PatKind::Lit);
    p.children.push_back(tok(c.next()));
    return p;
  }
  Pat p = make_pat(PatKind::Path);
  p.children.push_back(node(parse_qpath(c, PathStyle::Expr)));
  return p;
}

// After a literal or path pattern: `..=`, `...` or `..` make it a range.
Pat maybe_range(ParseCursor& c, Pat lo) {
  if (!peek_range_op(c)) return lo;
  Pat p = make_pat(PatKind::Range);
  p.children.push_back(node(std::move(lo)));
  bool closed = c.peek_punct("..=") || c.peek_punct("...");
  size_t n = closed ? 3 : 2;
  for (size_t i = 0; i < n; ++i) p.children.push_back(tok(c.next()));
  // `..=` and `...` must have an upper bound, so for them a missing one is an error; after `..` it
  // is read only if present. `1..=5` gives five children: the low bound, three tokens and the high
  // bound.
  if (closed || can_start_range_end(c)) p.children.push_back(node(parse_range_bound(c)));
  return p;
}

void push_pat_list(GroupCursor& g, std::vector<Child>& out) {
  while (!g.at_end()) {
    out.push_back(node(parse_pat_multi(g)));
    if (g.at_end()) break;
    out.push_back(tok(g.expect_punct1(',')));
  }
}

Child parse_struct_pat_body(ParseCursor& c) {
  GroupCursor g = parse_braced(c);
  CstGroup grp{Delimiter::Brace, g.open_span(), g.close_span(), {}};
  while (!g.at_end()) {
    push_attrs(grp.children, parse_outer_attrs(g));
    // The rest marker has to be last, so not even a comma is accepted after it.
    if (g.peek_punct("..") && !g.peek_punct("..=")) {
      grp.children.push_back(tok(g.next()));
      grp.children.push_back(tok(g.next()));
      if (!g.at_end()) g.fail("expected `}`");
      break;
    }
    const TokenTree* t = g.peek();
    if (t && t->is_literal() && t->lit_kind() == LitKind::Integer) {
      grp.children.push_back(tok(g.next()));
      grp.children.push_back(tok(g.expect_punct1(':')));
      grp.children.push_back(node(parse_pat_multi(g)));
    } else if (g.peek_ident() && g.peek_punct(":", 1) && !g.peek_punct("::", 1)) {
      grp.children.push_back(tok(g.next()));
      grp.children.push_back(tok(g.next()));
      grp.children.push_back(node(parse_pat_multi(g)));
    } else {
      // Shorthand: `[box] [ref] [mut] name`.
      Pat p = make_pat(PatKind::Ident);
      // For `box x` the binding sits inside a Box pattern, so the modifiers after `box` belong to
      // the inner Ident node.
      if (auto b = g.eat_keyword("box")) {
        Pat bp = make_pat(PatKind::Box);
        bp.children.push_back(tok(*b));
        Pat inner = make_pat(PatKind::Ident);
        if (auto r = g.eat_keyword("ref")) inner.children.push_back(tok(*r));
        if (auto m = g.eat_keyword("mut")) inner.children.push_back(tok(*m));
        inner.children.push_back(tok(g.expect_ident()));
        bp.children.push_back(node(std::move(inner)));
        grp.children.push_back(node(std::move(bp)));
      } else {
        // Both modifiers are optional, in this order, and are kept as tokens in front of the name.
        if (auto r = g.eat_keyword("ref")) p.children.push_back(tok(*r));
        if (auto m = g.eat_keyword("mut")) p.children.push_back(tok(*m));
        p.children.push_back(tok(g.expect_ident()));
        grp.children.push_back(node(std::move(p)));
      }
    }
    if (g.at_end()) break;
    grp.children.push_back(tok(g.expect_punct1(',')));
  }
  return node(std::move(grp));
}

// After a path: a macro, a tuple structure, a structure, or the path alone
// (which may start a range).
Pat pat_path_rest(ParseCursor& c, QPath q) {
  if (!q.qself && peek_macro_bang(c)) {
    Pat p = make_pat(PatKind::Macro);
    p.children.push_back(node(parse_macro_after_path(c, std::move(q.path))));
    return p;
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    Pat p = make_pat(PatKind::TupleStruct);
    p.children.push_back(node(std::move(q)));
    GroupCursor g = parse_parenthesized(c);
    CstGroup grp{Delimiter::Parenthesis, g.open_span(), g.close_span(), {}};
    push_pat_list(g, grp.children);
    p.children.push_back(node(std::move(grp)));
    return p;
  }
  if (c.peek_group(Delimiter::Brace)) {
    Pat p = make_pat(PatKind::Struct);
    p.children.push_back(node(std::move(q)));
    p.children.push_back(parse_struct_pat_body(c));
    return p;
  }
  Pat p = make_pat(PatKind::Path);
  p.children.push_back(node(std::move(q)));
  // Of the forms here only a bare path may be the low end of a range, as in `A..=B`; the others
  // have already returned.
  return maybe_range(c, std::move(p));
}

// An invisible group: one pattern, unless it holds a path that goes on
// after it (`$p(..)`, `$p { .. }`, `$p::X`, `$p!(..)`), read as one path. A
// literal or path in one may start a range.
Pat parse_group_pat(ParseCursor& c, const TokenTree& group) {
  GroupCursor g(group, c.state());
  Pat inner = parse_pat_multi(g);
  if (!g.at_end()) g.fail("unexpected token");
  // A lone name is read as an Ident pattern, not a Path, so both shapes have to be recognised. The
  // single child rules out `ref x`, `mut x` and `x @ p`, which cannot be continued as a path.
  const TokenTree* name = inner.kind == PatKind::Ident && inner.children.size() == 1 ? inner.children[0].token() : nullptr;
  const QPath* path = inner.kind == PatKind::Path ? inner.path() : nullptr;
  if (((name && !name->is_keyword("self")) || (path && !path->qself)) &&
      (peek_path_goes_on(c) || c.peek_group(Delimiter::Parenthesis) || c.peek_group(Delimiter::Brace) ||
       peek_macro_bang(c))) {
    QPath q;
    // A name has no path yet, so one is built with it as the first segment; an existing path is
    // moved out of the inner pattern. Either way continue_path appends what follows the group.
    if (name)
      q.path.segments.push(PathSegment{*name, {}});
    else
      q = std::move(*inner.children[0].get<QPath>());
    continue_path(c, q.path, PathStyle::Expr);
    return pat_path_rest(c, std::move(q));
  }
  // Worked out before inner is moved into the group below. A literal or path may be the low end of
  // a range, as in `$lo..=9`; a binding or a larger pattern may not.
  bool bound = inner.kind == PatKind::Lit || path;
  CstGroup grp{Delimiter::None, group.open_span(), group.close_span(), {}};
  grp.children.push_back(node(std::move(inner)));
  Pat p = make_pat(PatKind::Group);
  p.children.push_back(node(std::move(grp)));
  return bound ? maybe_range(c, std::move(p)) : p;
}

}  // namespace

// Reads one pattern and stops at a `|` outside any group. Closure parameters and the operands of
// `&`, `box` and `@` rely on this; parse_pat_multi adds the alternatives.
Pat parse_pat_single(ParseCursor& c) {
  DepthGuard guard(c);
  if (const TokenTree* group = c.eat_invisible_group()) return parse_group_pat(c, *group);
  const TokenTree* t = c.peek();
  if (!t) c.fail("expected pattern");
  if (t->is_ident("_") || t->is_punct('_')) {
    Pat p = make_pat(PatKind::Wild);
    p.children.push_back(tok(c.next()));
    return p;
  }
  // Must be tested before the plain `..`, which matches the first two characters of both. Here the
  // upper bound is required.
  if (c.peek_punct("..=") || c.peek_punct("...")) {
    Pat p = make_pat(PatKind::Range);
    for (int i = 0; i < 3; ++i) p.children.push_back(tok(c.next()));
    p.children.push_back(node(parse_range_bound(c)));
    return p;
  }
  if (c.peek_punct("..")) {
    Pat p = make_pat(PatKind::Rest);
    p.children.push_back(tok(c.next()));
    p.children.push_back(tok(c.next()));
    return p;
  }
  if (t->is_punct('&')) {
    Pat p = make_pat(PatKind::Reference);
    p.children.push_back(tok(c.next()));
    if (auto m = c.eat_keyword("mut")) p.children.push_back(tok(*m));
    // The operand is a single pattern, so `&a | b` means `(&a) | b`.
    p.children.push_back(node(parse_pat_single(c)));
    return p;
  }
  if (t->is_group(Delimiter::Parenthesis)) {
    GroupCursor g = parse_parenthesized(c);
    CstGroup grp{Delimiter::Parenthesis, g.open_span(), g.close_span(), {}};
    PatKind kind = PatKind::Tuple;
    if (!g.at_end()) {
      grp.children.push_back(node(parse_pat_multi(g)));
      if (g.at_end()) {
        const Pat* only = grp.children[0].get<Pat>();
        // `(p)` only groups, but `(..)` is a tuple of any length, so a lone rest marker keeps the
        // Tuple kind. With a comma, as in `(p,)`, the kind stays Tuple as well.
        kind = only->kind == PatKind::Rest ? PatKind::Tuple : PatKind::Paren;
      } else {
        grp.children.push_back(tok(g.expect_punct1(',')));
        push_pat_list(g, grp.children);
      }
    }
    Pat p = make_pat(kind);
    p.children.push_back(node(std::move(grp)));
    return p;
  }
  if (t->is_group(Delimiter::Bracket)) {
    GroupCursor g = parse_bracketed(c);
    CstGroup grp{Delimiter::Bracket, g.open_span(), g.close_span(), {}};
    push_pat_list(g, grp.children);
    Pat p = make_pat(PatKind::Slice);
    p.children.push_back(node(std::move(grp)));
    return p;
  }
  if (t->is_keyword("ref") || t->is_keyword("mut")) {
    Pat p = make_pat(PatKind::Ident);
    if (auto r = c.eat_keyword("ref")) p.children.push_back(tok(*r));
    if (auto m = c.eat_keyword("mut")) p.children.push_back(tok(*m));
    if (c.peek_keyword("self"))
      p.children.push_back(tok(c.next()));
    else
      p.children.push_back(tok(c.expect_ident()));
    // The pattern after `@` excludes alternatives: in `x @ 1 | 2` the binding covers `1` only, and
    // `| 2` is left for the caller.
    if (auto at = c.eat_punct1('@')) {
      p.children.push_back(tok(*at));
      p.children.push_back(node(parse_pat_single(c)));
    }
    return p;
  }
  if (t->is_keyword("box")) {
    Pat p = make_pat(PatKind::Box);
    p.children.push_back(tok(c.next()));
    p.children.push_back(node(parse_pat_single(c)));
    return p;
  }
  if (t->is_keyword("const") && c.peek_group(Delimiter::Brace, 1)) {
    Pat p = make_pat(PatKind::Const);
    p.children.push_back(tok(c.next()));
    p.children.push_back(node(parse_block(c)));
    return p;
  }
  if (t->is_literal() || t->is_punct('-') || t->is_keyword("true") || t->is_keyword("false")) {
    Pat p = make_pat(PatKind::Lit);
    // The sign must be followed by a literal, so `-A` is rejected. The signed literal can still
    // begin a range, as in `-1..=1`.
    if (t->is_punct('-')) {
      p.children.push_back(tok(c.next()));
      const TokenTree* l = c.peek();
      if (!l || !l->is_literal()) c.fail("expected literal");
    }
    p.children.push_back(tok(c.next()));
    return maybe_range(c, std::move(p));
  }
  if (peek_path_start(c)) {
    // One name can be a binding or the start of something longer, and only the next token tells.
    // `x` alone or `x @ p` is an Ident; `x::y`, `x(..)`, `x { .. }`, `x!`, `x<` and `x..` go to
    // pat_path_rest.
    bool plain = c.peek_ident() || c.peek_keyword("self");
    if (plain && !c.peek_punct("::", 1) && !c.peek_group(Delimiter::Parenthesis, 1) &&
        !c.peek_group(Delimiter::Brace, 1) && !(c.peek_punct("!", 1) && !c.peek_punct("!=", 1)) &&
        !(c.peek(1) && c.peek(1)->is_punct('<')) && !c.peek_punct("..", 1)) {
      // A constant or unit variant written as a bare name also ends up as Ident, because syntax
      // alone cannot tell it from a new binding.
      Pat p = make_pat(PatKind::Ident);
      p.children.push_back(tok(c.next()));
      if (auto at = c.eat_punct1('@')) {
        p.children.push_back(tok(*at));
        p.children.push_back(node(parse_pat_single(c)));
      }
      return p;
    }
    return pat_path_rest(c, parse_qpath(c, PathStyle::Expr));
  }
  if (t->is_ident() && !t->is_raw() && is_keyword(t->ident_text())) c.expect_ident();
  c.fail("expected pattern");
}

// Returns a lone pattern unwrapped and builds an Or node only when a bar was seen. A leading bar
// counts and is kept, so `| A` is an Or with two children. `||` is never taken as a separator.
Pat parse_pat_multi(ParseCursor& c) {
  Pat alt = make_pat(PatKind::Or);
  bool leading = false;
  if (c.peek_punct("|") && !c.peek_punct("||")) {
    alt.children.push_back(tok(c.next()));
    leading = true;
  }
  Pat first = parse_pat_single(c);
  if (!leading && !(c.peek_punct("|") && !c.peek_punct("||"))) return first;
  alt.children.push_back(node(std::move(first)));
  while (c.peek_punct("|") && !c.peek_punct("||")) {
    // Children include the bars, so each further alternative adds two. Starting from one child,
    // 513 alternatives fit, and the bar after them throws.
    if (alt.children.size() > static_cast<size_t>(kMaxChain)) throw SpannedError(c.cursor_span(), "nesting too deep");
    alt.children.push_back(tok(c.next()));
    alt.children.push_back(node(parse_pat_single(c)));
  }
  return alt;
}

template <>
Pat parse_next<Pat>(ParseCursor& c) {
  return parse_pat_multi(c);
}

// A separate result type, so that callers of parse_next can ask for a pattern without
// alternatives.
template <>
SinglePat parse_next<SinglePat>(ParseCursor& c) {
  return SinglePat{parse_pat_single(c)};
}

// ---- blocks and statements -------------------------------------------------------

template <>
Stmt parse_next<Stmt>(ParseCursor& c) {
  // Read before the kind of statement is known. Each branch then decides where they go: into the
  // statement's own children, or on to the item or expression.
  auto attrs = parse_outer_attrs(c);
  Stmt s;
  if (c.peek_punct(";")) {
    s.kind = StmtKind::Empty;
    push_attrs(s.children, std::move(attrs));
    s.children.push_back(tok(c.next()));
    return s;
  }
  if (c.peek_keyword("let")) {
    s.kind = StmtKind::Local;
    push_attrs(s.children, std::move(attrs));
    s.children.push_back(tok(c.next()));
    s.children.push_back(node(parse_pat_multi(c)));
    if (c.peek_punct(":") && !c.peek_punct("::")) {
      s.children.push_back(tok(c.next()));
      s.children.push_back(node(parse_type(c)));
    }
    // A declaration without a value is allowed. Testing against `==` keeps a comparison from being
    // read as the initialiser.
    if (c.peek_punct("=") && !c.peek_punct("==")) {
      s.children.push_back(tok(c.next()));
      s.children.push_back(node(parse_expr(c)));
      // The block of a `let .. else`. An `else` that belongs to an `if` in the initialiser has
      // already been consumed by parse_if.
      if (auto el = c.eat_keyword("else")) {
        s.children.push_back(tok(*el));
        s.children.push_back(node(parse_block(c)));
      }
    }
    s.children.push_back(tok(c.expect_punct1(';')));
    return s;
  }
  if (peek_item_start(c)) {
    s.kind = StmtKind::Item;
    s.children.push_back(node(parse_item_after_attrs(c, std::move(attrs))));
    return s;
  }
  // A macro with braces at the start of a statement is a statement.
  if (size_t n = peek_macro_call(c); n && c.peek_group(Delimiter::Brace, n)) {
    s.kind = StmtKind::Macro;
    push_attrs(s.children, std::move(attrs));
    Path p = parse_path(c, PathStyle::Expr);
    s.children.push_back(node(parse_macro_after_path(c, std::move(p))));
    if (auto semi = c.eat_punct1(';')) s.children.push_back(tok(*semi));
    return s;
  }
  Expr e = parse_expr_stmt_like(c, std::move(attrs));
  bool block_like = is_block_like(e);
  s.children.push_back(node(std::move(e)));
  if (auto semi = c.eat_punct1(';')) {
    s.kind = StmtKind::Semi;
    s.children.push_back(tok(*semi));
    return s;
  }
  s.kind = StmtKind::Expr;
  // Only a block-like expression or the last one in the block may go without a semicolon: `if a {}
  // b` is two statements, while `a b` is an error.
  if (!block_like && !c.at_end()) c.fail("expected `;`");
  return s;
}

Block parse_block(ParseCursor& c) {
  DepthGuard guard(c);
  // In this mode a body is stepped over as one token, leaving a Block with its spans but no
  // statements, so errors inside it go unnoticed. If no brace follows, parse_braced below still
  // handles it as usual.
  if (c.state().bodies_unread && c.peek_group(Delimiter::Brace)) {
    const TokenTree& g = c.next();
    return Block{g.open_span(), g.close_span(), {}, {}};
  }
  GroupCursor g = parse_braced(c);
  // The inner attributes are read as part of this initialisation, before the loop, because they
  // stand ahead of the first statement.
  Block b{g.open_span(), g.close_span(), {}, parse_inner_attrs(g)};
  while (!g.at_end()) b.stmts.push_back(parse_next<Stmt>(g));
  return b;
}

template <>
Block parse_next<Block>(ParseCursor& c) {
  return parse_block(c);
}

// Finds where the statement starting at begin ends, as a position in the same stream, by parsing
// it and discarding the tree. The result is empty if no statement can be read there.
std::optional<size_t> statement_end(const TokenStream& s, size_t begin) {
  ParseState state;
  // Only the extent is wanted, so parse_block skips the contents of bodies. The arms of a `match`
  // do not go through parse_block and are still parsed.
  state.bodies_unread = true;
  ParseCursor c(s, state);
  c.set_position(begin);
  try {
    parse_next<Stmt>(c);
  } catch (const SpannedError&) {
    return std::nullopt;  // the caller reports it as it sees fit
  }
  return c.position();
}

}  // namespace tessoc::syntax

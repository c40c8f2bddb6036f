// Rejected inputs: the message and where it points.
#include "test_util.h"

namespace tessoc::syntax {
namespace {

using testing::at;
using testing::Failure;
using testing::lex_ok;
using testing::parse_failure;

// Feeds the parser inputs it must reject and pins both the message and the place it points at.
// Table rows go through check<T>, which calls parse_failure<T>, so the node type picks the grammar
// entry point and a row holds one expected failure. The cursor tests drive a ParseCursor or
// GroupCursor by hand, because they pin when an error is raised and which of several is kept.
// Inputs that must be accepted use parse_failure as well and expect the message `<parsed>`.
struct Case {
  const char* text;
  const char* message;
  const char* where;  // the token the error points at; null: the call site
};

// Turns each needle into a byte offset, with -1 standing for an error at the call site: `(u8 u16)`
// with needle `u16` expects 4. A needle has to single out its token, so `match x { a => b c => d
// }` is searched for `c =>`, since a bare `c` also occurs in `match`.
template <class T>
void check(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    Failure f = parse_failure<T>(c.text);
    // A mismatch does not stop the loop, so the remaining rows still run; the streamed text tells
    // which row failed.
    EXPECT_EQ(f.message, c.message) << c.text;
    EXPECT_EQ(f.offset, c.where ? at(c.text, c.where) : -1) << c.text;
  }
}

// Angle brackets form no token group, so `Vec<u8` runs out at top level and reports the call site,
// whereas `[u8; ]` runs out inside a group and reports its `]`.
TEST(Errors, Types) {
  check<Type>({
      {"", "unexpected end of input, expected type", nullptr},
      {"Vec<u8", "unexpected end of input, expected `,` or `>`", nullptr},
      {"*u8", "expected `mut` or `const`", "u8"},
      {"[u8; ]", "unexpected end of input, expected an expression", "]"},
      {"u8 u16", "unexpected token", "u16"},
      {"type", "expected identifier, found keyword `type`", "type"},
      {"(u8 u16)", "expected `,`", "u16"},
      {"&'a", "unexpected end of input, expected type", nullptr},
      {"'a", "expected type", "'a"},
  });
}

TEST(Errors, EndOfInputPointsAtClosingDelimiter) {
  // Inside a group, the end of input is its closing delimiter.
  const char* text = "(u8, [u16; ])";
  TokenStream in = lex_ok(text);
  try {
    parse_whole<Type>(in);
    FAIL();
  } catch (const SpannedError& e) {
    EXPECT_EQ(e.message(), "unexpected end of input, expected an expression");
    // The innermost open group decides the position: the expected offset is 11, the `]`, and not
    // 12, the outer `)`.
    EXPECT_EQ(e.span().lo, static_cast<uint32_t>(at(text, "]")));
  }
}

// `a < b < c` fails at the second `<`, offset 6, with a message of its own. `a..b..c` has none:
// the parse ends after `a..b`, and the second `..` is rejected as a leftover token.
TEST(Errors, Expressions) {
  check<Expr>({
      {"", "unexpected end of input, expected an expression", nullptr},
      {"a +", "unexpected end of input, expected an expression", nullptr},
      {"a < b < c", "comparison operators cannot be chained", "< c"},
      {"a b", "unexpected token", "b"},
      {"f(a b)", "expected `,`", "b"},
      {"x.", "unexpected end of input, expected identifier or integer", nullptr},
      {"match x { a => b c => d }", "expected `,`", "c =>"},
      {"if x { 1 } else 2", "expected curly braces", "2"},
      {"a..b..c", "unexpected token", "..c"},
  });
}

// `struct S(u8)` lacks its `;` at top level, hence the call site; `struct S { a }` lacks its `:`
// inside the braces, hence the `}`.
TEST(Errors, Items) {
  check<DeriveItem>({
      {"fn f() {}", "expected `struct`, `enum` or `union`", "fn"},
      {"struct", "unexpected end of input, expected identifier", nullptr},
      {"struct type {}", "expected identifier, found keyword `type`", "type"},
      {"struct _(u8);", "expected identifier, found reserved identifier `_`", "_"},
      {"enum E { _ }", "expected identifier, found reserved identifier `_`", "_"},
      {"struct S { a }", "unexpected end of input, expected `:`", "}"},
      {"struct S(u8)", "unexpected end of input, expected `;`", nullptr},
      {"struct S { a: u8 } x", "unexpected token", "x"},
      {"enum E { A B }", "expected `,`", "B"},
      {"#![inner] struct S;", "expected square brackets", "!"},
  });
  // A missing body is reported as missing braces even though an impl also accepts `fn c();`, which
  // the impl round trips cover.
  check<ItemImpl>({
      {"struct S;", "expected `impl`", "struct"},
      {"impl X", "unexpected end of input, expected curly braces", nullptr},
      {"impl X { fn f() }", "unexpected end of input, expected curly braces", "}"},
  });
  check<Item>({
      {"let x = 1;", "expected item", "let"},
      {"fn f() { let x = 1 }", "unexpected end of input, expected `;`", "}"},
      {"pub impl X {}", "unnecessary visibility qualifier", "pub"},
  });
}

TEST(Errors, Patterns) {
  check<Pat>({
      {"", "unexpected end of input, expected pattern", nullptr},
      {"1..=", "unexpected end of input, expected identifier", nullptr},
      {"S(a b)", "expected `,`", "b"},
      {"&", "unexpected end of input, expected pattern", nullptr},
  });
  // Pat accepts `A | B` whole; SinglePat stops after `A`, so the bar at offset 2 is left over.
  check<SinglePat>({{"A | B", "unexpected token", "|"}});
}

// Each opener reaches the depth limit by another route: groups, prefix operators and blocks. `&`
// and `-` need no closer, so theirs is the empty string.
TEST(Errors, NestingTooDeep) {
  for (std::string open : {"(", "[", "&", "-", "{"}) {
    std::string close = open == "(" ? ")" : open == "[" ? "]" : open == "{" ? "}" : "";
    std::string text;
    for (int i = 0; i < 3000; ++i) text += open;
    text += "x";
    for (int i = 0; i < 3000; ++i) text += close;
    Failure f = parse_failure<Expr>(text);
    EXPECT_EQ(f.message, "nesting too deep") << open;
    f = parse_failure<Type>("Vec<" + std::string(3000, '(') + "u8" + std::string(3000, ')') + ">");
    EXPECT_EQ(f.message, "nesting too deep");
  }
  // Long left-nested chains are bounded as well.
  std::string chain = "x";
  // Every call wraps all that came before it, as in `((x.f()).f())`, so the tree deepens although
  // the text has no nested brackets around it.
  for (int i = 0; i < 3000; ++i) chain += ".f()";
  EXPECT_EQ(parse_failure<Expr>(chain).message, "nesting too deep");
  std::string sum = "x";
  for (int i = 0; i < 3000; ++i) sum += " + x";
  EXPECT_EQ(parse_failure<Expr>(sum).message, "nesting too deep");
  // Moderate depth is fine.
  std::string ok;
  for (int i = 0; i < 100; ++i) ok += "(";
  ok += "1";
  for (int i = 0; i < 100; ++i) ok += ")";
  // With the 3000-level cases this brackets the limit: 100 parentheses must still parse.
  EXPECT_EQ(parse_failure<Expr>(ok).message, "<parsed>");
}

// Lookahead never re-parses nested input: these would take exponential time
// if it did.
TEST(Limits, NestedLookaheadStaysLinear) {
  std::string generics;
  for (int i = 0; i < 100; ++i) generics += "A<";
  generics += "u8";
  for (int i = 0; i < 100; ++i) generics += ">";
  EXPECT_EQ(parse_failure<Type>(generics).message, "<parsed>");
  // Every level puts a block inside a generic argument inside a block. Parsing the inside twice
  // per level would mean 2^30, about a billion, visits to the innermost `1`.
  std::string stmts;
  for (int i = 0; i < 30; ++i) stmts += "{ f::<{ ";
  stmts += "1";
  for (int i = 0; i < 30; ++i) stmts += " }>() }";
  EXPECT_EQ(parse_failure<Block>(stmts).message, "<parsed>");
  // The same trap for parameters: each array length is a block that holds another whole function.
  std::string params;
  for (int i = 0; i < 30; ++i) params += "fn f(x: [u8; { ";
  params += "1";
  for (int i = 0; i < 30; ++i) params += " }]) {}";
  EXPECT_EQ(parse_failure<Item>(params).message, "<parsed>");
}

// The cursor's end-of-input rule and the leftover rule of group cursors.
TEST(Cursor, MakeErrorAtEndAndAtToken) {
  const char* text = "a {}";
  TokenStream in = lex_ok(text);
  ParseState st;
  ParseCursor c(in, st);
  // A token is still there, so the message stays without the end-of-input prefix.
  SpannedError e = make_error(c, "expected x");
  EXPECT_EQ(e.message(), "expected x");
  EXPECT_EQ(e.span().lo, 0u);
  c.next();
  EXPECT_EQ(c.cursor_span().lo, static_cast<uint32_t>(at(text, "{")));  // opening delimiter
  // A group counts as one token, so this single step passes `{}` and reaches the end.
  c.next();
  e = make_error(c, "expected x");
  EXPECT_EQ(e.message(), "unexpected end of input, expected x");
  EXPECT_TRUE(e.span().is_call_site());
}

TEST(Cursor, LeftoverInGroupFailsAfterTheParse) {
  const char* text = "(k: K, x) -> y";
  TokenStream in = lex_ok(text);
  // Shows that the error comes after the callback has returned. If the group cursor threw on
  // leaving its scope, this would stay false.
  bool finished_body = false;
  try {
    parse_whole_with(in, [&](ParseCursor& c) {
      {
        GroupCursor g = parse_parenthesized(c);
        parse_pat_single(g);
        g.expect_punct1(':');
        parse_type(g);
        // Reading stops after the comma, so `x` at offset 7 is the first unread token when `g`
        // goes out of scope.
        g.eat_punct1(',');
      }
      c.expect_punct("->");
      parse_next<Ident>(c);
      finished_body = true;
      return 0;
    });
    FAIL();
  } catch (const SpannedError& e) {
    EXPECT_TRUE(finished_body);
    EXPECT_EQ(e.message(), "unexpected token, expected `)`");
    EXPECT_EQ(e.span().lo, static_cast<uint32_t>(at(text, "x)")));
  }
}

// The order in which group cursors die decides, not the order in the text. `inner` dies first and
// records `d` at offset 9; `outer` dies when the callback returns, and its `b` at offset 3 comes
// too late.
TEST(Cursor, FirstRecordedLeftoverWins) {
  const char* text = "[a b] (c d)";
  TokenStream in = lex_ok(text);
  try {
    parse_whole_with(in, [](ParseCursor& c) {
      GroupCursor outer = parse_bracketed(c);
      outer.next();
      {
        GroupCursor inner = parse_parenthesized(c);
        inner.next();
      }  // records `d` first
      return 0;
    });
    FAIL();
  } catch (const SpannedError& e) {
    EXPECT_EQ(e.message(), "unexpected token, expected `)`");
    EXPECT_EQ(e.span().lo, static_cast<uint32_t>(at(text, "d")));
  }
}

TEST(Cursor, ForkDoesNotRecordLeftovers) {
  TokenStream in = lex_ok("(a b)");
  EXPECT_NO_THROW(parse_whole_with(in, [](ParseCursor& c) {
    GroupCursor g = parse_parenthesized(c);
    ParseCursor fork = g;  // looks ahead, reads nothing of g
    fork.next();
    // Empties `g` before it is destroyed. Without this, `a` and `b` would count as leftovers,
    // since the fork's progress does not move `g`.
    g.skip_rest();
    return 0;
  }));
}

TEST(Cursor, GroupMessages) {
  TokenStream in = lex_ok("x");
  ParseState st;
  ParseCursor c(in, st);
  auto msg = [&](auto fn) {
    try {
      // Each call works on a copy, so every parser starts at the same `x` and the calls cannot
      // affect one another.
      ParseCursor d = c;
      fn(d);
    } catch (const SpannedError& e) {
      return e.message();
    }
    return std::string("<ok>");
  };
  EXPECT_EQ(msg([](ParseCursor& d) { parse_braced(d); }), "expected curly braces");
  EXPECT_EQ(msg([](ParseCursor& d) { parse_parenthesized(d); }), "expected parentheses");
  EXPECT_EQ(msg([](ParseCursor& d) { parse_bracketed(d); }), "expected square brackets");
  EXPECT_EQ(msg([](ParseCursor& d) { d.expect_keyword("trait"); }), "expected `trait`");
  EXPECT_EQ(msg([](ParseCursor& d) { parse_next<LitStr>(d); }), "expected string literal");
  EXPECT_EQ(msg([](ParseCursor& d) { parse_next<Lit>(d); }), "expected literal");
  EXPECT_EQ(msg([](ParseCursor& d) { parse_next<AngleBracketedArgs>(d); }), "expected `<`");
}

TEST(Cursor, PeekNext) {
  TokenStream in = lex_ok("query :: -> , (x) |");
  ParseState st;
  ParseCursor c(in, st);
  EXPECT_TRUE(peek_next(c, "query"));
  c.next();
  EXPECT_TRUE(peek_next(c, "::"));
  EXPECT_FALSE(peek_next(c, "->"));
  // `::` is two punctuation tokens, so passing it takes two steps, and `->` likewise; the group
  // `(x)` takes one.
  c.advance(2);
  EXPECT_TRUE(peek_next(c, "->"));
  c.advance(2);
  EXPECT_TRUE(peek_next(c, ","));
  c.next();
  EXPECT_TRUE(peek_next(c, Delimiter::Parenthesis));
  c.next();
  EXPECT_TRUE(peek_next(c, "|"));
}

TEST(CompileError, OneInvocationPerMessageAtItsSpan) {
  Span a{1, 3, 5}, b{1, 7, 9};
  SpannedError err(a, "first \"quoted\"");
  err.combine(SpannedError(b, "second"));
  TokenStream out = render_compile_error(err);
  TokenStream expected = lex_ok(R"(::core::compile_error! { "first \"quoted\"" } ::core::compile_error! { "second" })");
  EXPECT_TRUE(same_tokens(out, expected));
  // One invocation is eight tokens: two for `::`, `core`, two for `::`, `compile_error`, `!` and
  // the braced group. Indexes 0 to 7 therefore belong to the first message and 8 to 15 to the
  // second.
  ASSERT_EQ(out.size(), 16u);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(out[i].span(), a);
  for (size_t i = 8; i < 16; ++i) EXPECT_EQ(out[i].span(), b);
  // Token 7 is the first braced group; the string literal inside must carry the span too, not just
  // the outer tokens.
  EXPECT_EQ(out[7].stream()[0].span(), a);
}

}  // namespace
}  // namespace tessoc::syntax

/*
 * Checks two printers that turn token streams into source text, one with plain spacing and one
 * with a readable layout. Tables compare exact output with expected text, while round trips print
 * a stream, lex the text again and compare the tokens. Streams come from lex_ok or are built token
 * by token, for neighbours that would fuse if written side by side. Round trips range from short
 * snippets to a corpus file, random text and deep nesting.
 */
#include "tokens/printer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "token_dump.h"
#include "tokens/lexer.h"
#include "tokens/literal.h"

namespace tessoc {
namespace {

using testing::dump;

// A lex error marks the test failed but does not stop it, and the tokens that came back are still
// returned.
TokenStream lex_ok(std::string_view text) {
  LexResult r = lex(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.errors[0].message);
  return r.tokens;
}

// Printing and lexing again gives the same tokens.
void expect_round_trip(const TokenStream& ts, const std::string& what) {
  for (int pretty = 0; pretty < 2; ++pretty) {
    std::string text = pretty ? print_pretty(ts) : print_tokens(ts);
    LexResult again = lex(text);
    EXPECT_TRUE(again.ok()) << what << (pretty ? " (pretty)" : " (plain)") << "\n" << text;
    // The printed text has other offsets than the source of `ts`, so this comparison has to leave
    // spans out.
    EXPECT_TRUE(same_tokens(ts, again.tokens))
        << what << (pretty ? " (pretty)" : " (plain)") << "\nprinted: " << text << "\nwant: " << dump(ts)
        << "\ngot:  " << dump(again.tokens);
  }
}

// Binary mode keeps line endings as they are in the file. A file that cannot be opened gives an
// empty string and no error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PrintTokens, StandardSpacing) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The plain printer puts a space between tokens, except within runs of joined puncts, after a
  // lifetime's quote and just inside brackets. In `x::y::<T>` the last `::<` is one run, so it
  // prints unbroken. `a.0.1` keeps `0.1` whole because the lexer reads it as a single literal.
  const std::vector<Case> cases = {
      {"a.b", "a . b"},
      {"foo(x, y)", "foo (x , y)"},
      {"tcx.def_path_str(key)", "tcx . def_path_str (key)"},
      {"&'a T", "&'a T"},
      {"'static", "'static"},
      {"a->b", "a -> b"},
      {"a - > b", "a - > b"},
      {"x::y::<T>", "x :: y ::< T >"},
      {"[1, 2]{}", "[1 , 2] {}"},
      {"#[derive(Debug)]", "# [derive (Debug)]"},
      {"/// Hi", "# [doc = \" Hi\"]"},
      {"r#type", "r#type"},
      {"0usize", "0usize"},
      {"a.0.1", "a . 0.1"},
      {"1..2", "1 .. 2"},
      {"x..=y", "x ..= y"},
      {"..", ".."},
      {"()", "()"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_tokens(lex_ok(c.in)), c.out) << c.in;
}

TEST(PrintTokens, BuiltTokensDoNotMergeIntoComments) {
  TokenStream ts;
  ts.push(TokenTree::punct('/', Spacing::Joint));
  ts.push(TokenTree::punct('/', Spacing::Joint));
  ts.push(TokenTree::punct('*'));
  ts.push(TokenTree::ident("x"));
  for (const std::string& text : {print_tokens(ts), print_pretty(ts)}) {
    LexResult r = lex(text);
    EXPECT_TRUE(r.ok()) << text;
    EXPECT_EQ(r.tokens.size(), 4u) << text;
  }
}

TEST(PrintTokens, BuiltWordsStaySeparate) {
  // Pairs that would fuse if printed together: `r#x`, `r"s"`, `b'x'`, `1u8`, `'a'b`.
  TokenStream ts;
  ts.push(TokenTree::ident("r"));
  ts.push(TokenTree::punct('#', Spacing::Alone));
  ts.push(TokenTree::ident("x"));
  ts.push(TokenTree::ident("r"));
  ts.push(make_str_literal("s"));
  ts.push(TokenTree::ident("b"));
  // The quote is Joint with `x`, so the two print as the lifetime `'x`. Without a gap after `b`
  // the text would run `b'x`, the start of a byte literal.
  ts.push(TokenTree::punct('\'', Spacing::Joint));
  ts.push(TokenTree::ident("x"));
  ts.push(make_int_literal(1, ""));
  ts.push(TokenTree::ident("u8"));
  // Printed tight, `2`, `.` and the empty group would read `2.()`, where `2.` lexes as one float
  // literal.
  ts.push(make_int_literal(2, ""));
  ts.push(TokenTree::punct('.', Spacing::Alone));
  ts.push(TokenTree::group(Delimiter::Parenthesis, TokenStream()));
  expect_round_trip(ts, "built words");
}

TEST(PrintTokens, NoneDelimitedGroupsPrintTheirContents) {
  TokenStream inner = lex_ok("a + b");
  TokenStream ts;
  ts.push(TokenTree::ident("x"));
  // A group without delimiters has no text of its own, so lexing cannot bring it back. The output
  // is therefore compared with a flat list of five tokens, not through expect_round_trip.
  ts.push(TokenTree::group(Delimiter::None, inner));
  ts.push(TokenTree::punct('*'));
  EXPECT_EQ(print_tokens(ts), "x a + b *");
  EXPECT_EQ(dump(lex_ok(print_pretty(ts))), "x a p(+) b p(*)");
}

TEST(PrintPretty, ReadableLayout) {
  const char* in =
      "#[derive(Debug)] pub struct S<'a, T: Clone> { a: u8, b: &'a T } "
      "impl<T> S<'_, T> { pub fn f(&self, x: u32) -> Option<u8> { let y = x + 1; "
      "match y { 0 => None, _ => Some(self.a) } } } "
      "use a::{b, c};";
  // The input has no line breaks, so the layout comes from the printer alone. Commas end lines in
  // the struct body and between match arms, but not in the `use` list.
  const char* want =
      "#[derive(Debug)]\n"
      "pub struct S<'a, T: Clone> {\n"
      "    a: u8,\n"
      "    b: &'a T\n"
      "}\n"
      "impl<T> S<'_, T> {\n"
      "    pub fn f(&self, x: u32) -> Option<u8> {\n"
      "        let y = x + 1;\n"
      "        match y {\n"
      "            0 => None,\n"
      "            _ => Some(self.a)\n"
      "        }\n"
      "    }\n"
      "}\n"
      "use a::{ b, c };";
  EXPECT_EQ(print_pretty(lex_ok(in)), want);
}

TEST(PrintPretty, SpacingOfCommonForms) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Gaps between two puncts in the input count: `> >` stays apart and `>>` stays together. `1 . 0`
  // keeps a space before the dot, since `1.0` would lex as one float. A macro matcher prints
  // `$x:ident` tight, while a field gets a space after its colon.
  const std::vector<Case> cases = {
      {"x . foo ( a , b ) ?", "x.foo(a, b)?"},
      {"a::b::<T>::c", "a::b::<T>::c"},
      {"println ! ( \"{}\" , x )", "println!(\"{}\", x)"},
      {"vec ! [ 1 , 2 ]", "vec![1, 2]"},
      {"let x = - a * & b ;", "let x = -a * &b;"},
      {"if ! done { }", "if !done {}"},
      {"| x , y | x + y", "|x, y| x + y"},
      {"x as u8 < y", "x as u8 < y"},
      {"Vec<Vec<u8>>", "Vec<Vec<u8>>"},
      {"Vec < Vec < u8 > >", "Vec<Vec<u8> >"},  // apart as written
      {"f::<Vec<u8>>()", "f::<Vec<u8>>()"},
      {"T : ? Sized", "T: ?Sized"},
      {"0 .. n", "0..n"},
      {"self . 0 . len ( )", "self.0.len()"},
      {"1 . 0", "1 .0"},
      {"\"s\" . len ( )", "\"s\".len()"},
      {"& mut self", "&mut self"},
      {"#![allow(x)] fn f ( ) { }", "#![allow(x)]\nfn f() {}"},
      {"pub ( crate ) fn f ( ) ;", "pub(crate) fn f();"},
      {"fn f(x: &'a[u8], y: &'b(u8, u8)) {}", "fn f(x: &'a [u8], y: &'b (u8, u8)) {}"},
      {"type F = for<'a> fn (&'a u8);", "type F = for<'a> fn(&'a u8);"},
      {"($x : ident, $( $y : tt ) *, $($z:ty),+) => { $( $y ) + }", "($x:ident, $($y:tt)*, $($z:ty),+) => { $($y)+ }"},
      {"fn f($name : $ty, $x : u8)", "fn f($name: $ty, $x: u8)"},  // fields in a transcriber
      {"a * ( b ) * c", "a * (b) * c"},
      // An operator or a `1 .` looks no further than the end of its group.
      {"f(1 .) . x", "f(1 .).x"},
      {"(a +)= b", "(a +) = b"},
      {"[x ..]=y", "[x..] = y"},
      // Words of every size the output copies in a different way.
      {"a bc def ghij klmnopq rstuvwxy zabcdefghijklmnop qrstuvwxyzabcdefghij",
       "a bc def ghij klmnopq rstuvwxy zabcdefghijklmnop qrstuvwxyzabcdefghij"},
      // Keywords alike in first letter and length each count; look-alikes and raw words do not.
      {"static(a) struct(b) mut(c) mod(d) const(e) crate(f) else(g) enum(h) if(i) in(j) where(k) while(l) mud(m) "
       "whale(n) r#if(o)",
       "static (a) struct (b) mut (c) mod (d) const (e) crate(f) else (g) enum (h) if (i) in (j) where (k) while (l) "
       "mud(m) whale(n) r#if(o)"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_pretty(lex_ok(c.in)), c.out) << c.in;
}

TEST(PrintPretty, StatementsAfterABlockLikeStatementStartTheirOwnLine) {
  // `match x {}` ends its statement, so what follows is no operand of it;
  // after `let` or an attribute, the same tokens continue or start one.
  const char* in =
      "fn f() { if a { b(); } *x = 1; match x { _ => {} } <T as Tr>::f() } "
      "fn g() { unsafe { h() } -1; let v = match x { _ => 1 } < y; #[cfg(a)] &x; while a {} !b }";
  // Where a statement begins also decides operator spacing. `*x` and `-1` after a closed block
  // print tight, as prefix operators, while `<` after the `match` of a `let` is a comparison with
  // a space on both sides.
  const char* want =
      "fn f() {\n"
      "    if a {\n"
      "        b();\n"
      "    }\n"
      "    *x = 1;\n"
      "    match x {\n"
      "        _ => {}\n"
      "    }\n"
      "    <T as Tr>::f()\n"
      "}\n"
      "fn g() {\n"
      "    unsafe { h() }\n"
      "    -1;\n"
      "    let v = match x {\n"
      "        _ => 1\n"
      "    } < y;\n"
      "    #[cfg(a)]\n"
      "    &x;\n"
      "    while a {}\n"
      "    !b\n"
      "}";
  EXPECT_EQ(print_pretty(lex_ok(in)), want);
}

TEST(PrintPretty, KeepsJointAndAlonePunctsApart) {
  // Lexed from glued source, `=-` stays glued; lexed apart, `- >` stays apart.
  EXPECT_EQ(print_pretty(lex_ok("x=-1;")), "x =-1;");
  EXPECT_EQ(print_pretty(lex_ok("a - > b")), "a - > b");
  // The first `;` is joined to the second, so the line break has to wait until the pair is
  // complete.
  EXPECT_EQ(print_pretty(lex_ok("a;;b")), "a;;\nb");
}

TEST(RoundTrip, TrickyTokens) {
  // Several snippets differ only in where a gap falls. `1 ..2` is an integer, a range and an
  // integer, while `1. .2` is a float, a dot and an integer.
  const std::vector<const char*> snippets = {
      "'a", "&'a str", "<'a>", "'r#a", "'_",
      "- >", "->", "a - > b", "a->b",
      "a.0.1", "a.0 .1", "x.0.len()", "1..2", "1 ..2", "1. .2", "1.", "1. .foo", "1.0.max(2.0)",
      "1 .e3", "1.e3", "0x1 .a", "1u8.max(2)",
      "r#type", "r#match + r#fn", "r #x", "r#\"raw\"#", "r##\"a\"#b\"##",
      "x as u8 < y", "a < b > c", "a << b >> c <<= d",
      "/ /", "/ *", "a / b / c", "a /= b", "* /",
      ". .", "..", "...", "..=", ". . .", ".. .",
      "/// Hello\nfn x() {}", "//! inner\nfn y() {}", "/** block */ struct S;",
      "#[doc = \"x\"] struct S;",
      "b 'x'", "b'x'", "b \"x\"", "c \"x\"", "br \"x\"",
      "'a' 'b'", "'a 'b", "'a'b", "&'a'",
      "$x $($y),*", "# [x]", "#[x]", "# ! [x]", "#![x]",
      "::std", "use ::std;", "crate::x", "<T as X>::f()", "<<T as X>::A as Y>::B",
      "a , b ; c", "a,b;c", ",,", ";;", ": :", "::",
      "x = -1", "x=-1", "x = - 1", "a ==-b", "a!=b", "!a", "!!a", "a && &b", "&&a", "& &a",
      "|x| x", "|| x", "a | b | c", "a || b", "move |x| { x; }",
      "f(x)(y)[z]", "{ a } { b }", "if a { b } else { c }", "match x { A => {} B => (), }",
      "1.5e3 1e-3 1E+3 2f32 0xFFu8 1_000", "'\\u{1F600}' \"\\u{2764}\" b'\\xFF'",
      "x?.y?", "a? b", "T: ?Sized", "a: ::b", "a : : b",
      "x @ 1..=5", "..=x", "x..", "[..]", "{ .. }", "S { a, ..b }",
      "'label: loop { break 'label; }", "'a: {}",
      "(((())))", "{ { { } } }", "[ [ ] ]",
      "\"multi\nline\"", "\"tab\\t\" '\\''",
      "quote! { #x #(#y),* }", "macro_rules! m { ($x:expr) => { $x }; }",
  };
  for (const char* s : snippets) expect_round_trip(lex_ok(s), s);
}

TEST(RoundTrip, Corpus) {
  std::string text = read_file(std::string(TOKENS_TEST_DATA) + "/corpus.rs");
  // A missing file reads as empty text, which would pass the round trip with nothing tested, so
  // the test ends here instead.
  ASSERT_GT(text.size(), 1000u);
  LexResult r = lex(text, 1);
  ASSERT_TRUE(r.ok()) << r.errors[0].message << " at " << r.errors[0].span.lo;
  expect_round_trip(r.tokens, "corpus");
  // Each printer's output is stable: printing what it printed changes nothing.
  for (int pretty = 0; pretty < 2; ++pretty) {
    std::string once = pretty ? print_pretty(r.tokens) : print_tokens(r.tokens);
    TokenStream again = lex_ok(once);
    EXPECT_EQ(pretty ? print_pretty(again) : print_tokens(again), once);
  }
}

TEST(RoundTrip, RandomTokenSoup) {
  // Inputs glued from fragments that interact at their edges.
  const std::vector<std::string> pieces = {"a", "r", "b", "1", "1.", "0.5", "'a", "'x'", "\"s\"", "r#\"q\"#",
                                           ".", ":", "/", "*", "-", ">", "<", "=", "!", "#", "&", "|", "?",
                                           "(", ")", "{", "}", "[", "]", ",", ";", " ", "\n", "e3", "_",
                                           "/// d\n", "$", "@", "r#x", "u8"};
  uint64_t state = 99;
  auto next = [&] {
    // A linear congruential step that relies on unsigned overflow wrapping at 2^64. The shift
    // keeps the upper 31 bits, because the low bits of such a generator repeat after short
    // periods. With the fixed seed, a failing input comes up again on the next run.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<size_t>(state >> 33);
  };
  int checked = 0;
  for (int iter = 0; iter < 5000; ++iter) {
    std::string text;
    size_t len = 1 + next() % 16;
    for (size_t i = 0; i < len; ++i) text += pieces[next() % pieces.size()];
    LexResult r = lex(text);
    // Unbalanced brackets and the like do not lex and say nothing about the printers, so such
    // inputs are skipped.
    if (!r.ok()) continue;
    ++checked;
    expect_round_trip(r.tokens, text);
    if (::testing::Test::HasFailure()) break;
  }
  // Keeps the test from passing when nearly all inputs were skipped. After an early break the
  // count may be low too, so this can fail on top of the real failure.
  EXPECT_GT(checked, 1000);
}

TEST(RoundTrip, DeepNesting) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += i % 3 == 0 ? "f(" : i % 3 == 1 ? "[" : "{ x; ";
  // Closers run from the innermost level outwards, by the same remainder rule as the openers.
  // Level 2999 has remainder 2, so it was opened by `{ x; ` and its `}` comes first.
  for (int i = 2999; i >= 0; --i) text += i % 3 == 0 ? ")" : i % 3 == 1 ? "]" : "}";
  expect_round_trip(lex_ok(text), "deep nesting");
}

}  // namespace
}  // namespace tessoc

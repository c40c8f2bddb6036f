/*
 * Runs source text through lex() and compares the result with expected tokens or errors. lex()
 * hands back tokens and errors together and goes on after a mistake, so tests of bad input can
 * check what was reported and what was still built. Token checks flatten the tree into one string
 * with dump(), while span checks walk the tree itself. The number passed as second argument ends
 * up in each span as its file, and 0 gives call-site spans instead of positions. Most tests are
 * tables, where a new case is one more row.
 */
#include "tokens/lexer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "token_dump.h"

namespace tessoc {
namespace {

using testing::dump;

struct LexCase {
  const char* input;
  // Expected dump() output, with tokens separated by one space. Identifiers stand bare, groups
  // show as their delimiters, and punctuation is p(x), with a trailing j when it is joined to the
  // next token. So `a::b` becomes `a p(:j) p(:) b`: the first colon touches another punctuation
  // mark, the second touches a letter.
  const char* tokens;
};

// For input that must lex without any error. The checks are EXPECT, so one bad row does not hide
// the rows after it.
void expect_lexes(const std::vector<LexCase>& cases) {
  for (const auto& c : cases) {
    LexResult r = lex(c.input);
    EXPECT_TRUE(r.ok()) << c.input << ": " << (r.ok() ? "" : r.errors[0].message);
    EXPECT_EQ(dump(r.tokens), c.tokens) << "input: " << c.input;
  }
}

// Keywords come out as ordinary identifiers, and a raw identifier keeps its `r#` in the dump.
TEST(Lexer, IdentifiersAndKeywords) {
  expect_lexes({
      {"foo _ _x __ x1 Self self", "foo _ _x __ x1 Self self"},
      {"struct fn match", "struct fn match"},
      {"r#type r#async r#foo", "r#type r#async r#foo"},
      {"über café x中y", "über café x中y"},
  });
}

TEST(Lexer, IdentifierFollowedByNonXidIsUnknown) {
  LexResult r = lex("a\u00A0b");
  // NBSP is neither whitespace nor identifier character.
  ASSERT_FALSE(r.ok());
  // The character is named by its code point, not printed as it is. Lexing then resumes behind it,
  // which is why both `a` and `b` are still in the stream.
  EXPECT_EQ(r.errors[0].message, "unknown start of token: \\u{a0}");
  EXPECT_EQ(dump(r.tokens), "a b");
}

// A quote starts a character literal only if a closing quote follows; otherwise it is a joint `'`
// followed by an identifier. So `'a` gives two tokens and `'a'` gives one. Letters right behind
// the closing quote stay in the literal as its suffix, as in `'a'x`.
TEST(Lexer, LifetimesAndChars) {
  expect_lexes({
      {"'a", "p('j) a"},
      {"'static 'r#a '_ 'é", "p('j) static p('j) r#a p('j) _ p('j) é"},
      {"&'a T", "p(&j) p('j) a T"},
      {"<'a, 'b: 'a>", "p(<j) p('j) a p(,) p('j) b p(:) p('j) a p(>)"},
      {"'outer: loop", "p('j) outer p(:) loop"},
      {"'a' 'Z' '_' '1'", "Char('a') Char('Z') Char('_') Char('1')"},
      {R"('\n' '\'' '\\' '"' '\0' '\x7f' '\u{1F600}' 'é' '中')",
       R"(Char('\n') Char('\'') Char('\\') Char('"') Char('\0') Char('\x7f') Char('\u{1F600}') Char('é') Char('中'))"},
      {"' ' '/' '#'", "Char(' ') Char('/') Char('#')"},
      {"b'a' b'\\xFF' b'\\''", "Byte(b'a') Byte(b'\\xFF') Byte(b'\\'')"},
      {"'a'x", "Char('a'x)"},
  });
}

// The dump shows numbers exactly as written, with underscores, base prefix and suffix. The lexer
// does not check that a suffix names a real type: in `0x1g` the hex digits stop at `1` and `g`
// becomes the suffix. Without a dot or exponent the kind stays Integer, even for `1f32`.
TEST(Lexer, Integers) {
  expect_lexes({
      {"0 123 1_000 1_", "Integer(0) Integer(123) Integer(1_000) Integer(1_)"},
      {"0xFF 0xdead_BEEF 0o777 0b1010_1010", "Integer(0xFF) Integer(0xdead_BEEF) Integer(0o777) Integer(0b1010_1010)"},
      {"1u8 255u8 0usize 7i128 1isize", "Integer(1u8) Integer(255u8) Integer(0usize) Integer(7i128) Integer(1isize)"},
      {"0xFFu16 0x1F_u64 0b1u8 0o7i32", "Integer(0xFFu16) Integer(0x1F_u64) Integer(0b1u8) Integer(0o7i32)"},
      {"0xFFFF_FF00", "Integer(0xFFFF_FF00)"},
      {"1f32 2f64", "Integer(1f32) Integer(2f64)"},
      {"1foo 0x1g", "Integer(1foo) Integer(0x1g)"},
  });
}

TEST(Lexer, Floats) {
  expect_lexes({
      {"1.0 0.5 1_000.000_1", "Float(1.0) Float(0.5) Float(1_000.000_1)"},
      {"1. (1.)", "Float(1.) ( Float(1.) )"},
      {"1e3 1E3 1e+3 1e-3 1.5e10 2.5E-3 1e_3", "Float(1e3) Float(1E3) Float(1e+3) Float(1e-3) Float(1.5e10) Float(2.5E-3) Float(1e_3)"},
      {"1.0f32 1e3f64 1.5_f64", "Float(1.0f32) Float(1e3f64) Float(1.5_f64)"},
  });
}

// A dot after digits belongs to the number unless another dot or the start of an identifier
// follows. `1.` is therefore a float, while `1..2` and `1.e3` begin with the integer 1. The lexer
// does not look back at what came before: in `a.0.1` the text after the first dot is read as the
// float 0.1.
TEST(Lexer, DotsAfterIntegersAreNotFloats) {
  expect_lexes({
      {"1.foo()", "Integer(1) p(.) foo ( )"},
      {"1..2", "Integer(1) p(.j) p(.) Integer(2)"},
      {"1..=2", "Integer(1) p(.j) p(.j) p(=) Integer(2)"},
      {"1._x", "Integer(1) p(.) _x"},
      {"1.e3", "Integer(1) p(.) e3"},
      {"a.0.1", "a p(.) Float(0.1)"},
      {"a.0 .1", "a p(.) Integer(0) p(.) Integer(1)"},
      {"x.0.len()", "x p(.) Integer(0) p(.) len ( )"},
  });
}

// String tokens hold the source text, so escapes, newlines and line continuations are left
// unresolved here. A raw string ends only at a quote followed by as many hashes as it opened with:
// in `r##"x"#y"##` the inner `"#` is one hash short and remains content. A space after `r` breaks
// the prefix, leaving an identifier and a `#`.
TEST(Lexer, Strings) {
  expect_lexes({
      {R"("" "a" "with \"q\"" "a\\b" "tab\t")", R"(Str("") Str("a") Str("with \"q\"") Str("a\\b") Str("tab\t"))"},
      {"\"multi\nline\"", "Str(\"multi\nline\")"},
      {"\"cont \\\n   inued\"", "Str(\"cont \\\n   inued\")"},
      {R"("\u{2764}" "ünï")", R"(Str("\u{2764}") Str("ünï"))"},
      {R"("a"suffix)", R"(Str("a"suffix))"},
      {R"(r"x" r"C:\p" r#"a "b" c"# r##"x"#y"## r"" r#""#)",
       R"(RawStr(r"x") RawStr(r"C:\p") RawStr(r#"a "b" c"#) RawStr(r##"x"#y"##) RawStr(r"") RawStr(r#""#))"},
      {R"(b"abc" b"\x00\xFF" br"x\y" br#"q "x""#)",
       R"(ByteStr(b"abc") ByteStr(b"\x00\xFF") RawByteStr(br"x\y") RawByteStr(br#"q "x""#))"},
      {R"(c"hi" c"\x7f" cr"raw" cr#"a "q""#)", R"(CStr(c"hi") CStr(c"\x7f") RawCStr(cr"raw") RawCStr(cr#"a "q""#))"},
      {"r #x", "r p(#) x"},
      {"b c r br", "b c r br"},
  });
}

// A mark is joint only when another punctuation mark follows with nothing between. Delimiters do
// not count, so the `!` in `#![x]` is alone while its `#` is joint. The quote of a lifetime does
// count, but a character literal does not: compare `-'a` with `&'a'`.
TEST(Lexer, Punctuation) {
  expect_lexes({
      {"->", "p(-j) p(>)"},
      {"- >", "p(-) p(>)"},
      {"a::b", "a p(:j) p(:) b"},
      {"..= <<= ...", "p(.j) p(.j) p(=) p(<j) p(<j) p(=) p(.j) p(.j) p(.)"},
      {"a+b", "a p(+) b"},
      {"+ =", "p(+) p(=)"},
      {"#![x]", "p(#j) p(!) [ x ]"},
      {"$x $( )* @ ~ ^ % ? ;", "p($) x p($) ( ) p(*) p(@) p(~) p(^) p(%) p(?) p(;)"},
      {"+(+[+{}])", "p(+) ( p(+) [ p(+) { } ] )"},
      {"-'a", "p(-j) p('j) a"},
      {"&'a'", "p(&) Char('a')"},
  });
}

TEST(Lexer, CommentsAreDropped) {
  expect_lexes({
      {"a // line\nb", "a b"},
      {"a /* x /* nested */ y */ b", "a b"},
      {"//// four\na", "a"},
      {"/***/ a /**/ b", "a b"},
      {"/*** not doc */ a", "a"},
      {"a//", "a"},
      {"a/**/b", "a b"},
      {"+// c\n=", "p(+) p(=)"},
  });
}

// A doc comment turns into the tokens of a `#[doc = "..."]` attribute, with a `!` after the `#`
// for the inner forms. Its text is escaped on the way into the string, so a real tab shows up as
// `\t` and a quote as `\"`. The leading space and the stars of a block comment are kept, but a
// carriage return before the line end is dropped.
TEST(Lexer, DocComments) {
  expect_lexes({
      {"/// Hello", R"(p(#) [ doc p(=) Str(" Hello") ])"},
      {"///", R"(p(#) [ doc p(=) Str("") ])"},
      {"//! inner", R"(p(#j) p(!) [ doc p(=) Str(" inner") ])"},
      {"/** block */", R"(p(#) [ doc p(=) Str(" block ") ])"},
      {"/*! inner block */", R"(p(#j) p(!) [ doc p(=) Str(" inner block ") ])"},
      {"/// say \"hi\" \\ ok", R"(p(#) [ doc p(=) Str(" say \"hi\" \\ ok") ])"},
      {"/// tab\there", R"(p(#) [ doc p(=) Str(" tab\there") ])"},
      {"/// crlf\r\nx", R"(p(#) [ doc p(=) Str(" crlf") ] x)"},
      {"/** a /* nested */ b */", R"(p(#) [ doc p(=) Str(" a /* nested */ b ") ])"},
      {"/**\n * line\n */", R"(p(#) [ doc p(=) Str("\n * line\n ") ])"},
      {"+/// x\n=", R"(p(+) p(#) [ doc p(=) Str(" x") ] p(=))"},
  });
}

TEST(Lexer, GroupsNest) {
  expect_lexes({
      {"f(a, [b], {c})", "f ( a p(,) [ b ] p(,) { c } )"},
      {"()[]{}", "( ) [ ] { }"},
      {"((()))", "( ( ( ) ) )"},
  });
}

TEST(Lexer, WhitespaceAndFileStart) {
  // The adjacent string pieces end the hex escapes: without the split, the `d` after `\x0c` would
  // be read as another hex digit.
  expect_lexes({
      {"a\tb\r\nc\x0b" "d\x0c" "e", "a b c d e"},
      {"a\u2028b\u2029c\u200Ed\u0085e", "a b c d e"},
      {"\xEF\xBB\xBF" "a", "a"},
  });
  // A shebang is skipped in files, but `#![` is an attribute.
  EXPECT_EQ(dump(lex("#!/usr/bin/env run\nfn", 1).tokens), "fn");
  EXPECT_EQ(dump(lex("#![x]", 1).tokens), "p(#j) p(!) [ x ]");
}

// Spans hold the file number and a half-open range of byte offsets. Here `fn` is 0 to 2, the
// parentheses sit at 6 and 16, and the doc comment runs from 18 to 23, stopping before the
// newline.
TEST(Lexer, SpansPointIntoTheFile) {
  LexResult r = lex("fn foo('a x: \"s\") /// d\n{}", 7);
  ASSERT_TRUE(r.ok());
  const TokenStream& ts = r.tokens;
  ASSERT_EQ(ts.size(), 6u);
  EXPECT_EQ(ts[0].span(), (Span{7, 0, 2}));
  EXPECT_EQ(ts[1].span(), (Span{7, 3, 6}));
  const TokenTree& paren = ts[2];
  EXPECT_EQ(paren.open_span(), (Span{7, 6, 7}));
  EXPECT_EQ(paren.close_span(), (Span{7, 16, 17}));
  // A group's own span runs from the start of its opening delimiter to the end of its closing one.
  EXPECT_EQ(paren.span(), (Span{7, 6, 17}));
  EXPECT_EQ(paren.stream()[0].span(), (Span{7, 7, 8}));  // the quote of 'a
  EXPECT_EQ(paren.stream()[1].span(), (Span{7, 8, 9}));
  EXPECT_EQ(paren.stream()[4].span(), (Span{7, 13, 16}));  // "s"
  // Every token of a doc comment carries the comment's span.
  EXPECT_EQ(ts[3].span(), (Span{7, 18, 23}));
  EXPECT_EQ(ts[4].open_span(), (Span{7, 18, 23}));
  EXPECT_EQ(ts[4].stream()[2].span(), (Span{7, 18, 23}));
  EXPECT_EQ(ts[5].span(), (Span{7, 24, 26}));
}

// Recurses into groups, since their delimiters have spans of their own besides the group's.
void expect_all_call_site(const TokenStream& ts) {
  for (const TokenTree& t : ts) {
    EXPECT_TRUE(t.span().is_call_site());
    if (t.is_group()) {
      EXPECT_TRUE(t.open_span().is_call_site());
      EXPECT_TRUE(t.close_span().is_call_site());
      expect_all_call_site(t.stream());
    }
  }
}

// The input mixes a lifetime, nested groups, a suffixed number and a doc comment, so tokens made
// in different ways are all checked for the missing position.
TEST(Lexer, FileZeroGivesCallSiteSpans) {
  LexResult r = lex("impl<'a> X for Y { fn f(&self) -> u8 { 1u8 } } /// doc\n", 0);
  ASSERT_TRUE(r.ok());
  expect_all_call_site(r.tokens);
}

struct ErrorCase {
  const char* input;
  const char* message;
  // Half-open byte offsets of the first error, so a two-byte character such as `é` spans two
  // positions.
  uint32_t lo, hi;
};

TEST(Lexer, Errors) {
  // An unterminated literal is marked from its start, a bad escape from its backslash, and a wrong
  // digit inside an escape alone. In `"\xg0"` the quote is at 0 and the backslash at 1, so `g` is
  // reported at 3 to 4. Broken UTF-8 is marked at its first byte.
  const std::vector<ErrorCase> cases = {
      {"\"abc", "unterminated double quote string", 0, 4},
      {"x \"a\\\"", "unterminated double quote string", 2, 6},
      {"b\"abc", "unterminated double quote byte string", 0, 5},
      {"c\"abc", "unterminated C string", 0, 5},
      {"r#\"abc\"", "unterminated raw string", 0, 7},
      {"br##\"a\"#", "unterminated raw byte string", 0, 8},
      {"'\\n", "unterminated character literal", 0, 3},
      {"'+\nx", "unterminated character literal", 0, 2},
      {"b'a", "unterminated byte constant", 0, 3},
      {"/* abc", "unterminated block comment", 0, 6},
      {"/* /* */", "unterminated block comment", 0, 8},
      {"''", "empty character literal", 0, 2},
      {"b''", "empty byte literal", 0, 3},
      {"'ab'", "character literal may only contain one codepoint", 0, 4},
      {"'\\n\\n'", "character literal may only contain one codepoint", 0, 6},
      {"b'ab'", "byte literal may only contain one byte", 0, 5},
      {"'\t'", "character constant must be escaped: `\\t`", 1, 2},
      {"\"\\q\"", "unknown character escape: `q`", 1, 3},
      {"'\\q'", "unknown character escape: `q`", 1, 3},
      {"\"\\x8\"", "numeric character escape is too short", 1, 4},
      {"\"\\xg0\"", "invalid character in numeric character escape: `g`", 3, 4},
      {"\"\\x80\"", "out of range hex escape: must be a character in the range [\\x00-\\x7f]", 1, 5},
      {"\"\\u41\"", "incorrect unicode escape sequence", 1, 3},
      {"\"\\u{}\"", "empty unicode escape", 1, 5},
      {"\"\\u{1234567}\"", "overlong unicode escape: must have at most 6 hex digits", 1, 12},
      {"\"\\u{110000}\"", "invalid unicode character escape: unicode escape must be at most 10FFFF", 1, 11},
      {"\"\\u{D800}\"", "invalid unicode character escape: unicode escape must not be a surrogate", 1, 9},
      {"\"\\u{12\"", "unterminated unicode escape", 1, 6},
      {"\"\\u{12x}\"", "invalid character in unicode escape: `x`", 6, 7},
      {"b\"\\u{41}\"", "unicode escape in byte string", 2, 8},
      {"b\"é\"", "non-ASCII character in byte string literal", 2, 4},
      {"b'é'", "non-ASCII character in byte literal", 2, 4},
      {"br\"é\"", "non-ASCII character in raw byte string literal", 3, 4},
      {"c\"\\0\"", "null characters in C string literals are not supported", 2, 4},
      {"\"a\rb\"", "bare CR not allowed in string, use \\r instead", 2, 3},
      {"0x", "no valid digits found for number", 0, 2},
      {"0b102", "invalid digit for a base 2 literal", 4, 5},
      {"0o8", "invalid digit for a base 8 literal", 2, 3},
      {"0x1.5", "hexadecimal float literal is not supported", 0, 5},
      {"1e+", "expected at least one digit in exponent", 0, 3},
      {"r#self", "`self` cannot be a raw identifier", 0, 6},
      {"r#_", "`_` cannot be a raw identifier", 0, 3},
      {"'1a", "lifetimes cannot start with a number", 0, 3},
      {"r##x", "found invalid character; only `#` is allowed in raw string delimitation", 0, 4},
      {"a \xE2\x82\xAC b", "unknown start of token: \xE2\x82\xAC", 2, 5},
      {"\x01", "unknown start of token: \\u{1}", 0, 1},
      {"`", "unknown start of token: `", 0, 1},
      {"\\\\\\", "unknown start of token: \\", 0, 3},
      {"\xFF", "invalid UTF-8 in source", 0, 1},
      {"r\"a\xFF" "b\"", "invalid UTF-8 in literal", 3, 4},
      {"cr#\"\xE2\x82\"#", "invalid UTF-8 in literal", 4, 5},
      {"/// a\xC0\n", "invalid UTF-8 in doc comment", 5, 6},
      {"/*! \xFF */", "invalid UTF-8 in doc comment", 4, 5},
      {")", "unexpected closing delimiter: `)`", 0, 1},
      {"a }", "unexpected closing delimiter: `}`", 2, 3},
  };
  for (const auto& c : cases) {
    // The file must not be 0 here, as call-site spans would carry no offsets to compare.
    LexResult r = lex(c.input, 1);
    // This has to be an ASSERT because errors[0] is read next. Only that first error is compared;
    // a row may cause more.
    ASSERT_FALSE(r.ok()) << "input: " << c.input;
    EXPECT_EQ(r.errors[0].message, c.message) << "input: " << c.input;
    EXPECT_EQ(r.errors[0].span, (Span{1, c.lo, c.hi})) << "input: " << c.input;
  }
}

// A bad escape is an error but not a reason to drop the token: the literal stays, with its text as
// written.
TEST(Lexer, InvalidEscapeStillLexesTheLiteral) {
  LexResult r = lex("f(\"a\\qb\", 'x')");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(dump(r.tokens), "f ( Str(\"a\\qb\") p(,) Char('x') )");
}

TEST(Lexer, EveryBadEscapeIsReported) {
  LexResult r = lex("\"\\q \\w \\u{}\"");
  ASSERT_EQ(r.errors.size(), 3u);
  EXPECT_EQ(r.errors[1].message, "unknown character escape: `w`");
  EXPECT_EQ(r.errors[2].message, "empty unicode escape");
}

TEST(Lexer, MismatchedDelimiterPointsAtBothEnds) {
  // The `}` closes the brace; the paren inside it ends there too.
  LexResult r = lex("{ ( }", 1);
  // One error covers both groups, so the outer brace is not reported as unclosed as well.
  ASSERT_EQ(r.errors.size(), 1u);
  const LexError& e = r.errors[0];
  EXPECT_EQ(e.message, "mismatched closing delimiter: `}`");
  EXPECT_EQ(e.span, (Span{1, 4, 5}));
  ASSERT_EQ(e.notes.size(), 1u);
  EXPECT_EQ(e.notes[0].first, (Span{1, 2, 3}));
  EXPECT_EQ(e.notes[0].second, "unclosed delimiter `(`");
  EXPECT_EQ(dump(r.tokens), "{ ( ) }");
}

// No bracket is open here, so `]` stands in for the missing `)`. The `;` and `x` then land outside
// the group. In the test above, the wrong closer matched an outer group and closed that too.
TEST(Lexer, WrongCloseEndsTheInnermostGroup) {
  LexResult r = lex("(1, 2]; x", 1);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].message, "mismatched closing delimiter: `]`");
  EXPECT_EQ(r.errors[0].span, (Span{1, 5, 6}));
  EXPECT_EQ(r.errors[0].notes[0].first, (Span{1, 0, 1}));
  EXPECT_EQ(dump(r.tokens), "( Integer(1) p(,) Integer(2) ) p(;) x");
}

TEST(Lexer, UnclosedDelimiterPointsAtOpenAndEnd) {
  LexResult r = lex("fn f() { (a", 1);
  // Each open group gets its own error, outermost first: the brace at 7, then the parenthesis at
  // 9.
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].message, "this file contains an unclosed delimiter");
  EXPECT_EQ(r.errors[0].span, (Span{1, 7, 8}));
  EXPECT_EQ(r.errors[1].span, (Span{1, 9, 10}));
  ASSERT_EQ(r.errors[1].notes.size(), 1u);
  // The end of input is an empty span at offset 11, just past the last byte. Both groups are still
  // closed in the resulting tree.
  EXPECT_EQ(r.errors[1].notes[0].first, (Span{1, 11, 11}));
  EXPECT_EQ(r.errors[1].notes[0].second, "the input ends here without a closing `)`");
  EXPECT_EQ(dump(r.tokens), "fn f ( ) { ( a ) }");
}

TEST(Lexer, KeepsLexingAfterErrors) {
  LexResult r = lex(") a € b \"\\q\" c 0x d '' e");
  // The five are the stray `)`, the `€`, the `\q` escape, the `0x` without digits and the empty
  // `''`. The last three still yield tokens; the first two leave nothing behind.
  EXPECT_EQ(r.errors.size(), 5u);
  EXPECT_EQ(dump(r.tokens), "a b Str(\"\\q\") c Integer(0x) d Char('') e");
}

TEST(Lexer, RunOfUnknownCharactersIsOneError) {
  LexResult r = lex("a ```` b", 1);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].span, (Span{1, 2, 6}));
}

TEST(Lexer, DeepNestingIsBuiltWithoutRecursion) {
  const int depth = 3000;
  std::string text(depth, '(');
  text += "x";
  text += std::string(depth, ')');
  LexResult r = lex(text);
  ASSERT_TRUE(r.ok());
  const TokenStream* ts = &r.tokens;
  int seen = 0;
  // Walks down by pointer, so the test does not recurse either. The loop ends at the innermost
  // stream, whose single token `x` is not a group.
  while (ts->size() == 1 && (*ts)[0].is_group()) {
    ts = &(*ts)[0].stream();
    ++seen;
  }
  EXPECT_EQ(seen, depth);
  EXPECT_EQ(dump(*ts), "x");
}

TEST(Lexer, HostileNestingIsRefused) {
  std::string text(200000, '[');
  LexResult r = lex(text, 1);
  ASSERT_FALSE(r.ok());
  // Matches only part of the message, leaving the rest of its wording free to change.
  EXPECT_NE(r.errors[0].message.find("nested too deeply"), std::string::npos);
  std::string closes(200000, '}');
  r = lex(closes);
  // Stray closers open nothing, so the nesting limit does not apply and each one is reported.
  EXPECT_EQ(r.errors.size(), 200000u);
}

TEST(Lexer, ArbitraryBytesNeverCrash) {
  // Deterministic pseudo-random inputs over characters that matter to the lexer.
  const std::string alphabet = "ab_r#\"'\\/*!0x1.e+-u{}()[]<>=;:, \n\t\xC3\xA9\xFF";
  // A fixed seed makes a failure repeat on the next run.
  uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The low bits of such a generator repeat after short periods, so only the upper 31 are used.
    return static_cast<size_t>(state >> 33);
  };
  for (int iter = 0; iter < 20000; ++iter) {
    std::string text;
    size_t len = next() % 24;
    for (size_t i = 0; i < len; ++i) text += alphabet[next() % alphabet.size()];
    LexResult r = lex(text, 1);
    for (const auto& e : r.errors) {
      EXPECT_LE(e.span.lo, e.span.hi);
      // An error may end exactly at the end of the text, as unterminated literals do, but not
      // beyond it.
      EXPECT_LE(e.span.hi, text.size()) << text;
    }
  }
}

}  // namespace
}  // namespace tessoc

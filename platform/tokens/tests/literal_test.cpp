/*
 * Covers the functions that build tokens from values, those that read values back, and the storage
 * behind tokens and groups. Built literals are often lexed again and decoded with string_value(),
 * so the lexer serves as a check on the escaping. Unusable text given to a builder throws
 * AbortExpansion, which has no position in these tests, while string_value() throws SpannedError
 * pointing at the token or the escape. The last tests look at copies: groups share their contents,
 * and a change or release through one holder must not be seen by another.
 */
#include "tokens/literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tokens/error.h"
#include "tokens/lexer.h"

namespace tessoc {
namespace {

// The one token that `text` lexes to.
TokenTree lex_one(std::string_view text, uint32_t file = 0) {
  // Errors are not checked here. With the default file 0 the token has a call-site span, so tests
  // that compare positions pass another number.
  LexResult r = lex(text, file);
  EXPECT_EQ(r.tokens.size(), 1u) << text;
  // The placeholder keeps a failed case from indexing an empty stream; the count check above has
  // already recorded the failure.
  return r.tokens.empty() ? TokenTree::ident("missing") : r.tokens[0];
}

// Takes a plain function pointer, so only lambdas without captures fit.
std::string abort_message(void (*f)()) {
  try {
    f();
  } catch (const AbortExpansion& e) {
    return e.message;
  }
  // When nothing is thrown, this text makes the caller's comparison fail with a readable reason.
  return "<no abort>";
}

TEST(DebugStr, EscapesLikeRustDebug) {
  struct Case {
    std::string in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("nul\0x", 5), R"("nul\0x")"},
      {"it's", R"("it's")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"é中😀", R"("é中😀")"},
      {"\u00A0\u00AD\u200B\u2028\uFEFF", R"("\u{a0}\u{ad}\u{200b}\u{2028}\u{feff}")"},
      {"e\u0301", R"("e\u{301}")"},  // combining marks are shown escaped
      {"\x85", R"("\x85")"},         // not UTF-8: the byte itself
      {"a\xFF" "b", R"("a\xFFb")"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_str(c.in), c.out) << c.out;
}

TEST(MakeLiteral, StringLiteralsEscapeTheirValue) {
  const std::vector<std::string> values = {"", "{}", "a\"b\\c", "line\nbreak\ttab", "it's", "ünï 😀",
                                           "\x01\x7f", std::string("\0", 1), "e\u0301", "\"#"};
  for (const auto& v : values) {
    TokenTree t = make_str_literal(v);
    EXPECT_EQ(t.lit_kind(), LitKind::Str);
    EXPECT_EQ(t.literal_text(), debug_str(v));
    // The text is a literal the lexer accepts, with the same value.
    TokenTree again = lex_one(t.literal_text());
    EXPECT_EQ(again.literal_text(), t.literal_text());
    // The round trip is what matters: value to literal text, through the lexer, and back to the
    // same value.
    EXPECT_EQ(string_value(again), v);
  }
  // The one case that does not round trip: a string literal must be valid UTF-8, so the bad byte
  // becomes U+FFFD, where debug_str() would write `\xff`.
  EXPECT_EQ(make_str_literal("a\xFF").literal_text(), "\"a\xEF\xBF\xBD\"");
}

TEST(MakeLiteral, RawStringsTakeEnoughHashes) {
  struct Case {
    const char* value;
    const char* text;
  };
  // A raw string needs one hash more than the longest run of hashes following a quote in its
  // value. `a"b` needs one, `a"#b` needs two and `"###"` needs four. Hashes without a quote before
  // them cannot end the string, so `#` needs none.
  const std::vector<Case> cases = {
      {"abc", R"(r"abc")"},
      {"C:\\path\\n", R"(r"C:\path\n")"},
      {"a\"b", R"(r#"a"b"#)"},
      {"a\"#b", R"(r##"a"#b"##)"},
      {"\"###\"", R"(r####""###""####)"},
      {"#", R"(r"#")"},
  };
  for (const auto& c : cases) {
    TokenTree t = make_raw_str_literal(c.value);
    EXPECT_EQ(t.literal_text(), c.text);
    EXPECT_EQ(t.lit_kind(), LitKind::RawStr);
    TokenTree again = lex_one(t.literal_text());
    EXPECT_EQ(again.literal_text(), c.text);
    EXPECT_EQ(string_value(again), c.value);
  }
}

TEST(MakeLiteral, OtherForms) {
  // Byte strings hold arbitrary bytes, so 0xFF is written as an escape and not replaced. The
  // length of 6 is given because the value contains a NUL.
  EXPECT_EQ(make_byte_str_literal(std::string("a\"\\\n\0\xFF", 6)).literal_text(), R"(b"a\"\\\n\0\xff")");
  EXPECT_EQ(make_char_literal('a').literal_text(), "'a'");
  // Only the delimiter in use is escaped: the single quote here, but not the double quote below,
  // the reverse of string literals.
  EXPECT_EQ(make_char_literal('\'').literal_text(), R"('\'')");
  EXPECT_EQ(make_char_literal('"').literal_text(), R"('"')");
  EXPECT_EQ(make_char_literal(0x1F600).literal_text(), "'😀'");
  EXPECT_EQ(make_char_literal(0x7).literal_text(), R"('\u{7}')");

  EXPECT_EQ(make_int_literal(0, "usize").literal_text(), "0usize");
  EXPECT_EQ(make_int_literal(7, "u32").literal_text(), "7u32");
  EXPECT_EQ(make_int_literal(1, "u16").literal_text(), "1u16");
  EXPECT_EQ(make_int_literal(42, "").literal_text(), "42");
  // The largest 64-bit value must print without turning negative or losing digits.
  EXPECT_EQ(make_int_literal(UINT64_MAX, "u64").literal_text(), "18446744073709551615u64");
  EXPECT_EQ(make_int_literal(3, "u8").lit_kind(), LitKind::Integer);
}

// The text is stored as given, so the hex form and its underscore survive instead of being
// rewritten in decimal.
TEST(MakeLiteral, IntegerFromTokenTextKeepsItAsWritten) {
  Span at{3, 10, 20};
  TokenTree t = make_int_literal_text("0xFFFF_FF00", at);
  EXPECT_EQ(t.literal_text(), "0xFFFF_FF00");
  EXPECT_EQ(t.lit_kind(), LitKind::Integer);
  EXPECT_EQ(t.span(), at);
  EXPECT_EQ(make_int_literal_text("5u8").literal_text(), "5u8");

  EXPECT_EQ(abort_message([] { make_int_literal_text("abc"); }), "`abc` is not a valid integer literal");
  EXPECT_EQ(abort_message([] { make_int_literal_text("1.5"); }), "`1.5` is not a valid integer literal");
  EXPECT_EQ(abort_message([] { make_int_literal_text("1 2"); }), "`1 2` is not a valid integer literal");
  // The lexer does return an Integer token for `0x`, along with an error, so the kind of token
  // alone is not enough to accept the text.
  EXPECT_EQ(abort_message([] { make_int_literal_text("0x"); }), "`0x` is not a valid integer literal");
  // A minus sign is a token of its own in front of the number, never part of the literal.
  EXPECT_EQ(abort_message([] { make_int_literal_text("-1"); }), "`-1` is not a valid integer literal");
}

TEST(MakeLiteral, MakeLiteralBuildsBothForms) {
  Span at{2, 5, 9};
  TokenTree i = make_literal(LiteralForm::IntegerText, "0xFFFF_FF00", at);
  EXPECT_EQ(i.lit_kind(), LitKind::Integer);
  EXPECT_EQ(i.literal_text(), "0xFFFF_FF00");
  EXPECT_EQ(i.span(), at);
  // The two forms treat their text differently: IntegerText is already source text and is kept,
  // while StringValue is a value that still has to be quoted and escaped.
  TokenTree s = make_literal(LiteralForm::StringValue, "{}", Span::call_site());
  EXPECT_EQ(s.lit_kind(), LitKind::Str);
  EXPECT_EQ(s.literal_text(), "\"{}\"");
  EXPECT_EQ(string_value(s), "{}");
  EXPECT_TRUE(s.span().is_call_site());
}

TEST(StringValue, ResolvesEscapes) {
  struct Case {
    const char* literal;
    std::string value;
  };
  const std::vector<Case> cases = {
      {R"("")", ""},
      {R"("a\nb\tc\rd")", "a\nb\tc\rd"},
      {R"("q\"q \'x\' \\")", "q\"q 'x' \\"},
      {R"("\x41\u{42}\u{1F600}\u{10_FFFF}")", "AB😀\U0010FFFF"},
      {R"("\0")", std::string("\0", 1)},
      {"\"one \\\n     two\"", "one two"},
      {"\"crlf\r\nline\"", "crlf\nline"},
      {"\"multi\nline\"", "multi\nline"},
      {R"(r"raw \n stays")", "raw \\n stays"},
      {R"(r##"a "# b"##)", "a \"# b"},
      {R"(b"bytes\xFF\x00")", std::string("bytes\xFF\0", 7)},
      {R"(br#"raw "b""#)", "raw \"b\""},
      {R"(c"c str\x7f")", "c str\x7f"},
      {R"(cr"raw c")", "raw c"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_value(lex_one(c.literal)), c.value) << c.literal;
}

TEST(StringValue, RefusesWhatIsNotAString) {
  // Character and byte literals are refused too, although they are quoted and may contain escapes.
  const std::vector<const char*> inputs = {"1", "1.5", "'c'", "b'c'", "ident", "+"};
  for (const char* text : inputs) {
    // A file other than 0 gives each token a real position, so the span comparison below means
    // something.
    TokenTree t = lex_one(text, 4);
    try {
      string_value(t);
      ADD_FAILURE() << text;
    } catch (const SpannedError& e) {
      EXPECT_EQ(e.message(), "expected string literal") << text;
      EXPECT_EQ(e.span(), t.span());
    }
  }
  // A group is not unwrapped, even when a string is all it contains.
  LexResult g = lex("(\"in a group\")");
  EXPECT_THROW(string_value(g.tokens[0]), SpannedError);
}

TEST(StringValue, InvalidEscapeIsASpannedError) {
  LexResult r = lex("x = \"ab\\qc\"", 5);  // lexes, with an error the lexer already reported
  // The bad escape does not cost the token: `x`, `=` and the string are all there, so index 2 is
  // valid.
  ASSERT_EQ(r.tokens.size(), 3u);
  try {
    string_value(r.tokens[2]);
    ADD_FAILURE();
  } catch (const SpannedError& e) {
    EXPECT_EQ(e.message(), "unknown character escape: `q`");
    EXPECT_EQ(e.span(), (Span{5, 7, 9}));  // the escape itself
  }
  // A literal built elsewhere points at the whole literal.
  TokenTree built = TokenTree::literal(LitKind::Str, "\"\\u{D800}\"", Span{5, 0, 2});
  try {
    string_value(built);
    ADD_FAILURE();
  } catch (const SpannedError& e) {
    EXPECT_EQ(e.message(), "invalid unicode character escape: unicode escape must not be a surrogate");
    EXPECT_EQ(e.span(), (Span{5, 0, 2}));
  }
}

// The lexer accepts `"a"suffix` as one token; it is reading the value that fails.
TEST(StringValue, SuffixIsRefused) {
  try {
    string_value(lex_one("\"a\"suffix"));
    ADD_FAILURE();
  } catch (const SpannedError& e) {
    EXPECT_EQ(e.message(), "suffixes on string literals are invalid (found `suffix`)");
  }
}

TEST(ParseIntLiteral, ValuesAndSuffixes) {
  struct Case {
    const char* text;
    bool ok;
    uint64_t value;
    const char* suffix;
  };
  // The value must fit in 64 bits: 18446744073709551615 is accepted and one more is not. The
  // suffix is returned separately, without the underscore that may precede it, so `0xFF_u8` gives
  // 255 and `u8`. Anything that is not entirely an integer literal gives no value, including the
  // empty text and `5-`.
  const std::vector<Case> cases = {
      {"0", true, 0, ""},
      {"1_000", true, 1000, ""},
      {"0xFF_u8", true, 255, "u8"},
      {"0xdead_BEEF", true, 0xDEADBEEF, ""},
      {"0o17", true, 15, ""},
      {"0b1010i32", true, 10, "i32"},
      {"7usize", true, 7, "usize"},
      {"0xFFFF_FF00", true, 0xFFFFFF00, ""},
      {"18446744073709551615u64", true, UINT64_MAX, "u64"},
      {"18446744073709551616", false, 0, ""},
      {"1e5", false, 0, ""},
      {"1.0", false, 0, ""},
      {"abc", false, 0, ""},
      {"0x", false, 0, ""},
      {"0b2", false, 0, ""},
      {"0o9", false, 0, ""},
      {"", false, 0, ""},
      {"5-", false, 0, ""},
  };
  for (const auto& c : cases) {
    auto r = parse_int_literal(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    // Rows that are expected to fail have no result to look into.
    if (!r) continue;
    EXPECT_EQ(r->value, c.value) << c.text;
    EXPECT_EQ(r->suffix, c.suffix) << c.text;
  }
}

// Keywords are accepted as identifiers. The `r#` is taken off the text and remembered as a flag,
// so `r#type` reads as `type` with is_raw() true, while a lone `r` is an ordinary name.
TEST(MakeIdent, AcceptsIdentifiersAndRawIdentifiers) {
  struct Case {
    const char* text;
    const char* ident;
    bool raw;
  };
  const std::vector<Case> cases = {
      {"foo", "foo", false},       {"_", "_", false},          {"_x1", "_x1", false},
      {"__binding_0", "__binding_0", false}, {"Self", "Self", false}, {"self", "self", false},
      {"struct", "struct", false}, {"über", "über", false},    {"r#type", "type", true},
      {"r#foo", "foo", true},      {"r#async", "async", true}, {"r", "r", false},
  };
  Span at{9, 1, 4};
  for (const auto& c : cases) {
    TokenTree t = make_ident(c.text, at);
    EXPECT_TRUE(t.is_ident());
    EXPECT_EQ(t.ident_text(), c.ident);
    EXPECT_EQ(t.is_raw(), c.raw) << c.text;
    EXPECT_EQ(t.span(), at);
    EXPECT_TRUE(is_valid_ident(c.text));
  }
  EXPECT_TRUE(make_ident("x").span().is_call_site());
}

TEST(MakeIdent, RefusesOtherText) {
  struct Case {
    const char* text;
    const char* message;
  };
  // There are two kinds of refusal. Text that is not an identifier gets the first message, and
  // only one `r#` is taken off, so `r#r#x` is among them. The names self, crate, super, Self and _
  // are fine by themselves but may not be raw.
  const std::vector<Case> cases = {
      {"1abc", "`1abc` is not a valid identifier"},
      {"", "`` is not a valid identifier"},
      {"a-b", "`a-b` is not a valid identifier"},
      {"a b", "`a b` is not a valid identifier"},
      {"'a", "`'a` is not a valid identifier"},
      {"r#", "`r#` is not a valid identifier"},
      {"r#1x", "`r#1x` is not a valid identifier"},
      {"r#r#x", "`r#r#x` is not a valid identifier"},
      {"a\xFF", "`a\xFF` is not a valid identifier"},
      {"😀", "`😀` is not a valid identifier"},
      {"r#self", "`r#self` cannot be a raw identifier"},
      {"r#crate", "`r#crate` cannot be a raw identifier"},
      {"r#super", "`r#super` cannot be a raw identifier"},
      {"r#Self", "`r#Self` cannot be a raw identifier"},
      {"r#_", "`r#_` cannot be a raw identifier"},
  };
  for (const auto& c : cases) {
    // is_valid_ident() answers without throwing and must agree with make_ident() on each row.
    EXPECT_FALSE(is_valid_ident(c.text)) << c.text;
    try {
      make_ident(c.text);
      ADD_FAILURE() << c.text;
    } catch (const AbortExpansion& e) {
      EXPECT_EQ(e.message, c.message);
    }
  }
}

// Texts are kept inline up to 15 bytes and on the heap beyond: both kinds
// must survive copies, moves and assignments between them.
TEST(TokenText, SurvivesCopiesAndMovesOnBothSidesOfTheInlineSize) {
  // Lengths 14, 15 and 16 lie on both sides of the inline limit; the longer ones are all on the
  // heap.
  const std::vector<std::string> texts = {"x", std::string(14, 'e'), std::string(15, 'f'), std::string(16, 'g'),
                                          std::string(22, 'a'), std::string(23, 'b'), std::string(24, 'c'),
                                          std::string(300, 'd')};
  // Each pair is tried in both orders, so assignments go from inline to heap, from heap to inline,
  // and between texts of the same kind.
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      TokenTree ta = TokenTree::ident(a);
      TokenTree copy = ta;
      EXPECT_EQ(copy.ident_text(), a);
      TokenTree moved = std::move(copy);
      EXPECT_EQ(moved.ident_text(), a);
      TokenTree tb = TokenTree::literal(LitKind::Str, b);
      tb = ta;
      // The assignment has made tb an identifier, yet literal_text() is still used to read the
      // text it now holds.
      EXPECT_EQ(tb.literal_text(), a);
      EXPECT_EQ(ta.ident_text(), a);
      TokenTree tc = TokenTree::ident(b);
      tc = std::move(moved);
      EXPECT_EQ(tc.ident_text(), a);
      const TokenTree& same = tc;
      // Self-assignment must leave the text intact, so it may not be released before it has been
      // copied.
      tc = same;
      EXPECT_EQ(tc.ident_text(), a);
    }
  }
}

// Short texts are copied in fixed-size pieces that overlap: distinct bytes at
// every length show a piece landing in the wrong place.
TEST(TokenText, KeepsEveryByteAtEveryLength) {
  // Has 46 characters, so the longest view of 40 still has readable bytes behind it.
  const std::string all = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  for (size_t n = 0; n <= 40; ++n) {
    const std::string_view s(all.data(), n);  // `all` goes on past it, as from_padded asks
    EXPECT_EQ(TokenText(s).view(), s) << n;
    EXPECT_EQ(TokenText::from_padded(s).view(), s) << n;
    TokenText copy(TokenText::from_padded(s));
    // Copies the copy, so a byte misplaced by either step shows up.
    EXPECT_EQ(TokenText(copy).view(), s) << n;
  }
}

// The in-place pushes make the same trees as pushing what the factories build.
TEST(TokenStream, InPlacePushesBuildWhatTheFactoriesBuild) {
  const Span sp{4, 10, 12};
  const std::string long_text(40, 'q');
  // Both streams receive the same tokens in the same order, one as finished trees and the other as
  // separate fields. A push added to one needs its counterpart in the other.
  TokenStream built, pushed;
  built.push(TokenTree::ident("abc", sp, true));
  pushed.push_ident(TokenText("abc"), sp, true);
  built.push(TokenTree::ident(long_text, sp));
  pushed.push_ident(TokenText(long_text), sp);
  built.push(TokenTree::punct('+', Spacing::Joint, sp));
  pushed.push_punct('+', Spacing::Joint, sp);
  built.push(TokenTree::punct('-', Spacing::Alone, sp));
  pushed.push_punct('-', Spacing::Alone, sp);
  built.push(TokenTree::literal(LitKind::Str, "\"" + long_text + "\"", sp));
  pushed.push_literal(LitKind::Str, TokenText("\"" + long_text + "\""), sp);
  built.push(TokenTree::literal(LitKind::Integer, "7u8", sp));
  pushed.push_literal(LitKind::Integer, TokenText("7u8"), sp);
  ASSERT_EQ(pushed.size(), built.size());
  // same_tokens() does not compare spans, so the loop below checks those, along with spacing, the
  // raw flag and the literal kind.
  EXPECT_TRUE(same_tokens(pushed, built));
  for (size_t i = 0; i < built.size(); ++i) {
    EXPECT_EQ(pushed[i].span(), sp) << i;
    EXPECT_EQ(pushed[i].spacing(), built[i].spacing()) << i;
    EXPECT_EQ(pushed[i].is_raw(), built[i].is_raw()) << i;
    if (built[i].is_literal()) {
      EXPECT_EQ(pushed[i].lit_kind(), built[i].lit_kind()) << i;
    }
  }
}

// Groups share their contents: changing the spans of one copy must leave
// every other copy as it was, whether the change is made in place or not.
TEST(TokenGroups, SpanChangesDoNotLeakIntoSharedCopies) {
  const Span old_span{1, 2, 3};
  const Span new_span{1, 7, 9};
  // Builds `([x])` from scratch for each case, so no contents are shared between cases.
  auto nest = [&] {
    TokenStream inner;
    inner.push(TokenTree::ident("x", old_span));
    TokenStream outer;
    outer.push(TokenTree::group(Delimiter::Bracket, std::move(inner), old_span));
    return TokenTree::group(Delimiter::Parenthesis, std::move(outer), old_span);
  };
  struct Case {
    const char* name;
    bool share;
    bool deep;  // set_spans on a stream holding the tree, else set_span
  };
  const Case cases[] = {
      {"unique set_span", false, false},
      {"shared set_span", true, false},
      {"unique set_spans", false, true},
      {"shared set_spans", true, true},
  };
  for (const Case& c : cases) {
    TokenStream changed;
    changed.push(nest());
    std::optional<TokenTree> kept;
    // Copying the tree gives its contents a second holder, so the change below can no longer
    // simply overwrite them.
    if (c.share) kept = changed[0];
    if (c.deep) {
      // set_spans() reaches every level of the tree, while set_span() in the other branch changes
      // only the outermost group and its delimiters.
      changed.set_spans(new_span);
    } else {
      changed[0].set_span(new_span);
    }
    const TokenTree& t = changed[0];
    EXPECT_EQ(t.span(), new_span) << c.name;
    EXPECT_EQ(t.open_span(), new_span) << c.name;
    EXPECT_EQ(t.close_span(), new_span) << c.name;
    // After the shallow change the bracket group and `x` must still have the old span.
    const Span inner_expected = c.deep ? new_span : old_span;
    EXPECT_EQ(t.stream()[0].open_span(), inner_expected) << c.name;
    EXPECT_EQ(t.stream()[0].stream()[0].span(), inner_expected) << c.name;
    if (kept) {
      EXPECT_EQ(kept->open_span(), old_span) << c.name;
      EXPECT_EQ(kept->stream()[0].open_span(), old_span) << c.name;
      EXPECT_EQ(kept->stream()[0].stream()[0].span(), old_span) << c.name;
      // The two trees now differ in their spans and in nothing else.
      EXPECT_TRUE(same_tokens(*kept, t)) << c.name;
    }
  }
}

// A group outlives the tree it came from as long as a copy holds it, and a
// tree may be assigned a piece of itself.
TEST(TokenGroups, SharedContentsLiveAsLongAsTheirLastHolder) {
  TokenStream leaves;
  leaves.push(TokenTree::ident(std::string(40, 'a')));
  leaves.push(TokenTree::punct('+'));
  TokenTree inner = TokenTree::group(Delimiter::Brace, std::move(leaves));
  TokenStream one;
  one.push(inner);
  TokenTree t = TokenTree::group(Delimiter::Parenthesis, std::move(one));
  // Overwriting inner leaves the tree in t as the only holder of the brace group.
  inner = TokenTree::punct(';');
  TokenTree held = t.stream()[0];
  // The right side lives inside the contents that t is about to give up. The new value has to be
  // taken before the old one is released, or it would be read after being freed.
  t = t.stream()[0];
  ASSERT_TRUE(t.is_group(Delimiter::Brace));
  EXPECT_EQ(t.stream()[0].ident_text(), std::string(40, 'a'));
  t = std::move(held);
  // With held moved into t, this drops the last holder of the brace group, and its leaves go with
  // it.
  t = TokenTree::punct(',');
  EXPECT_TRUE(t.is_punct(','));
}

// Plug-ins keep immutable streams in statics, and the host may call them on
// several threads at once: copying and dropping shared groups concurrently
// must keep their counts exact.
TEST(TokenGroups, SharedStreamsAreCopiedSafelyFromManyThreads) {
  TokenStream inner;
  inner.push(TokenTree::ident("x"));
  TokenStream shared;
  shared.push(TokenTree::group(Delimiter::Brace, std::move(inner)));
  shared.push(TokenTree::group(Delimiter::Parenthesis, TokenStream()));
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 50000; ++i) {
        // The copy shares its groups with the other threads, so set_spans() must give it contents
        // of its own before writing. The second copy then shares those, and both are dropped at
        // the end of each round.
        TokenStream copy = shared;
        copy.set_spans(Span{1, 2, 3});
        TokenStream again = copy;
      }
    });
  }
  // The threads hold a reference to shared, so they must finish before it is read here or goes out
  // of scope.
  for (auto& t : threads) t.join();
  // None of the 200000 rewritten copies may have reached the original, which keeps its default
  // span.
  EXPECT_EQ(shared[0].stream()[0].span(), Span{});
  EXPECT_EQ(shared[0].stream()[0].ident_text(), "x");
}

// Dropping a nest far deeper than any stack could recurse through.
TEST(TokenGroups, DeepNestsAreFreedWithoutRecursion) {
  TokenStream s;
  for (int i = 0; i < 1000000; ++i) {
    TokenStream outer;
    // Moves the nest built so far into a new group, so each round adds one level without copying
    // the levels below.
    outer.push(TokenTree::group(Delimiter::Parenthesis, std::move(s)));
    s = std::move(outer);
  }
  TokenStream copy = s;
  // The nest survives this, since copy still holds it. The million levels are freed when copy goes
  // out of scope at the end of the test, and a destructor calling itself once per level would
  // overflow the stack there.
  s = TokenStream();
  EXPECT_EQ(copy.size(), 1u);
}

}  // namespace
}  // namespace tessoc

/*
 * Exercises the token stream codec in both directions. Streams built in memory are encoded and
 * decoded again, and hand-written byte buffers are given to the decoder, which must refuse them
 * with a particular reason. `sample()` supplies the stream for the round trip and the truncation
 * check, while `buffer()` supplies a correct header so that a malformed case spells out only its
 * trees and texts. The last tests leave the codec and check UTF-8 validation and the text of
 * environment variable errors.
 */
#include "plugin/codec.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/host.h"
#include "plugin/tessoc_plugin.h"

namespace tessoc::plugin {
namespace {

// Every kind of tree, with distinct spans, nested groups and a raw ident.
TokenStream sample() {
  TokenStream inner;
  inner.push(TokenTree::ident("x", Span{1, 10, 11}));
  inner.push(TokenTree::punct(':', Spacing::Joint, Span{1, 11, 12}));
  inner.push(TokenTree::punct(':', Spacing::Alone, Span{1, 12, 13}));
  // The text holds `é` both as an escape and as two raw bytes, so its byte length differs from its
  // character count. The quotes belong to the stored text.
  inner.push(TokenTree::literal(LitKind::Str, "\"h\\u{e9}llo é\"", Span{1, 13, 30}));
  TokenStream deeper;
  deeper.push(TokenTree::literal(LitKind::Integer, "7u16", Span{2, 400000, 400004}));
  inner.push(TokenTree::group(Delimiter::None, deeper, Span{0, 0, 0}));
  TokenStream s;
  s.push(TokenTree::ident("type", Span{1, 0, 4}, /*raw=*/true));
  s.push(TokenTree::group(Delimiter::Brace, inner, Span{1, 9, 10}, Span{1, 31, 32}));
  s.push(TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span{1, 33, 34}, Span{1, 34, 35}));
  // The close span lies before the open span, so the two must come back as written and not be
  // ordered or joined.
  s.push(TokenTree::group(Delimiter::Bracket, TokenStream(), Span{1, 40, 41}, Span{1, 35, 36}));
  s.push(TokenTree::literal(LitKind::Char, "'c'", Span{3, 5, 2}));  // hi below lo still round-trips
  s.push(TokenTree::punct('#'));
  s.push(TokenTree::ident("z", Span{0, 3, 4}));  // file 0 but not the bare call site
  // Pairs the largest 32-bit file and `lo` with a `hi` of 0, under a name whose three characters
  // take five bytes.
  s.push(TokenTree::ident("été", Span{UINT32_MAX, UINT32_MAX, 0}));
  // One delimiter at the call site and the other at a real place: the two spans of a group are
  // kept independently.
  s.push(TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span{}, Span{1, 2, 3}));
  return s;
}

// Recurses into groups with the same checks. The ASSERT has to come first because the loop runs to
// `a.size()` and indexes `b` with the same `i`. It returns from the current level only, so after a
// mismatch inside a group the outer level still goes on to its next tree.
void expect_same_with_spans(const TokenStream& a, const TokenStream& b) {
  ASSERT_TRUE(same_tokens(a, b));
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].span(), b[i].span()) << "tree " << i;
    EXPECT_EQ(a[i].spacing(), b[i].spacing()) << "tree " << i;
    if (a[i].is_literal()) {
      EXPECT_EQ(a[i].lit_kind(), b[i].lit_kind());
    }
    if (a[i].is_ident()) {
      EXPECT_EQ(a[i].is_raw(), b[i].is_raw());
    }
    if (a[i].is_group()) {
      EXPECT_EQ(a[i].open_span(), b[i].open_span());
      EXPECT_EQ(a[i].close_span(), b[i].close_span());
      expect_same_with_spans(a[i].stream(), b[i].stream());
    }
  }
}

TEST(Codec, RoundTripKeepsEveryTreeAndSpan) {
  TokenStream s = sample();
  DecodeResult r = decode_stream(encode_stream(s));
  ASSERT_TRUE(r.stream) << r.error;
  expect_same_with_spans(s, *r.stream);
}

TEST(Codec, EmptyStream) {
  DecodeResult r = decode_stream(encode_stream(TokenStream()));
  ASSERT_TRUE(r.stream) << r.error;
  EXPECT_TRUE(r.stream->empty());
}

TEST(Codec, MapperSeesEverySpan) {
  struct Shift : SpanMapper {
    // Moves call-site spans to {9, 1, 2} and leaves others alone, so the group below must come
    // back with its open span unchanged and its close span mapped.
    Span map(Span s) const override { return s.is_call_site() ? Span{9, 1, 2} : s; }
  } shift;
  TokenStream s;
  s.push(TokenTree::ident("a"));
  s.push(TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span{1, 0, 1}, Span{}));
  DecodeResult r = decode_stream(encode_stream(s), &shift);
  ASSERT_TRUE(r.stream);
  EXPECT_EQ((*r.stream)[0].span(), (Span{9, 1, 2}));
  EXPECT_EQ((*r.stream)[1].open_span(), (Span{1, 0, 1}));
  EXPECT_EQ((*r.stream)[1].close_span(), (Span{9, 1, 2}));
}

TEST(Codec, EveryTruncationIsRefused) {
  std::string bytes = encode_stream(sample());
  // Starts at the empty string and stops one byte short of the whole buffer, which is the one
  // length that must decode.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(decode_stream(bytes.substr(0, n)).stream) << "prefix of " << n << " bytes";
  }
}

// A buffer from its two sections: the trees, then the texts they use.
std::string buffer(const std::string& trees, const std::string& texts = "") {
  // The header is 12 bytes: three of magic, one of version, then the size of the tree section as
  // eight bytes, lowest first. A five-byte tree section gives 05 followed by seven zero bytes. The
  // texts have no size of their own and take what remains.
  std::string b("TSK", 3);
  b.push_back(static_cast<char>(TESSOC_ENCODING_VERSION));
  uint64_t n = trees.size();
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>(n >> (8 * i)));
  return b + trees + texts;
}

TEST(Codec, MalformedInputsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* error;  // the start of the reason
  };
  // Made with an explicit length because a "\0" literal would convert to an empty string. As a
  // tree section this byte is a count of zero, so `buffer(nul)` is an empty stream that the header
  // cases then damage.
  const std::string nul(1, '\0');
  std::string other_version = buffer(nul);
  other_version[3] = static_cast<char>(TESSOC_ENCODING_VERSION - 1);
  std::string tree_section_too_long = buffer(nul);
  // Byte 4 is the lowest byte of the section size. It goes from 1 to 2 while only one byte follows
  // the header.
  tree_section_too_long[4] = 2;
  // The integers carry seven bits a byte, lowest first. Nine full bytes give 63 bits, so the tenth
  // has room for one more and \x02 there sets bit 64. In the split-character case the text section
  // as a whole is valid, but two one-byte identifiers cut `é` in half. The literal "\x42" "a" is
  // in two pieces because a hex escape would otherwise take the `a` as another digit.
  const Case cases[] = {
      {"wrong magic", "TSX" + buffer(nul).substr(3), "not a token stream"},
      {"other version", other_version, "not a token stream"},
      {"header cut short", buffer(nul).substr(0, 8), "unexpected end"},
      {"tree section past the end", tree_section_too_long, "tree section longer"},
      {"trailing tree data", buffer(nul + nul), "trailing data"},
      {"text nobody uses", buffer(nul, "abc"), "text data left over"},
      {"count larger than the data", buffer("\xff\xff\xff\xff\x0f"), "tree count larger"},
      // Each count fits by itself; together with the tree still owed at
      // the top level they do not.
      {"counts owed larger than the data", buffer("\x02\xc0\x02\x42+\x42+"), "tree count larger"},
      {"overlong varint", buffer(std::string(10, '\x80') + "\x01"), "integer too long"},
      {"varint past 64 bits", buffer(std::string(9, '\xff') + "\x02"), "integer too long"},
      {"empty identifier", buffer("\x01\x41" + nul), "empty identifier"},
      {"empty literal", buffer("\x01\x43" + nul), "empty literal"},
      {"identifier not UTF-8", buffer("\x01\x41\x01", "\xff"), "text is not UTF-8"},
      {"text starting inside a character", buffer("\x02\x41\x01\x41\x01", "\xc3\xa9"), "text is not UTF-8"},
      {"text longer than the data", buffer("\x01\x41\x05", "abc"), "text longer"},
      {"letter as punct", buffer("\x01\x42" "a"), "not a punctuation"},
      {"NUL as punct", buffer("\x01\x42" + nul), "not a punctuation"},
      {"literal kind out of range", buffer("\x01\x6b\x01", "1"), "bad literal kind"},
      {"literal tag with bit 7", buffer("\x01\xc3\x01", "1"), "bad literal tag"},
      {"group tag with bits 4-5", buffer("\x01\xd0" + nul), "bad group tag"},
      {"ident tag with a close span", buffer("\x01\xc1\x01", "x"), "bad ident tag"},
      {"punct tag with bit 3", buffer("\x01\x4a+"), "bad punct tag"},
      {"span cut short", buffer("\x01\x02\x01\x00\x00\x00\x05"), "unexpected end"},
  };
  for (const Case& c : cases) {
    DecodeResult r = decode_stream(c.bytes);
    EXPECT_FALSE(r.stream) << c.what;
    EXPECT_TRUE(r.error.starts_with(c.error)) << c.what << ": " << r.error;
  }
}

TEST(Codec, NestingDepthIsBounded) {
  // Wraps the stream once per step, so depth 2 gives `(())` and depth 0 an empty stream.
  auto nested = [](uint32_t depth) {
    TokenStream s;
    for (uint32_t i = 0; i < depth; ++i) {
      TokenStream outer;
      outer.push(TokenTree::group(Delimiter::Parenthesis, std::move(s)));
      s = std::move(outer);
    }
    return s;
  };
  // The limit is inclusive. One level more still encodes, and it is the decoder that refuses it.
  EXPECT_TRUE(decode_stream(encode_stream(nested(kMaxEncodedDepth))).stream);
  DecodeResult r = decode_stream(encode_stream(nested(kMaxEncodedDepth + 1)));
  EXPECT_FALSE(r.stream);
  EXPECT_NE(r.error.find("nested too deeply"), std::string::npos);
}

TEST(Utf8, Validation) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The refused sequences cover a lone lead byte, an overlong form of `/`, a surrogate (U+D800),
  // the first value past U+10FFFF and a stray continuation byte.
  const Case cases[] = {
      {"", true},          {"abc", true},        {"é", true},           {"\xe2\x82\xac", true},
      {"\xf0\x9f\x98\x80", true}, {"\xff", false},     {"\xc3", false},        {"\xc0\xaf", false},
      {"\xed\xa0\x80", false},    {"\xf4\x90\x80\x80", false}, {"a\x80", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << c.text;
}

TEST(EnvVarText, FailuresReadAsTheCompilerWrites) {
  EXPECT_EQ(EnvVar::not_present().error_message(), "environment variable not found");
  EXPECT_EQ(EnvVar::from_raw("caf\xe9").error_message(),
            "environment variable was not valid unicode: \"caf\\xE9\"");
  EXPECT_TRUE(EnvVar::from_raw("café").ok());
  EXPECT_EQ(EnvVar::from_raw("café").error_message(), "");
}

TEST(EnvVarText, DebugRendering) {
  struct Case {
    std::string raw;
    const char* rendered;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"q\"b\\s'", "\"q\\\"b\\\\s\\'\""},
      {"t\tn\nr\r0" + std::string(1, '\0'), "\"t\\tn\\nr\\r0\\0\""},
      {"\x01\x7f", "\"\\u{1}\\u{7f}\""},
      {"é\xf0\x9f\x98", "\"é\\xF0\\x9F\\x98\""},
      {"\x80z", "\"\\x80z\""},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_bytes(c.raw), c.rendered);
}

}  // namespace
}  // namespace tessoc::plugin

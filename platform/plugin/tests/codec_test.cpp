#include "plugin/codec.h"

#include <gtest/gtest.h>

#include <string>

#include "plugin/host.h"

namespace tessoc::plugin {
namespace {

// Every kind of tree, with distinct spans, nested groups and a raw ident.
TokenStream sample() {
  TokenStream inner;
  inner.push(TokenTree::ident("x", Span{1, 10, 11}));
  inner.push(TokenTree::punct(':', Spacing::Joint, Span{1, 11, 12}));
  inner.push(TokenTree::punct(':', Spacing::Alone, Span{1, 12, 13}));
  inner.push(TokenTree::literal(LitKind::Str, "\"h\\u{e9}llo é\"", Span{1, 13, 30}));
  TokenStream deeper;
  deeper.push(TokenTree::literal(LitKind::Integer, "7u16", Span{2, 400000, 400004}));
  inner.push(TokenTree::group(Delimiter::None, deeper, Span{0, 0, 0}));
  TokenStream s;
  s.push(TokenTree::ident("type", Span{1, 0, 4}, /*raw=*/true));
  s.push(TokenTree::group(Delimiter::Brace, inner, Span{1, 9, 10}, Span{1, 31, 32}));
  s.push(TokenTree::group(Delimiter::Parenthesis, TokenStream(), Span{1, 33, 34}, Span{1, 34, 35}));
  s.push(TokenTree::group(Delimiter::Bracket, TokenStream(), Span{1, 40, 41}, Span{1, 35, 36}));
  s.push(TokenTree::literal(LitKind::Char, "'c'", Span{3, 5, 2}));  // hi below lo still round-trips
  s.push(TokenTree::punct('#'));
  return s;
}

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
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(decode_stream(bytes.substr(0, n)).stream) << "prefix of " << n << " bytes";
  }
}

std::string header() { return std::string("TSK\x01", 4); }

TEST(Codec, MalformedInputsAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string span0("\x00\x00\x00", 3);
  const Case cases[] = {
      {"wrong magic", std::string("TSX\x01\x00", 5)},
      {"wrong version", std::string("TSK\x02\x00", 5)},
      {"trailing data", header() + std::string("\x00\x00", 2)},
      {"count larger than the data", header() + "\xff\xff\xff\xff\x0f"},
      {"overlong varint", header() + "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01"},
      {"empty identifier", header() + "\x01\x01" + span0 + std::string("\x00", 1)},
      {"identifier not UTF-8", header() + "\x01\x01" + span0 + "\x01\xff"},
      {"letter as punct", header() + "\x01\x02" + span0 + "a"},
      {"NUL as punct", header() + "\x01\x02" + span0 + std::string("\x00", 1)},
      {"literal kind out of range", header() + "\x01\x2b" + span0 + "\x01" "1"},
      {"group tag with high bits", header() + "\x01\x10" + span0 + span0 + std::string("\x00", 1)},
      {"span below zero", header() + "\x01\x02" + std::string("\x01\x00\x01", 3) + "+"},
      {"span end past the int64 range", header() + "\x01\x02" + std::string("\x01\x01", 2) +
                                            "\xfe\xff\xff\xff\xff\xff\xff\xff\xff\x01" + "+"},
      {"file handle too large", header() + "\x01\x02" + "\xff\xff\xff\xff\x1f" + std::string("\x00\x00", 2) + "+"},
      {"text longer than the data", header() + "\x01\x01" + span0 + "\x7f" "abc"},
  };
  for (const Case& c : cases) {
    DecodeResult r = decode_stream(c.bytes);
    EXPECT_FALSE(r.stream) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
}

TEST(Codec, NestingDepthIsBounded) {
  auto nested = [](uint32_t depth) {
    TokenStream s;
    for (uint32_t i = 0; i < depth; ++i) {
      TokenStream outer;
      outer.push(TokenTree::group(Delimiter::Parenthesis, std::move(s)));
      s = std::move(outer);
    }
    return s;
  };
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

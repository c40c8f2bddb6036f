// Shared helpers of the syntax tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/syntax.h"
#include "tokens/lexer.h"

namespace tessoc::syntax::testing {

// Lexes `text` as file 1, so spans are byte offsets into it.
inline TokenStream lex_ok(std::string_view text) {
  LexResult r = lex(text, 1);
  EXPECT_TRUE(r.ok()) << "lex failed: " << text;
  return r.tokens;
}

// Parses the whole text as T, prints it back and compares the tokens.
template <class T>
::testing::AssertionResult round_trips(std::string_view text) {
  TokenStream in = lex_ok(text);
  try {
    T node = parse_whole<T>(in);
    TokenStream out = to_token_stream(node);
    if (!same_tokens(in, out)) return ::testing::AssertionFailure() << "printed tokens differ for: " << text;
    // A copy prints the same.
    T copy = node;
    if (!same_tokens(in, to_token_stream(copy))) return ::testing::AssertionFailure() << "copy differs: " << text;
    return ::testing::AssertionSuccess();
  } catch (const SpannedError& e) {
    return ::testing::AssertionFailure() << "parse failed for: " << text << ": " << e.message() << " at "
                                         << e.span().lo;
  }
}

struct Failure {
  std::string message;
  int offset = -1;  // byte offset of the error's span start; -1: call site
};

// The error of parsing the whole text as T, or a message "<parsed>".
template <class T>
Failure parse_failure(std::string_view text) {
  TokenStream in = lex_ok(text);
  try {
    parse_whole<T>(in);
  } catch (const SpannedError& e) {
    return Failure{e.message(), e.span().is_call_site() ? -1 : static_cast<int>(e.span().lo)};
  }
  return Failure{"<parsed>", -2};
}

// Offset of the first occurrence of `needle` in `text` (for expected spans).
inline int at(std::string_view text, std::string_view needle) {
  auto p = text.find(needle);
  return p == std::string_view::npos ? -3 : static_cast<int>(p);
}

}  // namespace tessoc::syntax::testing

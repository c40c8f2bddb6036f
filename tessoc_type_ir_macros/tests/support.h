// Running a generator over source text and comparing with expected text.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "shape/shape.h"
#include "syntax/syntax.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"
#include "tokens/token.h"

namespace tessoc::type_ir_macros::testing {

inline TokenStream lex_ok(std::string_view text) {
  LexResult r = lex(text, 1);
  EXPECT_TRUE(r.ok()) << text;
  return std::move(r.tokens);
}

inline TokenStream run(TokenStream (*generate)(shape::DeriveShape), std::string_view item) {
  return generate(shape::make_shape(syntax::parse_whole<syntax::DeriveItem>(lex_ok(item))));
}

inline ::testing::AssertionResult tokens_are(const TokenStream& actual, std::string_view expected) {
  if (same_tokens(actual, lex_ok(expected))) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got:\n"
                                       << print_pretty(actual) << "\nexpected:\n"
                                       << print_pretty(lex_ok(expected));
}

}  // namespace tessoc::type_ir_macros::testing

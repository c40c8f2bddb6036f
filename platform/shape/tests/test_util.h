// Shared helpers of the shape tests, on top of the syntax tests' ones.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "shape/shape.h"
#include "syntax/tests/test_util.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace tessoc::shape::testing {

// Lexes `text` as file 1, so spans are byte offsets into it.
using syntax::testing::lex_ok;

inline DeriveShape shape_of(std::string_view item) { return make_shape(syntax::parse_whole<DeriveItem>(lex_ok(item))); }

// Call-site tokens of `text`, for template arguments.
inline TokenStream toks(std::string_view text) { return lex(text).tokens; }

inline ::testing::AssertionResult same_as(const TokenStream& actual, std::string_view expected) {
  if (same_tokens(actual, lex(expected).tokens)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n  actual:   " << print_tokens(actual) << "\n  expected: "
                                       << print_tokens(lex(expected).tokens);
}

}  // namespace tessoc::shape::testing

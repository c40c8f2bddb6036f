// Running a generator over source text and comparing with expected text.
#pragma once

#include <gtest/gtest.h>

#include <string>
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

// Whether two adjacent puncts written together form one multi-character
// token (`::`, `->`, `>=`, `..`): only then does their spacing change the
// code, so only then does the comparison check it.
inline bool joins(char a, char b) {
  static constexpr std::string_view kPairs[] = {"::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||", "<<", ">>",
                                                "..", ".=", "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|=", "<-"};
  for (std::string_view p : kPairs) {
    if (p[0] == a && p[1] == b) return true;
  }
  return false;
}

// Where two streams first differ, or empty when they are the same code:
// the same trees, and the same spacing wherever it decides the tokens.
inline std::string first_difference(const TokenStream& a, const TokenStream& b) {
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    if (i >= a.size()) return "missing " + print_tokens(b[i]);
    if (i >= b.size()) return "extra " + print_tokens(a[i]);
    if (a[i].is_group() && b[i].is_group() && a[i].delimiter() == b[i].delimiter()) {
      std::string inner = first_difference(a[i].stream(), b[i].stream());
      if (!inner.empty()) return inner;
      continue;
    }
    bool spacing_differs = a[i].is_punct() && i + 1 < a.size() && a[i + 1].is_punct() &&
                           joins(a[i].punct_char(), a[i + 1].punct_char()) && a[i].spacing() != b[i].spacing();
    if (!same_tokens(a[i], b[i]) || spacing_differs) {
      std::string context;
      for (size_t k = i >= 4 ? i - 4 : 0; k < i; ++k) context += print_tokens(a[k]) + " ";
      return "after `" + context + "`: got " + print_tokens(a[i]) + (spacing_differs ? " (spacing)" : "") +
             ", expected " + print_tokens(b[i]);
    }
  }
  return "";
}

// Compares generated tokens with the expected code as one would write it.
inline ::testing::AssertionResult tokens_are(const TokenStream& actual, std::string_view expected) {
  TokenStream want = lex_ok(expected);
  std::string diff = first_difference(actual, want);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << diff << "\ngot:\n"
                                       << print_pretty(actual) << "\nexpected:\n"
                                       << print_pretty(want);
}

}  // namespace tessoc::type_ir_macros::testing

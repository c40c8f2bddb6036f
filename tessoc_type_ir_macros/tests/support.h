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

// A lex error is recorded as a failure, but the tokens are returned all the same and the caller
// goes on with them. ASSERT could not be used here, since it returns without a value.
inline TokenStream lex_ok(std::string_view text) {
  LexResult r = lex(text, 1);
  EXPECT_TRUE(r.ok()) << text;
  return std::move(r.tokens);
}

// Takes the text through lexer, parser and shape to the generator. The item must be valid: a
// SpannedError from the parser is not caught here.
inline TokenStream run(TokenStream (*generate)(shape::DeriveShape), std::string_view item) {
  return generate(shape::make_shape(syntax::parse_whole<syntax::DeriveItem>(lex_ok(item))));
}

// Where two streams first differ as same_tokens compares them.
inline std::string first_difference(const TokenStream& a, const TokenStream& b) {
  // Runs to the end of the longer stream, so that a missing or extra tail is reported too.
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    if (i >= a.size()) return "missing " + print_tokens(b[i]);
    if (i >= b.size()) return "extra " + print_tokens(a[i]);
    if (a[i].is_group() && b[i].is_group() && a[i].delimiter() == b[i].delimiter()) {
      std::string inner = first_difference(a[i].stream(), b[i].stream());
      if (!inner.empty()) return inner;
      continue;
    }
    // Spacing matters only when another punctuation token follows: it tells `>>` from `> >`, but
    // means nothing before a name or a group.
    bool spacing_differs = a[i].is_punct() && i + 1 < a.size() && a[i + 1].is_punct() &&
                           a[i].spacing() != b[i].spacing();
    if (!same_tokens(a[i], b[i]) || spacing_differs) {
      std::string context;
      // Shows up to four tokens before the difference, from the same group: for `i` = 6 these are
      // tokens 2 to 5.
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
  if (same_tokens(actual, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << first_difference(actual, want) << "\ngot:\n"
                                       << print_pretty(actual) << "\nexpected:\n"
                                       << print_pretty(want);
}

}  // namespace tessoc::type_ir_macros::testing

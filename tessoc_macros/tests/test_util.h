// Helpers shared by the generator tests: run a derive on source text and
// compare its output with expected text as tokens.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/host.h"
#include "shape/shape.h"
#include "syntax/syntax.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace tessoc::macros::testing {

using DeriveFn = TokenStream (*)(shape::DeriveShape);

inline TokenStream lex_ok(std::string_view text, uint32_t file = 0) {
  LexResult r = lex(text, file);
  EXPECT_TRUE(r.ok()) << text;
  return std::move(r.tokens);
}

inline shape::DeriveShape shape_of(std::string_view item) {
  return shape::make_shape(syntax::parse_whole<syntax::DeriveItem>(lex_ok(item, 1)));
}

inline TokenStream derive(DeriveFn fn, std::string_view item) { return fn(shape_of(item)); }

// One exact-output case of a derive, named for the test it becomes.
struct DeriveCase {
  const char* name;
  DeriveFn fn;
  const char* item;
  const char* expected;
};

inline void PrintTo(const DeriveCase& c, std::ostream* os) { *os << c.name; }

// Names each test of a parameterised suite after its case's `name`:
// INSTANTIATE_TEST_SUITE_P(Suite, Fixture, ::testing::ValuesIn(kCases), testing::case_name).
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};
inline constexpr CaseName case_name;

inline ::testing::AssertionResult same_as(const TokenStream& actual, std::string_view expected) {
  if (same_tokens(actual, lex_ok(expected))) return ::testing::AssertionSuccess();
  // The flat form shows spacing: no space after a joint punct.
  return ::testing::AssertionFailure() << "actual:\n"
                                       << print_pretty(actual) << "\nflat:\n"
                                       << print_tokens(actual) << "\nexpected flat:\n"
                                       << print_tokens(lex_ok(expected));
}

// Code identifiers carry a per-thread number: name them by order of appearance.
inline TokenStream mask_code_idents(const TokenStream& in) {
  std::vector<std::string> seen;
  std::function<TokenStream(const TokenStream&)> walk = [&](const TokenStream& ts) {
    TokenStream out;
    for (const TokenTree& t : ts) {
      if (t.is_group()) {
        out.push(TokenTree::group(t.delimiter(), walk(t.stream())));
      } else if (t.is_ident() && t.ident_text().starts_with("__code_")) {
        std::string id(t.ident_text());
        size_t i = 0;
        while (i < seen.size() && seen[i] != id) ++i;
        if (i == seen.size()) seen.push_back(id);
        out.push(TokenTree::ident(std::string("__code_") + static_cast<char>('A' + i)));
      } else {
        out.push(t);
      }
    }
    return out;
  };
  return walk(in);
}

// Every part of every emitted diagnostic, main message first, as "level: text".
// With the lexed `source`, a spanned part is followed by " @`text`" (the
// covered text), `whole` when it covers the whole source, or " @before`c`"
// for an empty span just before the character c.
inline std::vector<std::string> reports(const plugin::OfflineHost& host, std::string_view source = {},
                                        std::string_view whole = " @all") {
  std::vector<std::string> out;
  for (const auto& d : host.diagnostics())
    for (const auto& p : d.parts()) {
      const char* level = p.level == plugin::Level::Error ? "error" : p.level == plugin::Level::Note ? "note" : "help";
      std::string line = std::string(level) + ": " + p.message;
      if (!source.empty() && p.span && !p.span->is_call_site()) {
        const std::string_view text = source.substr(p.span->lo, p.span->hi - p.span->lo);
        if (text.empty()) {
          line += " @before`" + std::string(source.substr(p.span->lo, 1)) + "`";
        } else {
          line += text == source ? std::string(whole) : " @`" + std::string(text) + "`";
        }
      }
      out.push_back(line);
    }
  return out;
}

}  // namespace tessoc::macros::testing

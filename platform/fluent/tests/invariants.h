// What holds for every parse, whatever the input: entries in order and
// within the text, Junk verbatim with one error inside it, one error per Junk.
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "fluent/fluent.h"

namespace fluent_test {

inline void check_invariants(std::string_view src, const tessoc::fluent::ParseResult& r) {
  using namespace tessoc::fluent;
  std::size_t last_end = 0, errors = 0;
  for (const Entry& e : r.resource.body) {
    ByteSpan span = std::visit([](const auto& x) { return x.span; }, e);
    ASSERT_LE(last_end, span.start);
    ASSERT_LE(span.start, span.end);
    ASSERT_LE(span.end, src.size());
    last_end = span.end;
    if (const auto* j = std::get_if<Junk>(&e)) {
      ASSERT_EQ(j->content, src.substr(span.start, span.end - span.start));
      ASSERT_EQ(j->annotations.size(), 1u);
      const ByteSpan es = j->annotations[0].span;
      ASSERT_LT(es.start, es.end);
      ASSERT_LE(es.end, src.size() + 1);
      ASSERT_GE(es.start, span.start);
      ++errors;
    }
  }
  ASSERT_EQ(errors, r.errors.size());
}

// Bytes that matter to the grammar, and a few that do not.
inline constexpr std::string_view kAlphabet = "ab-_.=*[]{}()$\"\\:,# \n\r\t0123456789-\x80\xff";

// Every prefix of `src`, and `mutations` copies with one byte replaced from
// kAlphabet, keep the invariants; `what` names `src` in a failure.
inline void check_pieces(const std::string& src, int mutations, std::mt19937& rng, const std::string& what) {
  using tessoc::fluent::parse_fluent_resource;
  for (std::size_t len = 0; len <= src.size(); ++len) {
    std::string_view prefix(src.data(), len);
    check_invariants(prefix, parse_fluent_resource(prefix));
    if (testing::Test::HasFatalFailure()) FAIL() << what << " cut at " << len;
  }
  for (int k = 0; k < mutations && !src.empty(); ++k) {
    std::string m = src;
    m[rng() % m.size()] = kAlphabet[rng() % kAlphabet.size()];
    check_invariants(m, parse_fluent_resource(m));
    if (testing::Test::HasFatalFailure()) FAIL() << what << " mutation " << k;
  }
}

}  // namespace fluent_test

// Test notation for invisible groups, which source text cannot spell: a
// parenthesized group whose first token is `$`, as in `($ pub(crate))`,
// stands for a group with the `None` delimiter around the rest, as a
// macro_rules! macro hands a captured fragment to a procedural macro.
#pragma once

#include "tokens/token.h"

namespace tessoc::token_tests {

// `in` with each `($ ...)` made an invisible group, at any depth.
inline TokenStream with_invisible_groups(const TokenStream& in) {
  TokenStream out;
  out.reserve(in.size());
  for (const TokenTree& t : in) {
    if (!t.is_group()) {
      out.push(t);
      continue;
    }
    TokenStream body = with_invisible_groups(t.stream());
    Delimiter d = t.delimiter();
    if (d == Delimiter::Parenthesis && !body.empty() && body[0].is_punct('$')) {
      body.trees().erase(body.trees().begin());
      d = Delimiter::None;
    }
    out.push(TokenTree::group(d, std::move(body), t.open_span(), t.close_span()));
  }
  return out;
}

// `in` with every invisible group replaced by its contents: what it reads
// as once printed.
inline TokenStream without_invisible_groups(const TokenStream& in) {
  TokenStream out;
  for (const TokenTree& t : in) {
    if (!t.is_group()) {
      out.push(t);
    } else if (t.is_group(Delimiter::None)) {
      out.extend(without_invisible_groups(t.stream()));
    } else {
      out.push(TokenTree::group(t.delimiter(), without_invisible_groups(t.stream()), t.open_span(), t.close_span()));
    }
  }
  return out;
}

// The number of invisible groups in `in`, at any depth.
inline size_t count_invisible_groups(const TokenStream& in) {
  size_t n = 0;
  for (const TokenTree& t : in) {
    if (t.is_group()) n += t.is_group(Delimiter::None) + count_invisible_groups(t.stream());
  }
  return n;
}

}  // namespace tessoc::token_tests

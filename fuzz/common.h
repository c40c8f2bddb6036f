// Helpers shared by the fuzz targets: turning fuzz bytes into token
// streams, and checks that stop the run with a readable reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tokens/lexer.h"
#include "tokens/printer.h"
#include "tokens/token.h"

namespace tessoc::fuzz {

// The file id that fuzz inputs are lexed as; spans of any other file are wrong.
inline constexpr uint32_t kFile = 1;

[[noreturn]] inline void fail(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "\n==== invariant broken: %s\n", what);
  if (!detail.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

#define FUZZ_CHECK(cond, ...) \
  do {                        \
    if (!(cond)) ::tessoc::fuzz::fail(#cond __VA_OPT__(, ) __VA_ARGS__); \
  } while (0)

inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A span the fuzz input can have produced: the call site, or a range of the
// input text.
inline bool span_ok(Span s, size_t text_size) {
  if (s.file == 0) return true;
  return s.file == kFile && s.lo <= text_size && s.hi <= text_size;
}

inline bool spans_ok(const TokenStream& ts, size_t text_size) {
  for (const TokenTree& t : ts) {
    if (!span_ok(t.span(), text_size)) return false;
    if (t.is_group()) {
      if (!span_ok(t.close_span(), text_size) || !spans_ok(t.stream(), text_size)) return false;
    }
  }
  return true;
}

// Lexer output can never hold an undelimited group, but streams from other
// macros do: a parenthesised group that starts with `$` becomes one, so that
// the fuzzer reaches them.
inline TokenStream with_none_groups(const TokenStream& in, int depth = 0) {
  TokenStream out;
  out.reserve(in.size());
  for (const TokenTree& t : in) {
    if (!t.is_group() || depth > 5000) {
      out.push(t);
      continue;
    }
    const TokenStream& inner = t.stream();
    TokenStream body = with_none_groups(inner, depth + 1);
    Delimiter d = t.delimiter();
    if (d == Delimiter::Parenthesis && !body.empty() && body[0].is_punct('$')) {
      body.trees().erase(body.trees().begin());
      d = Delimiter::None;
    }
    out.push(TokenTree::group(d, std::move(body), t.open_span(), t.close_span()));
  }
  return out;
}

// Fuzz text as the tokens a macro could receive, spans in file 1; none for
// text that does not lex (the tokens recovered after an error, `'3` as a
// lifetime, are not what a compiler hands to macros).
inline std::optional<TokenStream> tokens_of(std::string_view text) {
  LexResult r = lex(text, kFile);
  if (!r.ok()) return std::nullopt;
  return with_none_groups(r.tokens);
}

// The stream with every undelimited group replaced by its contents: how it
// reads once printed.
inline TokenStream flatten_none_groups(const TokenStream& in) {
  TokenStream out;
  for (const TokenTree& t : in) {
    if (!t.is_group()) {
      out.push(t);
    } else if (t.delimiter() == Delimiter::None) {
      out.extend(flatten_none_groups(t.stream()));
    } else {
      out.push(TokenTree::group(t.delimiter(), flatten_none_groups(t.stream()), t.open_span(), t.close_span()));
    }
  }
  return out;
}

// Printing a stream must give text that lexes back to the same tokens, in
// both printed forms.
inline void check_relexes(const TokenStream& ts, const char* what) {
  TokenStream flat = flatten_none_groups(ts);
  for (bool pretty : {false, true}) {
    std::string printed = pretty ? print_pretty(ts) : print_tokens(ts);
    LexResult back = lex(printed, 0);
    if (!back.ok()) fail(what, "printed output does not lex:\n" + printed + "\n--- " + back.errors[0].message);
    if (!same_tokens(flat, back.tokens)) fail(what, "printed output lexes to other tokens:\n" + printed);
  }
}

}  // namespace tessoc::fuzz

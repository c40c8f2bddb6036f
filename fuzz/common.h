// Helpers shared by the fuzz targets: turning fuzz bytes into token
// streams, and checks that stop the run with a readable reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/lexer.h"
#include "tokens/printer.h"
#include "tokens/tests/invisible_groups.h"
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

// Fuzz text as the tokens a macro could receive, spans in file 1; none for
// text that does not lex (the tokens recovered after an error, `'3` as a
// lifetime, are not what a compiler hands to macros).
inline std::optional<TokenStream> tokens_of(std::string_view text) {
  LexResult r = lex(text, kFile);
  if (!r.ok()) return std::nullopt;
  // A parenthesised group that starts with `$` becomes an invisible one, as
  // streams from other macros hold them and lexer output never does.
  return token_tests::with_invisible_groups(r.tokens);
}

// The stream with every undelimited group replaced by its contents: how it
// reads once printed.
inline TokenStream flatten_none_groups(const TokenStream& in) { return token_tests::without_invisible_groups(in); }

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

// Hostile nesting, thousands deep: groups of each delimiter, prefix
// operators, long operator and method chains, nested generic arguments.
// Targets run them once at start-up in the grammar positions they fuzz, so
// even a short run checks that no stack overflows.
inline std::vector<std::string> deep_fragments() {
  auto rep = [](std::string_view s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  constexpr int kDeep = 4000;  // just under the lexer's limit
  std::vector<std::string> out;
  out.push_back(rep("(", kDeep) + "x" + rep(")", kDeep));
  out.push_back(rep("[", kDeep) + "x" + rep("]", kDeep));
  out.push_back(rep("{", kDeep) + "x" + rep("}", kDeep));
  out.push_back(rep("($ ", kDeep) + "x" + rep(")", kDeep));
  out.push_back(rep("&", kDeep) + "u8");
  out.push_back(rep("-", kDeep) + "1");
  out.push_back(rep("!", kDeep) + "x");
  out.push_back("x" + rep(" + x", kDeep));
  out.push_back("x" + rep(".f()", kDeep));
  out.push_back(rep("Vec<", 1000) + "u8" + rep(">", 1000));
  out.push_back(rep("|x| ", kDeep) + "x");
  out.push_back(rep("*const ", kDeep) + "u8");
  return out;
}

inline std::string fill(std::string_view tpl, const std::string& frag) {
  std::string text;
  for (char ch : tpl) {
    if (ch == '@') {
      text += frag;
    } else {
      text += ch;
    }
  }
  return text;
}

// Runs `one` on every template with each `@` replaced by each deep fragment;
// with `stride` > 1, template i takes only the fragments i + offset,
// i + offset + stride, ... (for callers that spread the fragments over many
// entries).
template <class F>
void run_deep(std::initializer_list<std::string_view> templates, F&& one, size_t stride = 1, size_t offset = 0) {
  std::vector<std::string> frags = deep_fragments();
  size_t i = 0;
  for (std::string_view tpl : templates) {
    for (size_t f = (i + offset) % stride; f < frags.size(); f += stride) {
      std::string text = fill(tpl, frags[f]);
      one(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    ++i;
  }
}

}  // namespace tessoc::fuzz

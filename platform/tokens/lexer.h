// Rust source text to token trees.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc {

struct LexError {
  Span span;
  std::string message;
  std::vector<std::pair<Span, std::string>> notes;  // e.g. the other delimiter
};

struct LexResult {
  TokenStream tokens;
  std::vector<LexError> errors;
  bool ok() const { return errors.empty(); }
};

// Spans point into `file`; with file 0 every token gets the call-site span
// (how template text is lexed).
LexResult lex(std::string_view text, uint32_t file = 0);

}  // namespace tessoc

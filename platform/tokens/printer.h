// Token streams back to text.
#pragma once

#include <string>

#include "tokens/token.h"

namespace tessoc {

// Tokens as text that lexes back to the same tokens: one space between
// tokens, none after a Joint punct, groups with their delimiters and no
// space just inside them: `foo (x , y)`, `a . b`, `'a`, `->` but `- >`.
// Groups without delimiters print their contents.
std::string print_tokens(const TokenStream& tokens);
std::string print_tokens(const TokenTree& tree);
inline std::string tokens_to_text(const TokenStream& tokens) { return print_tokens(tokens); }

// A form for people to read: items and statements on their own lines,
// blocks indented by four spaces, attributes on their own line, common
// operators spaced as usual. It lexes back to the same tokens too.
std::string print_pretty(const TokenStream& tokens);

}  // namespace tessoc

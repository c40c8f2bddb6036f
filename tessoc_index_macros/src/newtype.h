// The generator behind `newtype_index!`: one structure declaration whose
// body lists constants becomes a u32-backed index type.
#pragma once

#include "tokens/token.h"

namespace tessoc::index_macros {

// The whole output for one invocation: the index type and its impls, or a
// compile error for malformed input. A malformed or repeated `max` /
// `debug_format` attribute ends the expansion (AbortExpansion).
//   TokenStream out = newtype(lex("pub struct ItemId { const ROOT = 0; }").tokens);
TokenStream newtype(TokenStream input);

}  // namespace tessoc::index_macros

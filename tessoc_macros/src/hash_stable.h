// The stable-hash derives: `HashStable` implementations for the query
// context, a crate's own context, or any context.
#pragma once

#include <optional>

#include "shape/shape.h"
#include "syntax/ast.h"
#include "tokens/token.h"

namespace tessoc::macros {

enum class HashDeriveMode { WithQueryContext, GenericContext, NoContext };

TokenStream hash_stable_derive(shape::DeriveShape s);
TokenStream hash_stable_generic_derive(shape::DeriveShape s);
TokenStream hash_stable_no_context_derive(shape::DeriveShape s);

TokenStream hash_stable_derive_with_mode(shape::DeriveShape s, HashDeriveMode mode);
// `::std::mem::discriminant(self).hash_stable(..);` for an enumeration, nothing for a structure.
TokenStream hash_stable_discriminant(const shape::DeriveShape& s);
// The match arms, one statement per hashed field.
TokenStream hash_stable_body(const shape::DeriveShape& s);

// A field's `#[stable_hasher(...)]` settings.
struct HashAttributes {
  bool ignore = false;
  std::optional<TokenTree> project;
};
// Aborts the expansion with "error parsing stable_hasher" for an attribute
// in which no known key was read.
HashAttributes parse_attributes(const syntax::Field& field);

}  // namespace tessoc::macros

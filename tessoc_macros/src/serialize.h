// The serialization derives: `Encodable` / `Decodable` implementations over
// the coder each derive names.
#pragma once

#include "shape/shape.h"
#include "syntax/ast.h"
#include "tokens/token.h"

namespace tessoc::macros {

TokenStream decodable_derive(shape::DeriveShape s);
TokenStream encodable_derive(shape::DeriveShape s);
TokenStream blob_decodable_derive(shape::DeriveShape s);
TokenStream lazy_decodable_derive(shape::DeriveShape s);
TokenStream meta_encodable_derive(shape::DeriveShape s);
TokenStream type_decodable_derive(shape::DeriveShape s);
TokenStream type_encodable_derive(shape::DeriveShape s);
TokenStream decodable_nocontext_derive(shape::DeriveShape s);
TokenStream encodable_nocontext_derive(shape::DeriveShape s);

// The wrapped `Decodable<#coder>` implementation.
TokenStream decodable_body(shape::DeriveShape s, const TokenStream& coder);
// The wrapped `Encodable<#coder>` implementation; `allow_unreachable_code`
// puts `#![allow(unreachable_code)]` first in `encode`.
TokenStream encodable_body(shape::DeriveShape s, const TokenStream& coder, bool allow_unreachable_code);
// The expression that decodes one field from `__decoder`.
TokenStream decode_field(const syntax::Field& field);

}  // namespace tessoc::macros

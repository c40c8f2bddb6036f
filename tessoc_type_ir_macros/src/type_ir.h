// Generators of the interner-generic fold, visit and lift implementations.
//
//   DeriveShape shape = shape::make_shape(syntax::parse_whole<syntax::DeriveItem>(input));
//   TokenStream out = type_foldable_derive(shape);   // or type_visitable_derive, lift_derive
//
//   syntax::Type ty = syntax::parse_template<syntax::Type>("Vec<I::Region>");
//   syntax::Type lifted = lift(std::move(ty));       // Vec<J::Region>
//
// Each derive returns one implementation inside an anonymous constant.
#pragma once

#include <string_view>
#include <vector>

#include "shape/attr_flags.h"
#include "shape/shape.h"
#include "syntax/syntax.h"
#include "tokens/token.h"

namespace tessoc::type_ir_macros {

// The walker's names, unqualified in every generator.
using shape::BindingStyle;
using shape::BoundMode;
using shape::DeriveShape;
using shape::FieldBinding;
using shape::VariantView;

// `impl<.., I> ::tessoc_type_ir::TypeFoldable<I> for ..`: fields folded in
// order; `#[type_foldable(identity)]` fields moved unchanged and unbounded.
TokenStream type_foldable_derive(shape::DeriveShape shape);

// `impl<.., I> ::tessoc_type_ir::TypeVisitable<I> for ..`: fields visited in
// order, stopping at the first `Break`; `#[type_visitable(ignore)]` fields
// are neither bound nor visited.
TokenStream type_visitable_derive(shape::DeriveShape shape);

// `impl<.., I, J> ::tessoc_type_ir::lift::Lift<J> for ..`: every field lifted
// to the interner `J`, with one `Lift` predicate per field. An item without
// `I` gets `impl<.., J>` and lifts each field to itself; `J` takes another
// name when the item uses it.
TokenStream lift_derive(shape::DeriveShape shape);

// `#[name(key)]` on a field, read leniently (shape/attr_flags.h).
using shape::has_ignore_attr;

// Every type path inside `ty` whose first segment is `I` starts with `J`
// (or `target`) instead, that segment's arguments dropped; nothing else
// changes.
syntax::Type lift(syntax::Type ty);
syntax::Type lift(syntax::Type ty, const TokenTree& target);

}  // namespace tessoc::type_ir_macros

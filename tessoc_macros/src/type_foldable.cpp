/*
 * Derives `TypeFoldable` by matching on `self` and rebuilding the same variant with each field
 * folded. The fallible and the infallible method share `rebuild_arms` and differ in the template
 * used per field. Shape settings come first, because the arms are generated from them.
 */
#include "type_foldable.h"

#include <utility>

#include "syntax/syntax.h"
#include "tokens/template.h"
#include "traversal_common.h"

namespace tessoc::macros {

namespace {

// The trailing `?` leaves `try_fold_with` at the first field whose fold fails, which is why the
// rebuilt value is wrapped in `Ok`.
const TokenTemplate kTryFold("::tessoc_middle::ty::TypeFoldable::try_fold_with(#binding, __folder)?");
const TokenTemplate kFold("::tessoc_middle::ty::TypeFoldable::fold_with(#binding, __folder)");
const TokenTemplate kTrait("::tessoc_middle::ty::TypeFoldable<::tessoc_middle::ty::TyCtxt<'tcx>>");
const TokenTemplate kItems(R"(
    fn try_fold_with<__F: ::tessoc_middle::ty::FallibleTypeFolder<::tessoc_middle::ty::TyCtxt<'tcx>>>(
        self,
        __folder: &mut __F
    ) -> Result<Self, __F::Error> {
        Ok(match self { #try_body })
    }
    fn fold_with<__F: ::tessoc_middle::ty::TypeFolder<::tessoc_middle::ty::TyCtxt<'tcx>>>(
        self,
        __folder: &mut __F
    ) -> Self {
        match self { #fold_body }
    }
)");

bool is_identity(const shape::FieldBinding& b) {
  return has_ignore_attr(shape::binding_field(b).attrs, "type_foldable", "identity");
}

// One arm per variant rebuilding it; identity fields move through as they are.
TokenStream rebuild_arms(const shape::DeriveShape& s, const TokenTemplate& per_field) {
  return shape::match_variants(s, [&](const shape::VariantView& v) {
    return shape::construct_variant(v, [&](const shape::FieldBinding& b) {
      // The binding itself is the field's new value, so the field's type needs no fold call.
      if (is_identity(b)) return TokenStream({b.binding()});
      return per_field.expand({{"binding", b}});
    });
  });
}

}  // namespace

TokenStream type_foldable_derive(shape::DeriveShape s) {
  add_tcx_unless_declared(s);
  shape::set_bound_mode(s, shape::BoundMode::Generics);
  // Both methods take `self` by value, so fields can be moved out and handed to the folder.
  shape::set_binding_style(s, shape::BindingStyle::Move);
  TokenStream try_body = rebuild_arms(s, kTryFold);
  TokenStream fold_body = rebuild_arms(s, kFold);
  return shape::wrap_impl(s, kTrait.expand({}), kItems.expand({{"try_body", std::move(try_body)}, {"fold_body", std::move(fold_body)}}));
}

}  // namespace tessoc::macros

// TypeFoldable_Generic and TypeVisitable_Generic.
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "interner.h"
#include "syntax/syntax.h"
#include "tokens/error.h"
#include "tokens/template.h"
#include "type_ir.h"

namespace tessoc::type_ir_macros {

namespace {

const TokenTemplate kTryFoldField("::tessoc_type_ir::TypeFoldable::try_fold_with(#binding, __folder)?");
const TokenTemplate kFoldField("::tessoc_type_ir::TypeFoldable::fold_with(#binding, __folder)");
const TokenTemplate kFoldTrait("::tessoc_type_ir::TypeFoldable<#i>");
const TokenTemplate kFoldItems(R"(
    fn try_fold_with<__F: ::tessoc_type_ir::FallibleTypeFolder<#i>>(self, __folder: &mut __F)
        -> Result<Self, __F::Error> { Ok(match self { #try_body }) }
    fn fold_with<__F: ::tessoc_type_ir::TypeFolder<#i>>(self, __folder: &mut __F) -> Self {
        match self { #fold_body }
    }
)");

const TokenTemplate kVisitField(R"(
    match ::tessoc_type_ir::VisitorResult::branch(::tessoc_type_ir::TypeVisitable::visit_with(#binding, __visitor)) {
        ::core::ops::ControlFlow::Continue(()) => {},
        ::core::ops::ControlFlow::Break(r) => { return ::tessoc_type_ir::VisitorResult::from_residual(r); },
    }
)");
const TokenTemplate kVisitTrait("::tessoc_type_ir::TypeVisitable<#i>");
const TokenTemplate kVisitItems(R"(
    fn visit_with<__V: ::tessoc_type_ir::TypeVisitor<#i>>(&self, __visitor: &mut __V) -> __V::Result {
        match *self { #body }
        <__V::Result as ::tessoc_type_ir::VisitorResult>::output()
    }
)");

// Both bodies construct every field, so each field's mark is read once here
// rather than once per body.
std::unordered_set<const syntax::Field*> identity_fields(const DeriveShape& shape) {
  // Keyed by the address of each field inside the shape, so a lookup works only for those same
  // fields and not for equal copies.
  std::unordered_set<const syntax::Field*> marked;
  for (const VariantView& v : shape::shape_variants(shape)) {
    for (const FieldBinding& b : shape::variant_bindings(v)) {
      const syntax::Field& f = shape::binding_field(b);
      if (has_ignore_attr(f.attrs, "type_foldable", "identity")) marked.insert(&f);
    }
  }
  return marked;
}

// Writes one arm per variant that rebuilds the same variant. A marked field contributes its bare
// binding, and the others go through `per_field`, the only difference between the two fold
// methods.
TokenStream fold_body(const DeriveShape& shape, const std::unordered_set<const syntax::Field*>& identity,
                      const TokenTemplate& per_field) {
  return shape::match_variants(shape, [&](const VariantView& v) {
    return shape::construct_variant(v, [&](const FieldBinding& b) {
      if (identity.count(&shape::binding_field(b))) return TokenStream({b.binding()});
      return per_field.expand({{"binding", b}});
    });
  });
}

}  // namespace

TokenStream type_foldable_derive(DeriveShape shape) {
  const TokenTree interner = add_interner_param(shape);
  add_interner_predicate(shape, interner);
  shape::set_bound_mode(shape, BoundMode::Fields);
  shape::set_binding_style(shape, BindingStyle::Move);

  const auto identity = identity_fields(shape);
  TokenStream try_body = fold_body(shape, identity, kTryFoldField);
  TokenStream plain_body = fold_body(shape, identity, kFoldField);
  // Identity fields are constructed above but must not be bounded.
  shape::keep_bindings(shape, [&](const FieldBinding& b) { return !identity.count(&shape::binding_field(b)); });

  return shape::wrap_impl(
      shape, kFoldTrait.expand({{"i", interner}}),
      kFoldItems.expand({{"i", interner}, {"try_body", std::move(try_body)}, {"fold_body", std::move(plain_body)}}));
}

TokenStream type_visitable_derive(DeriveShape shape) {
  const TokenTree interner = add_interner_param(shape);
  shape::keep_bindings(shape, [](const FieldBinding& b) {
    return !has_ignore_attr(shape::binding_field(b).attrs, "type_visitable", "ignore");
  });
  add_interner_predicate(shape, interner);
  shape::set_bound_mode(shape, BoundMode::Fields);

  TokenStream body = shape::match_bindings(shape, [](const FieldBinding& b) { return kVisitField.expand({{"binding", b}}); });
  return shape::wrap_impl(shape, kVisitTrait.expand({{"i", interner}}),
                          kVisitItems.expand({{"i", interner}, {"body", std::move(body)}}));
}

}  // namespace tessoc::type_ir_macros

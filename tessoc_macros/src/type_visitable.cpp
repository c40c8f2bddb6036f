/*
 * Derives `TypeVisitable` with a `visit_with` that visits the kept fields of the matched variant
 * in turn. Fields marked `#[type_visitable(ignore)]` are dropped from the shape first, then the
 * arms are generated and wrapped in the impl.
 */
#include "type_visitable.h"

#include <utility>

#include "syntax/syntax.h"
#include "tokens/template.h"
#include "traversal_common.h"

namespace tessoc::macros {

namespace {

// A `Break` returns from the whole `visit_with`, so later fields are not visited; `output()` in
// `kItems` is reached only when every visited field continued.
const TokenTemplate kVisitField(R"(
    match ::tessoc_middle::ty::VisitorResult::branch(
        ::tessoc_middle::ty::TypeVisitable::visit_with(#binding, __visitor)
    ) {
        ::core::ops::ControlFlow::Continue(()) => {},
        ::core::ops::ControlFlow::Break(r) => {
            return ::tessoc_middle::ty::VisitorResult::from_residual(r);
        },
    }
)");
const TokenTemplate kTrait("::tessoc_middle::ty::TypeVisitable<::tessoc_middle::ty::TyCtxt<'tcx>>");
const TokenTemplate kItems(R"(
    fn visit_with<__V: ::tessoc_middle::ty::TypeVisitor<::tessoc_middle::ty::TyCtxt<'tcx>>>(
        &self,
        __visitor: &mut __V
    ) -> __V::Result {
        match *self { #body }
        <__V::Result as ::tessoc_middle::ty::VisitorResult>::output()
    }
)");

}  // namespace

TokenStream type_visitable_derive(shape::DeriveShape s) {
  // Filtering has to come before `match_bindings`, which would otherwise emit a visit for ignored
  // fields too.
  shape::keep_bindings(s, [](const shape::FieldBinding& b) {
    return !has_ignore_attr(shape::binding_field(b).attrs, "type_visitable", "ignore");
  });
  add_tcx_unless_declared(s);
  shape::set_bound_mode(s, shape::BoundMode::Generics);
  TokenStream body = shape::match_bindings(s, [](const shape::FieldBinding& b) {
    return kVisitField.expand({{"binding", b}});
  });
  return shape::wrap_impl(s, kTrait.expand({}), kItems.expand({{"body", std::move(body)}}));
}

}  // namespace tessoc::macros

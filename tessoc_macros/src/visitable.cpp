/*
 * Derives two walks over an item's fields, a shared one (`Walkable`) and a mutable one
 * (`MutWalkable`). `walk_arms` builds the match arms for both, with a different call template and
 * binding style for each. A field's `visitable` attribute can leave it out or supply an extra
 * argument.
 */
#include "visitable.h"

#include <utility>

#include "syntax/syntax.h"
#include "tokens/template.h"
#include "traversal_common.h"

namespace tessoc::macros {

namespace {

const TokenTemplate kRefField(
    "tessoc_ast_ir::try_visit!(crate::visit::Visitable::visit(#binding, __visitor, (#extra)))");
const TokenTemplate kMutField("crate::mut_visit::MutVisitable::visit_mut(#binding, __visitor, (#extra))");
const TokenTemplate kImpls(R"(
    gen impl<'__ast, __V> crate::visit::Walkable<'__ast, __V> for @Self
    where __V: crate::visit::Visitor<'__ast>,
    {
        fn walk_ref(&'__ast self, __visitor: &mut __V) -> __V::Result {
            match *self { #ref_arms }
            <__V::Result as tessoc_ast_ir::visit::VisitorResult>::output()
        }
    }
    gen impl<__V> crate::mut_visit::MutWalkable<__V> for @Self
    where __V: crate::mut_visit::MutVisitor,
    {
        fn walk_mut(&mut self, __visitor: &mut __V) {
            match *self { #mut_arms }
        }
    }
)");

// One walk's arms: each field not ignored goes to the visitor with its extra
// argument; an ignored one leaves an empty block.
TokenStream walk_arms(const shape::DeriveShape& s, const TokenTemplate& per_field) {
  return shape::match_bindings(s, [&](const shape::FieldBinding& b) {
    if (visitable_flag(b, "ignore")) return TokenStream();
    // The templates put the value inside parentheses, so `extra = a, b` reaches the visitor as the
    // tuple `(a, b)`.
    std::optional<TokenStream> extra = visitable_value(b, "extra");
    return per_field.expand({{"binding", b}, {"extra", extra}});
  });
}

}  // namespace

TokenStream visitable_derive(shape::DeriveShape s) {
  shape::set_bound_mode(s, shape::BoundMode::Generics);
  shape::set_binding_style(s, shape::BindingStyle::Ref);
  TokenStream ref_arms = walk_arms(s, kRefField);
  // The style is shared state on the shape, so each walk's arms must be generated right after
  // setting it. `ref_arms` already holds finished tokens and keeps its `ref` bindings; `walk_mut`
  // needs `ref mut` to change fields in place.
  shape::set_binding_style(s, shape::BindingStyle::RefMut);
  TokenStream mut_arms = walk_arms(s, kMutField);
  return shape::expand_impl_template(s, kImpls.expand({{"ref_arms", std::move(ref_arms)}, {"mut_arms", std::move(mut_arms)}}));
}

}  // namespace tessoc::macros

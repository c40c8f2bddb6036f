// Lift_Generic and the rewrite of interner `I` to `J` inside types.
#include <utility>
#include <vector>

#include "interner.h"
#include "syntax/syntax.h"
#include "tokens/template.h"
#include "type_ir.h"

namespace tessoc::type_ir_macros {

using shape::BindingStyle;
using shape::BoundMode;
using shape::DeriveShape;
using shape::FieldBinding;
using shape::VariantView;

namespace {

const TokenTemplate kLiftField("#binding.lift_to_interner(interner)?");
const TokenTemplate kLiftTrait("::tessoc_type_ir::lift::Lift<J>");
const TokenTemplate kLiftItems(R"(
    type Lifted = #lifted_self;
    fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> { Some(match self { #body }) }
)");
const TokenTemplate kSelfType("#name #args");

// Rewrites a type path that starts with `I`; a qualified self such as
// `<I as Interner>` is not the path's start, so only the walk below reaches it.
class ItoJ final : public syntax::VisitMut {
 public:
  void visit_type_path(syntax::Type& ty) override {
    auto& segments = ty.path.segments;
    if (!ty.qself && !segments.empty() && segments[0].ident.is_keyword("I")) {
      segments[0] = syntax::PathSegment{TokenTree::ident("J"), {}};
    }
    syntax::walk_type_path(ty, *this);
  }
};

// `Ty: ::tessoc_type_ir::lift::Lift<J, Lifted = Lifted>`, assembled from
// nodes: re-parsing the field type would refuse `dyn A + B` as a bounded
// type, and one more level of nesting could pass the parser's depth limit.
class LiftPredicates {
 public:
  LiftPredicates() : bound_(syntax::parse_template<syntax::Bounds>("::tessoc_type_ir::lift::Lift<J, Lifted = J>")) {}

  syntax::WherePredicate make(const syntax::Type& field_ty) const {
    syntax::WherePredicate p;
    p.kind = syntax::WherePredicate::Kind::Type;
    p.bounded_ty = syntax::Box<syntax::Type>(field_ty);
    p.colon = TokenTree::punct(':');
    p.bounds = bound_;
    syntax::AngleBracketedArgs& args = *p.bounds[0].trait->path.segments.items.back().args.angle();
    args.args[1].assoc->ty = syntax::Box<syntax::Type>(lift(field_ty));
    return p;
  }

 private:
  syntax::Bounds bound_;
};

}  // namespace

syntax::Type lift(syntax::Type ty) {
  ItoJ visitor;
  syntax::walk_type_mut(ty, visitor);
  return ty;
}

TokenStream lift_derive(DeriveShape shape) {
  add_interner_param(shape);
  shape::set_bound_mode(shape, BoundMode::None);
  add_interner_predicate(shape);
  // Always added, even beside an item parameter of the same name.
  shape::add_impl_param(shape, syntax::parse_template<syntax::GenericParam>("J"));
  shape::add_impl_predicate(shape, syntax::parse_template<syntax::WherePredicate>("J: Interner"));
  shape::set_binding_style(shape, BindingStyle::Move);

  // One predicate per field in the order met, duplicates kept.
  const LiftPredicates predicates;
  std::vector<syntax::WherePredicate> field_predicates;
  TokenStream body = shape::match_variants(shape, [&](const VariantView& v) {
    return shape::construct_variant(v, [&](const FieldBinding& b) {
      field_predicates.push_back(predicates.make(shape::binding_field(b).ty));
      return kLiftField.expand({{"binding", b}});
    });
  });
  for (syntax::WherePredicate& p : field_predicates) shape::add_impl_predicate(shape, std::move(p));

  const syntax::DeriveItem& item = shape::shape_item(shape);
  syntax::SplitGenerics split = syntax::split_generics(item.generics);
  syntax::Type self_ty =
      syntax::parse_template<syntax::Type>(kSelfType, {{"name", item.ident}, {"args", split.type_args}});
  syntax::Type lifted_self = lift(std::move(self_ty));

  return shape::wrap_impl(shape, kLiftTrait.expand({}),
                          kLiftItems.expand({{"lifted_self", lifted_self}, {"body", body}}));
}

}  // namespace tessoc::type_ir_macros

// Lift_Generic and the rewrite of interner `I` to `J` inside types.
#include <utility>
#include <vector>

#include "interner.h"
#include "syntax/syntax.h"
#include "tokens/template.h"
#include "type_ir.h"

namespace tessoc::type_ir_macros {

namespace {

const TokenTemplate kLiftField("#binding.lift_to_interner(interner)?");
const TokenTemplate kLiftTrait("::tessoc_type_ir::lift::Lift<#j>");
const TokenTemplate kLiftItems(R"(
    type Lifted = #lifted_self;
    fn lift_to_interner(self, interner: #j,) -> Option<Self::Lifted> { Some(match self { #body }) }
)");
const TokenTemplate kSelfType("#name #args");
const TokenTemplate kParam("#j");
const TokenTemplate kPredicate("#j: Interner");
const TokenTemplate kLiftBound("::tessoc_type_ir::lift::Lift<#j, Lifted = #j>");

// Rewrites a type path that starts with `I`; a qualified self such as
// `<I as Interner>` is not the path's start, so only the walk below reaches it.
class ItoJ final : public syntax::VisitMut {
 public:
  explicit ItoJ(const TokenTree& target) : target_(target) {}

  void visit_type_path(syntax::Type& ty) override {
    auto& segments = ty.path.segments;
    if (!ty.qself && !segments.empty() && is_interner_name(segments[0].ident)) {
      segments[0] = syntax::PathSegment{target_, {}};
    }
    syntax::walk_type_path(ty, *this);
  }

 private:
  const TokenTree& target_;
};

// The punct that a type's tokens end with, if any: the `>` of `Vec<T>`, `!`.
TokenTree* last_punct(syntax::Type& ty);

TokenTree* last_punct(syntax::PathSegment& seg) {
  if (syntax::AngleBracketedArgs* angle = seg.args.angle()) return &angle->gt;
  if (syntax::ParenthesizedArgs* paren = seg.args.paren()) {
    return paren->output.present() ? last_punct(**paren->output.ty) : nullptr;
  }
  return nullptr;
}

TokenTree* last_punct(syntax::Type& ty) {
  switch (ty.kind) {
    case syntax::TypeKind::Path:
      return ty.path.segments.empty() ? nullptr : last_punct(ty.path.segments.items.back());
    case syntax::TypeKind::Reference:
    case syntax::TypeKind::Ptr:
      return ty.elem ? last_punct(**ty.elem) : nullptr;
    case syntax::TypeKind::Never:
      return ty.tok ? &*ty.tok : nullptr;
    case syntax::TypeKind::BareFn: {
      syntax::ReturnType& out = (*ty.bare_fn)->output;
      return out.present() ? last_punct(**out.ty) : nullptr;
    }
    case syntax::TypeKind::TraitObject:
    case syntax::TypeKind::ImplTrait: {
      if (ty.bounds.empty()) return nullptr;
      syntax::TypeParamBound& b = ty.bounds.items.back();
      if (b.kind != syntax::TypeParamBound::Kind::Trait || b.trait->parens || b.trait->path.segments.empty()) {
        return nullptr;
      }
      return last_punct(b.trait->path.segments.items.back());
    }
    default:  // ends with an identifier or a group
      return nullptr;
  }
}

// A type placed right before a punct of ours ends Joint, as naturally
// written `Vec<T>: Tr`, `Lifted = Vec<T>>` and `= Foo<J>;` lex, like the
// shape's own output.
void glue(syntax::Type& ty) {
  if (TokenTree* p = last_punct(ty)) p->set_spacing(Spacing::Joint);
}

// `Ty: ::tessoc_type_ir::lift::Lift<J, Lifted = Lifted>`, assembled from
// nodes: re-parsing the field type would refuse `dyn A + B` as a bounded
// type, and one more level of nesting could pass the parser's depth limit.
class LiftPredicates {
 public:
  explicit LiftPredicates(const TokenTree& target)
      : bound_(syntax::parse_template<syntax::Bounds>(kLiftBound, {{"j", target}})) {}

  syntax::WherePredicate make(const syntax::Type& field_ty, syntax::Type lifted_ty) const {
    syntax::WherePredicate p;
    p.kind = syntax::WherePredicate::Kind::Type;
    p.bounded_ty = syntax::Box<syntax::Type>(field_ty);
    glue(**p.bounded_ty);
    p.colon = TokenTree::punct(':');
    p.bounds = bound_;
    syntax::AngleBracketedArgs& args = *p.bounds[0].trait->path.segments.items.back().args.angle();
    glue(*args.args[1].assoc->ty.emplace(std::move(lifted_ty)));
    return p;
  }

 private:
  syntax::Bounds bound_;
};

}  // namespace

syntax::Type lift(syntax::Type ty) { return lift(std::move(ty), TokenTree::ident("J")); }

syntax::Type lift(syntax::Type ty, const TokenTree& target) {
  ItoJ visitor(target);
  syntax::walk_type_mut(ty, visitor);
  return ty;
}

TokenStream lift_derive(DeriveShape shape) {
  const syntax::DeriveItem& item = shape::shape_item(shape);
  // Without an interner `I` there is nothing to rewrite and nothing would
  // constrain an added `I`: the impl is over the target alone, and every
  // field, like the item, lifts to its own type.
  const bool has_interner = has_interner_param(item);
  const TokenTree target = fresh_param_name(item, "J");
  shape::set_bound_mode(shape, BoundMode::None);
  if (has_interner) add_interner_predicate(shape, TokenTree::ident("I"));
  shape::add_impl_param(shape, syntax::parse_template<syntax::GenericParam>(kParam, {{"j", target}}));
  shape::add_impl_predicate(shape, syntax::parse_template<syntax::WherePredicate>(kPredicate, {{"j", target}}));
  shape::set_binding_style(shape, BindingStyle::Move);
  auto lifted = [&](const syntax::Type& ty) { return has_interner ? lift(ty, target) : ty; };

  // One predicate per field in the order met, duplicates kept.
  const LiftPredicates predicates(target);
  std::vector<syntax::WherePredicate> field_predicates;
  TokenStream body = shape::match_variants(shape, [&](const VariantView& v) {
    return shape::construct_variant(v, [&](const FieldBinding& b) {
      const syntax::Type& ty = shape::binding_field(b).ty;
      field_predicates.push_back(predicates.make(ty, lifted(ty)));
      return kLiftField.expand({{"binding", b}});
    });
  });
  for (syntax::WherePredicate& p : field_predicates) shape::add_impl_predicate(shape, std::move(p));

  syntax::SplitGenerics split = syntax::split_generics(item.generics);
  syntax::Type lifted_self =
      lifted(syntax::parse_template<syntax::Type>(kSelfType, {{"name", item.ident}, {"args", split.type_args}}));
  glue(lifted_self);

  return shape::wrap_impl(shape, kLiftTrait.expand({{"j", target}}),
                          kLiftItems.expand({{"j", target}, {"lifted_self", lifted_self}, {"body", std::move(body)}}));
}

}  // namespace tessoc::type_ir_macros

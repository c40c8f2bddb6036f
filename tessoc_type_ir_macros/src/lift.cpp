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
  LiftPredicates() : bound_(syntax::parse_template<syntax::Bounds>("::tessoc_type_ir::lift::Lift<J, Lifted = J>")) {}

  syntax::WherePredicate make(const syntax::Type& field_ty) const {
    syntax::WherePredicate p;
    p.kind = syntax::WherePredicate::Kind::Type;
    p.bounded_ty = syntax::Box<syntax::Type>(field_ty);
    glue(**p.bounded_ty);
    p.colon = TokenTree::punct(':');
    p.bounds = bound_;
    syntax::AngleBracketedArgs& args = *p.bounds[0].trait->path.segments.items.back().args.angle();
    glue(*args.args[1].assoc->ty.emplace(lift(field_ty)));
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
  static const syntax::GenericParam kParam = syntax::parse_template<syntax::GenericParam>("J");
  static const syntax::WherePredicate kPredicate = syntax::parse_template<syntax::WherePredicate>("J: Interner");
  shape::add_impl_param(shape, kParam);
  shape::add_impl_predicate(shape, kPredicate);
  shape::set_binding_style(shape, BindingStyle::Move);

  // One predicate per field in the order met, duplicates kept.
  static const LiftPredicates predicates;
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
  glue(lifted_self);

  return shape::wrap_impl(shape, kLiftTrait.expand({}),
                          kLiftItems.expand({{"lifted_self", lifted_self}, {"body", std::move(body)}}));
}

}  // namespace tessoc::type_ir_macros

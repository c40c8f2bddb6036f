#include "lift.h"

#include <utility>

#include "syntax/syntax.h"
#include "tokens/template.h"

namespace tessoc::macros {

namespace {

const TokenTemplate kLiftField("__tcx.lift(#binding)?");
const TokenTemplate kLiftedArg("#arg::Lifted");
const TokenTemplate kTrait("::tessoc_middle::ty::Lift<::tessoc_middle::ty::TyCtxt<'__lifted>>");
const TokenTemplate kItems(R"(
    type Lifted = #lifted;
    fn lift_to_interner(self, __tcx: ::tessoc_middle::ty::TyCtxt<'__lifted>) -> Option<#lifted> {
        Some(match self { #body })
    }
)");

// The item's type with `'tcx` as `'__lifted` and every type argument as its
// own lifted type: `Foo<'a, 'tcx, T, N>` -> `Foo<'a, '__lifted, T::Lifted, N>`.
// A const argument, a bare name like a type, has no `Lifted` and stays.
TokenStream lifted_type(const syntax::DeriveItem& item) {
  syntax::AngleBracketedArgs args;
  try {
    args = syntax::parse_whole<syntax::AngleBracketedArgs>(syntax::split_generics(item.generics).type_args);
  } catch (const SpannedError& e) {
    // Only an item without generic parameters gets here: its list is empty.
    abort_expansion(e.message());
  }
  // One argument per parameter, in the parameters' order.
  const auto& params = item.generics.params;
  for (size_t i = 0; i < args.args.size(); ++i) {
    syntax::GenericArgument& arg = args.args[i];
    if (arg.kind == syntax::GenericArgument::Kind::Lifetime) {
      static const syntax::Lifetime kLifted = syntax::parse_template<syntax::Lifetime>("'__lifted");
      if (arg.lifetime->name() == "tcx") arg.lifetime = kLifted;
    } else if (arg.kind == syntax::GenericArgument::Kind::Type && !params[i].is_const()) {
      arg.ty = syntax::parse_whole<syntax::Type>(kLiftedArg.expand({{"arg", **arg.ty}}));
    }
  }
  // The closing `>` always meets a punct in the output (`>;`, `>>`): joint,
  // as written text would have it.
  args.gt.set_spacing(Spacing::Joint);
  TokenStream out;
  out.push(item.ident);
  syntax::to_tokens(args, out);
  return out;
}

}  // namespace

TokenStream lift_derive(shape::DeriveShape s) {
  static const syntax::GenericParam kLifted = syntax::parse_template<syntax::GenericParam>("'__lifted");
  shape::set_bound_mode(s, shape::BoundMode::Generics);
  shape::set_binding_style(s, shape::BindingStyle::Move);
  TokenStream lifted = lifted_type(shape::shape_item(s));
  TokenStream body = shape::match_variants(s, [](const shape::VariantView& v) {
    return shape::construct_variant(v, [](const shape::FieldBinding& b) { return kLiftField.expand({{"binding", b}}); });
  });
  shape::add_impl_param(s, kLifted);
  return shape::wrap_impl(s, kTrait.expand({}), kItems.expand({{"lifted", lifted}, {"body", std::move(body)}}));
}

}  // namespace tessoc::macros

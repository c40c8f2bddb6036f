/*
 * Generates `HashStable` implementations for three kinds of hashing context through one shared
 * path. The mode selects prebuilt token fragments and decides which bounds the shape receives; the
 * discriminant and the per-field statements are then generated from that shape and placed in one
 * `hash_stable` method. The `#[stable_hasher(...)]` settings of a field decide whether it is
 * hashed whole, through one member, or left out. The extra impl parameter and predicate have to be
 * on the shape before wrap_impl turns it into the finished impl.
 */
#include "hash_stable.h"

#include <utility>

#include "syntax/syntax.h"
#include "tokens/template.h"

namespace tessoc::macros {

using shape::BoundMode;
using shape::DeriveShape;
using shape::FieldBinding;

// Settings from several `stable_hasher` attributes on one field add up in one result, but
// `recognised` starts afresh for each attribute. `#[stable_hasher(ignore)]` passes, while
// `#[stable_hasher(other)]` aborts even when it stands next to a valid one.
HashAttributes parse_attributes(const syntax::Field& field) {
  HashAttributes attrs;
  for (const syntax::Attribute& attr : field.attrs) {
    if (!syntax::path_equals(syntax::attr_path(attr), "stable_hasher")) continue;
    bool recognised = false;
    // A malformed list ends the walk; what was read before it still counts.
    try {
      syntax::walk_attr_args(attr, [&](const syntax::Path& path, syntax::ParseCursor& c) {
        if (syntax::path_equals(path, "ignore")) {
          attrs.ignore = true;
          recognised = true;
        }
        if (syntax::path_equals(path, "project") && syntax::peek_next(c, Delimiter::Parenthesis)) {
          syntax::GroupCursor list = syntax::parse_parenthesized(c);
          try {
            syntax::walk_attr_args(list, [&](const syntax::Path& member, syntax::ParseCursor&) {
              // The first member wins, so `project(a, b)` hashes through `a`.
              if (!attrs.project) attrs.project = syntax::path_single_ident(member);
              recognised = true;
            });
          } catch (const SpannedError&) {
          }
        }
      });
    } catch (const SpannedError&) {
    }
    if (!recognised) abort_expansion("error parsing stable_hasher");
  }
  return attrs;
}

TokenStream hash_stable_discriminant(const DeriveShape& s) {
  if (!shape_item(s).is_enum()) return {};
  static const TokenTemplate kDisc("::std::mem::discriminant(self).hash_stable(__hcx, __hasher);");
  return kDisc.expand({});
}

TokenStream hash_stable_body(const DeriveShape& s) {
  return match_bindings(s, [](const FieldBinding& b) -> TokenStream {
    HashAttributes attrs = parse_attributes(binding_field(b));
    // Tested before `project`, so a field that carries both settings adds no statement.
    if (attrs.ignore) return {};
    if (attrs.project) {
      static const TokenTemplate kProject("(&#binding.#project).hash_stable(__hcx, __hasher);");
      return kProject.expand({{"binding", b}, {"project", *attrs.project}});
    }
    static const TokenTemplate kPlain("#binding.hash_stable(__hcx, __hasher);");
    return kPlain.expand({{"binding", b}});
  });
}

namespace {

// What a mode adds, built once per mode rather than per item.
struct ModeParts {
  syntax::GenericParam param;
  TokenStream context;     // the hashing context type
  TokenStream trait_path;  // `HashStable<context>`
};

ModeParts make_mode_parts(bool query) {
  ModeParts p{syntax::parse_template<syntax::GenericParam>(query ? "'__ctx" : "__CTX"), {}, {}};
  p.context = syntax::to_token_stream(syntax::parse_template<syntax::Type>(
      query ? "::tessoc_query_system::ich::StableHashingContext<'__ctx>" : "__CTX"));
  // Spaced as written out: `HashStable<::a::B<'x>>`, `&mut ::a::B<'x>,`.
  p.context[p.context.size() - 1].set_spacing(Spacing::Joint);
  // The generic form ends up as `HashStable<__CTX>`. The angle brackets are pushed by hand around
  // the context tokens, which the method signature uses again on their own.
  p.trait_path = TokenTemplate("::tessoc_data_structures::stable_hasher::HashStable").expand({});
  p.trait_path.push(TokenTree::punct('<', Spacing::Joint));
  p.trait_path.extend(p.context);
  p.trait_path.push(TokenTree::punct('>'));
  return p;
}

}  // namespace

TokenStream hash_stable_derive_with_mode(DeriveShape s, HashDeriveMode mode) {
  static const ModeParts kQuery = make_mode_parts(true);
  static const ModeParts kGeneric = make_mode_parts(false);
  static const syntax::WherePredicate kContextBound =
      syntax::parse_template<syntax::WherePredicate>("__CTX: crate::HashStableContext");
  // NoContext shares the `__CTX` parts with GenericContext. The two differ in the bounds set
  // below: NoContext uses BoundMode::Fields and leaves `__CTX` without the
  // `crate::HashStableContext` predicate.
  const ModeParts& parts = mode == HashDeriveMode::WithQueryContext ? kQuery : kGeneric;
  set_bound_mode(s, mode == HashDeriveMode::NoContext ? BoundMode::Fields : BoundMode::Generics);
  if (mode == HashDeriveMode::GenericContext) add_impl_predicate(s, kContextBound);
  // Declares `'__ctx` or `__CTX` on the impl; the trait path and the method signature both refer
  // to it.
  add_impl_param(s, parts.param);

  TokenStream discriminant = hash_stable_discriminant(s);
  TokenStream body = hash_stable_body(s);

  // The discriminant is hashed ahead of the match, so two variants with equal field values still
  // feed different data to the hasher.
  static const TokenTemplate kItems(R"(
      #[inline]
      fn hash_stable(&self, __hcx: &mut #context,
                     __hasher: &mut ::tessoc_data_structures::stable_hasher::StableHasher) {
          #discriminant
          match *self { #body }
      })");
  return wrap_impl(s, parts.trait_path,
                   kItems.expand({{"context", parts.context},
                                  {"discriminant", std::move(discriminant)},
                                  {"body", std::move(body)}}));
}

TokenStream hash_stable_derive(DeriveShape s) {
  return hash_stable_derive_with_mode(std::move(s), HashDeriveMode::WithQueryContext);
}
TokenStream hash_stable_generic_derive(DeriveShape s) {
  return hash_stable_derive_with_mode(std::move(s), HashDeriveMode::GenericContext);
}
TokenStream hash_stable_no_context_derive(DeriveShape s) {
  return hash_stable_derive_with_mode(std::move(s), HashDeriveMode::NoContext);
}

}  // namespace tessoc::macros

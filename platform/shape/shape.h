// The derive-structure walker: the variants-and-bindings view of the item a
// derive receives, and the builders of match arms, construction expressions
// and implementation wrappers that every derive writes its output with.
//
//   using namespace tessoc;
//   using namespace tessoc::shape;
//
//   TokenStream my_derive(DeriveShape shape) {
//     // Settings first; they apply to everything built afterwards.
//     add_impl_param(shape, syntax::parse_template<syntax::GenericParam>("__E: ::ser::Encoder"));
//     add_impl_predicate(shape, syntax::parse_template<syntax::WherePredicate>("__E: Sized"));
//     set_bound_mode(shape, BoundMode::Generics);
//     set_binding_style(shape, [](const FieldBinding& b) {
//       return binding_field(b).ty.kind == syntax::TypeKind::Reference ? BindingStyle::Move : BindingStyle::Ref;
//     });
//     keep_bindings(shape, [](const FieldBinding& b) { return !has_skip_attr(binding_field(b)); });
//
//     // `Pat => { { f(b0) } { f(b1) } }` per variant, kept bindings only.
//     TokenStream arms = match_bindings(shape, [](const FieldBinding& b) {
//       return expand_template("::ser::Encodable::encode(#b, __encoder);", {{"b", b}});
//     });
//     // `Pat => { f(variant) }` per variant; construct_variant rebuilds it.
//     TokenStream rebuild = match_variants(shape, [](const VariantView& v) {
//       return construct_variant(v, [](const FieldBinding& b) {
//         return expand_template("::core::clone::Clone::clone(#b)", {{"b", b}});
//       });
//     });
//     // `const _: () = { impl<...> ::ser::Encodable<__E> for Name<...> where ... { items } };`
//     return wrap_impl(shape, expand_template("::ser::Encodable<__E>", {}),
//                      expand_template("fn encode(&self, __encoder: &mut __E) { match *self { #arms } }",
//                                      {{"arms", arms}}));
//   }
//
//   // Several impls in one anonymous constant; `@Self` is the item's type.
//   expand_impl_template(shape, expand_template(R"(
//       #[allow(unused)] gen impl<'__a, __V> Walk<'__a, __V> for @Self where __V: Visitor<'__a>, { ... }
//       gen impl<__V> WalkMut<__V> for @Self { ... })", {}));
//
// Shape of the output:
// - Bindings are `__binding_N` (N = the field's position in its variant,
//   from 0), made at the call site. A FieldBinding binds to a template hole
//   as its pattern variable.
// - Patterns: `Name { a: ref __binding_0, b: ref mut __binding_1, }`,
//   `Name(__binding_0, ref __binding_1,)`, `Name` for unit shapes;
//   `Enum::Variant ...` for variants. A dropped binding is left out of a
//   braced pattern (which then ends in `..`) and is `_` in a tuple pattern.
// - match_bindings / match_variants give the arms only (no `match`); an
//   enumeration without variants gives no arms.
// - Construction: `Name { a: e0, b: e1, }`, `Name(e0, e1,)`, `Name`; every
//   field, dropped ones included, in declaration order.
// - wrap_impl: `const _: () = { impl<P> TRAIT for Name<A> where W { ITEMS } };`
//   `<P>` is left out when there are no parameters, `<A>` when the item has
//   none, `where W` when there are no predicates; neither list has a
//   trailing comma. P: every lifetime before every type or const parameter;
//   within each group the item's (defaults dropped, bounds kept) then the
//   added ones in the order added. W: the item's predicates, the added ones,
//   then the BoundMode bounds.
// - BoundMode bounds, over kept bindings in variant and field order: for
//   each binding, its field type `Ty: TRAIT` (Fields, Both) when the type
//   mentions a type parameter of the item, then `T: TRAIT` (Generics, Both)
//   for each type parameter it mentions, in parameter order. A type
//   mentions `T` when a type path inside it (at any depth) starts with `T`.
//   Each bounded type is listed once (compared by tokens).
// - expand_impl_template: `[attrs] gen impl<P> TRAIT for @Self [where W] { ITEMS }`
//   repeated; each becomes `[attrs] impl<P'> TRAIT for Name<A> where W' { ITEMS }`
//   in one shared `const _: () = { ... };`. P': lifetimes first; within each
//   group the template's, the item's, then the added ones. W': the
//   template's predicates, the item's, the added ones, then the BoundMode
//   bounds with that impl's TRAIT.
// - Tokens taken from the item keep their spans; everything added here has
//   the call-site span.
// - Spacing: the walker's own punctuation is Alone, except `<` before a
//   lifetime and a punct ending inserted tokens right before one of ours
//   (`Vec<T>: Tr`, `f(x)?,`), which are Joint, as lexing naturally written
//   text gives them; so outputs compare with same_tokens against such text.
//
// A shape owns its item (shared and immutable, so copying a shape is cheap
// and never copies the item); views and bindings point into it and stay
// valid as long as some copy of the shape lives. Callbacks must not change
// the shape they are called from.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "syntax/syntax.h"
#include "tokens/token.h"

namespace tessoc::shape {

using syntax::DeriveItem;

// How a pattern binds a field: `__binding_0`, `ref __binding_0`, `ref mut __binding_0`.
enum class BindingStyle { Move, Ref, RefMut };

// Which bounds the implementation wrapper adds (see above).
enum class BoundMode { Fields, Generics, Both, None };

// One field bound to its pattern variable.
class FieldBinding {
 public:
  // The pattern variable `__binding_N` (call-site span).
  const TokenTree& binding() const { return ident_; }
  // The field's definition: name (none for tuple fields), type, attributes.
  const syntax::Field& field() const { return *field_; }
  // The field's position in its variant, from 0.
  size_t index() const { return index_; }
  BindingStyle style() const { return style_; }
  // False once keep_bindings has dropped it.
  bool kept() const { return kept_; }

 private:
  friend class DeriveShape;
  FieldBinding(const syntax::Field* field, size_t index);
  const syntax::Field* field_;
  size_t index_;
  TokenTree ident_;
  BindingStyle style_ = BindingStyle::Ref;
  bool kept_ = true;
};

// Binds a FieldBinding to a template hole: its pattern variable.
void to_tokens(const FieldBinding& binding, TokenStream& out);

// One variant of an enumeration, or the structure itself.
class VariantView {
 public:
  // The variant node; null for a structure.
  const syntax::Variant* variant() const { return variant_; }
  // The variant's identifier, or the structure's.
  const TokenTree& name() const { return *name_; }
  // The variant's attributes, or the structure's own.
  const std::vector<syntax::Attribute>& attrs() const { return *attrs_; }
  const syntax::Fields& fields() const { return *fields_; }
  // Every binding in field order, dropped ones included (check kept()).
  std::span<const FieldBinding> bindings() const { return bindings_; }
  // Declaration position (0 for a structure).
  size_t index() const { return index_; }
  // The item the view belongs to.
  const DeriveItem& item() const { return *item_; }

 private:
  friend class DeriveShape;
  const DeriveItem* item_ = nullptr;
  const syntax::Variant* variant_ = nullptr;
  const TokenTree* name_ = nullptr;
  const std::vector<syntax::Attribute>* attrs_ = nullptr;
  const syntax::Fields* fields_ = nullptr;
  std::vector<FieldBinding> bindings_;
  size_t index_ = 0;
};

using BindingFn = std::function<TokenStream(const FieldBinding&)>;
using VariantFn = std::function<TokenStream(const VariantView&)>;

class DeriveShape {
 public:
  const DeriveItem& item() const { return *item_; }
  std::span<const VariantView> variants() const { return variants_; }
  BoundMode bound_mode() const { return mode_; }
  const std::vector<syntax::GenericParam>& added_params() const { return params_; }
  const std::vector<syntax::WherePredicate>& added_predicates() const { return predicates_; }

 private:
  explicit DeriveShape(std::shared_ptr<const DeriveItem> item);
  friend DeriveShape make_shape(std::shared_ptr<const DeriveItem> item);
  friend void set_binding_style(DeriveShape&, BindingStyle);
  friend void set_binding_style(DeriveShape&, const std::function<BindingStyle(const FieldBinding&)>&);
  friend void keep_bindings(DeriveShape&, const std::function<bool(const FieldBinding&)>&);
  friend void set_bound_mode(DeriveShape&, BoundMode);
  friend void add_impl_param(DeriveShape&, syntax::GenericParam);
  friend void add_impl_predicate(DeriveShape&, syntax::WherePredicate);

  void restyle(const std::function<BindingStyle(const FieldBinding&)>& style);
  void drop_unless(const std::function<bool(const FieldBinding&)>& keep);

  std::shared_ptr<const DeriveItem> item_;
  std::vector<VariantView> variants_;
  BoundMode mode_ = BoundMode::Both;
  std::vector<syntax::GenericParam> params_;
  std::vector<syntax::WherePredicate> predicates_;
};

// ---- building and reading ---------------------------------------------------

// One view for a structure, one per variant (declaration order) for an
// enumeration. Every binding by reference and kept, BoundMode::Both, nothing
// added. A union throws SpannedError "unexpected unsupported untagged union"
// spanning the whole item.
DeriveShape make_shape(DeriveItem item);
DeriveShape make_shape(std::shared_ptr<const DeriveItem> item);

inline const DeriveItem& shape_item(const DeriveShape& s) { return s.item(); }
inline std::span<const VariantView> shape_variants(const DeriveShape& s) { return s.variants(); }
inline std::span<const FieldBinding> variant_bindings(const VariantView& v) { return v.bindings(); }
inline const syntax::Field& binding_field(const FieldBinding& b) { return b.field(); }

// ---- settings -------------------------------------------------------------------

// Every binding in one style, or each as the function decides.
void set_binding_style(DeriveShape& s, BindingStyle style);
void set_binding_style(DeriveShape& s, const std::function<BindingStyle(const FieldBinding&)>& style);
// Drops every kept binding for which `keep` is false: it is no longer bound
// by patterns, visited by match_bindings or counted for bounds. Dropping is
// final; a later call never brings a binding back.
void keep_bindings(DeriveShape& s, const std::function<bool(const FieldBinding&)>& keep);
void set_bound_mode(DeriveShape& s, BoundMode mode);
void add_impl_param(DeriveShape& s, syntax::GenericParam param);
void add_impl_predicate(DeriveShape& s, syntax::WherePredicate predicate);

// ---- output -----------------------------------------------------------------------

// The pattern of one view with the current binding styles.
TokenStream variant_pattern(const VariantView& v);
// `Name { a: f(b0), b: f(b1), }` / `Name(f(b0), f(b1),)` / `Name`; every
// field in declaration order.
TokenStream construct_variant(const VariantView& v, const BindingFn& f);
// `pattern => { { f(b0) } { f(b1) } }` per variant, kept bindings only.
TokenStream match_bindings(const DeriveShape& s, const BindingFn& f);
// `pattern => { f(variant) }` per variant.
TokenStream match_variants(const DeriveShape& s, const VariantFn& f);
// `const _: () = { impl<...> TRAIT for Name<...> where ... { ITEMS } };`
TokenStream wrap_impl(const DeriveShape& s, const TokenStream& trait_path, TokenStream items);
// Expands `gen impl ... for @Self` templates into one anonymous constant.
// A template that does not follow the form aborts the expansion
// (abort_expansion) with the parse error's message.
TokenStream expand_impl_template(const DeriveShape& s, const TokenStream& tpl);

}  // namespace tessoc::shape

/*
 * Builds the `Encodable` and `Decodable` impls for the serialization derives. Each derive entry
 * point fixes a coder and a bound mode, adds the impl parameters it needs, and passes the shape to
 * `decodable_body` or `encodable_body`, which write the method and wrap it in an impl. Those two
 * functions together define one format: a variant tag when there are two or more variants, its
 * width picked by the same `kU8TagLimit` test on both sides, then the fields. A change to tag
 * width, numbering or field order on one side has to be made on the other too.
 */
#include "serialize.h"

#include <string>
#include <utility>
#include <vector>

#include "syntax/syntax.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros {

using shape::BoundMode;
using shape::DeriveShape;
using shape::FieldBinding;
using shape::VariantView;

namespace {

// Up to this many variants the tag is one byte.
constexpr size_t kU8TagLimit = 255;

bool is_reference(const syntax::Type& ty) { return ty.kind == syntax::TypeKind::Reference; }

// Only lifetime parameters are compared, so a type or const parameter called `tcx` does not stop
// `add_tcx` from adding the lifetime.
bool has_lifetime_param(const DeriveShape& s, std::string_view name) {
  for (const syntax::GenericParam& p : shape_item(s).generics.params)
    if (p.is_lifetime() && p.lifetime()->lifetime.name() == name) return true;
  return false;
}

// Adds `'tcx` unless the item declares it itself.
void add_tcx(DeriveShape& s) {
  static const syntax::GenericParam kTcx = syntax::parse_template<syntax::GenericParam>("'tcx");
  if (!has_lifetime_param(s, "tcx")) add_impl_param(s, kTcx);
}

TokenStream coder_ident(std::string_view name) {
  TokenStream t;
  t.push(TokenTree::ident(name));
  return t;
}

// The coder type and its parameter `__D: Bound`; each derive builds its
// own once, not per item.
struct Coder {
  TokenStream ident;
  syntax::GenericParam param;
};

// For `__D` and `::tessoc_span::SpanDecoder` the parsed parameter is `__D:
// ::tessoc_span::SpanDecoder`. The bare name is kept in `ident` as well, because the generated
// trait arguments and method signature name the coder without its bound.
Coder make_coder(std::string_view name, std::string_view bound) {
  static const TokenTemplate kParam("#coder: #bound");
  Coder c{coder_ident(name), {}};
  c.param = syntax::parse_template<syntax::GenericParam>(
      kParam, {{"coder", c.ident}, {"bound", syntax::parse_template<syntax::Type>(bound)}});
  return c;
}

// The coder becomes an extra parameter of the impl, not of the item. Parameters and bound mode are
// set on this function's own copy of the shape before the body is built, since the impl is wrapped
// from that same shape.
TokenStream decoder_derive(DeriveShape s, const Coder& coder, BoundMode mode, bool tcx) {
  if (tcx) add_tcx(s);
  add_impl_param(s, coder.param);
  set_bound_mode(s, mode);
  return decodable_body(std::move(s), coder.ident);
}

TokenStream encoder_derive(DeriveShape s, const Coder& coder, BoundMode mode, bool tcx) {
  if (tcx) add_tcx(s);
  add_impl_param(s, coder.param);
  set_bound_mode(s, mode);
  return encodable_body(std::move(s), coder.ident, false);
}

std::string item_name(const DeriveShape& s) { return std::string(shape_item(s).ident.ident_text()); }

// Each field's value in the rebuilt variant is a decode call, so a variant without fields reads
// nothing from the decoder.
TokenStream construct(const VariantView& v) {
  return construct_variant(v, [](const FieldBinding& b) { return decode_field(binding_field(b)); });
}

}  // namespace

TokenStream decodable_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__D", "::tessoc_span::SpanDecoder");
  return decoder_derive(std::move(s), kCoder, BoundMode::Generics, false);
}
TokenStream encodable_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__E", "::tessoc_span::SpanEncoder");
  return encoder_derive(std::move(s), kCoder, BoundMode::Generics, false);
}
TokenStream blob_decodable_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__D", "::tessoc_span::BlobDecoder");
  return decoder_derive(std::move(s), kCoder, BoundMode::Generics, false);
}
// `LazyDecoder` is an unqualified path, unlike the other decoder bounds, so the name has to
// resolve where the derive is used.
TokenStream lazy_decodable_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__D", "LazyDecoder");
  return decoder_derive(std::move(s), kCoder, BoundMode::Generics, false);
}
// The bound mentions `'tcx`, so the impl has to declare that lifetime; hence the `true`, which
// adds it when the item does not.
TokenStream type_decodable_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__D", "::tessoc_middle::ty::codec::TyDecoder<'tcx>");
  return decoder_derive(std::move(s), kCoder, BoundMode::Fields, true);
}
TokenStream type_encodable_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__E", "::tessoc_middle::ty::codec::TyEncoder<'tcx>");
  return encoder_derive(std::move(s), kCoder, BoundMode::Fields, true);
}
TokenStream decodable_nocontext_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__D", "::tessoc_serialize::Decoder");
  return decoder_derive(std::move(s), kCoder, BoundMode::Fields, false);
}
TokenStream encodable_nocontext_derive(DeriveShape s) {
  static const Coder kCoder = make_coder("__E", "::tessoc_serialize::Encoder");
  return encoder_derive(std::move(s), kCoder, BoundMode::Fields, false);
}

// The coder here is the concrete type `EncodeContext<'__a, 'tcx>`, not a type parameter. The impl
// therefore gains the two lifetimes that type names, and no `__E`.
TokenStream meta_encodable_derive(DeriveShape s) {
  static const syntax::GenericParam kLifetime = syntax::parse_template<syntax::GenericParam>("'__a");
  static const TokenStream kCoder = [] {
    TokenStream coder = TokenTemplate("EncodeContext<'__a, 'tcx>").expand({});
    // Every use puts `>` or `,` right after it: `Encodable<..>>`, `&mut ..>,`.
    coder[coder.size() - 1].set_spacing(Spacing::Joint);
    return coder;
  }();
  add_tcx(s);
  add_impl_param(s, kLifetime);
  set_bound_mode(s, BoundMode::Generics);
  return encodable_body(std::move(s), kCoder, true);
}

// References decode through `RefDecodable`, everything else through `Decodable`. A field `x: &'tcx
// T` gives `RefDecodable::decode(__decoder)` under its full path, with the parentheses spanned at
// `x`; a tuple field has no name, so the span of its type is used.
TokenStream decode_field(const syntax::Field& field) {
  Span span = field.ident ? field.ident->span() : syntax::node_span(field.ty);
  static const TokenTemplate kRef("::tessoc_middle::ty::codec::RefDecodable::decode #args");
  static const TokenTemplate kPlain("::tessoc_serialize::Decodable::decode #args");
  static const TokenStream kDecoder = coder_ident("__decoder");
  // `(__decoder)` at the field, so that type errors point at it.
  return (is_reference(field.ty) ? kRef : kPlain)
      .expand({{"args", TokenTree::group(Delimiter::Parenthesis, kDecoder, span)}});
}

TokenStream decodable_body(DeriveShape s, const TokenStream& coder) {
  const std::string name = item_name(s);
  const auto variants = shape_variants(s);
  const size_t n = variants.size();

  // No variants means there is no value to build, so decoding panics; one variant is built
  // straight away with no tag read, just as `encodable_body` writes none for it.
  TokenStream body;
  if (n == 0) {
    static const TokenTemplate kEmpty("panic!(#message)");
    body = kEmpty.expand({{"message", make_str_literal("`" + name + "` has no variants to decode")}});
  } else if (n == 1) {
    body = construct(variants[0]);
  } else {
    // With three variants the arms start with `0usize`, `1usize` and `2usize`. These indices have
    // to equal the numbers `encodable_body` counts out for the same variants.
    static const TokenTemplate kArm("#idx => { #construct }");
    TokenStream arms;
    for (const VariantView& v : variants)
      kArm.expand_into(arms, {{"idx", make_int_literal(v.index(), "usize")}, {"construct", construct(v)}});
    static const TokenTemplate kU8Tag("::tessoc_serialize::Decoder::read_u8(__decoder) as usize");
    static const TokenTemplate kUsizeTag("::tessoc_serialize::Decoder::read_usize(__decoder)");
    static const TokenTemplate kMatch("match #tag { #arms n => panic!(#message, n), }");
    // The `{}` stays in the generated literal and is filled at run time with `n`, the name the
    // last match arm binds to the unexpected tag. For three variants the text reads `expected
    // 0..3, actual {}`.
    const std::string message = "invalid enum variant tag while decoding `" + name + "`, expected 0.." +
                                std::to_string(n) + ", actual {}";
    // The comparison is strict: 254 variants still read a `u8`, while 255 read a `usize`. The `u8`
    // is widened so that the `usize` arm literals fit either form.
    body = kMatch.expand({{"tag", (n < kU8TagLimit ? kU8Tag : kUsizeTag).expand({})},
                          {"arms", std::move(arms)},
                          {"message", make_str_literal(message)}});
  }

  static const TokenTemplate kTrait("::tessoc_serialize::Decodable<#coder>");
  static const TokenTemplate kItems("fn decode(__decoder: &mut #coder) -> Self { #body }");
  return wrap_impl(s, kTrait.expand({{"coder", coder}}),
                   kItems.expand({{"coder", coder}, {"body", std::move(body)}}));
}

// The binding style has to be set before any arms are generated. The match is on `*self` behind a
// shared borrow, so fields are bound by `ref`; a field that is a shared reference can be copied
// out, which spares a second level of reference.
TokenStream encodable_body(DeriveShape s, const TokenStream& coder, bool allow_unreachable_code) {
  set_binding_style(s, [](const FieldBinding& b) {
    return is_reference(binding_field(b).ty) ? shape::BindingStyle::Move : shape::BindingStyle::Ref;
  });
  const size_t n = shape_variants(s).size();

  static const TokenTemplate kField("::tessoc_serialize::Encodable::<#coder>::encode(#binding, __encoder,);");
  // Emits one encode statement per kept binding, in binding order, which is the order decoding has
  // to read the fields in.
  auto field_code = [&](const VariantView& v) {
    TokenStream code;
    for (const FieldBinding& b : variant_bindings(v))
      if (b.kept()) kField.expand_into(code, {{"coder", coder}, {"binding", b}});
    return code;
  };

  TokenStream body;
  // An empty match is valid Rust for a type with no variants, so `encode` needs no code to write
  // anything.
  if (n == 0) {
    static const TokenTemplate kNoVariants("match *self {}");
    body = kNoVariants.expand({});
  } else {
    static const TokenTemplate kMatch("match *self { #arms }");
    // The tag goes out in a match of its own ahead of the one that encodes the fields, because the
    // decoder reads it first. A single variant skips this step.
    if (n >= 2) {
      size_t counter = 0;
      // `match_variants` calls back for the variants in turn, so `counter` hands out 0, 1, 2 and
      // so on, and afterwards holds the number of variants for the width test below. On the `u8`
      // path the largest value is 253, so `disc as u8` loses nothing.
      TokenStream disc_arms = match_variants(s, [&](const VariantView&) {
        TokenStream idx;
        idx.push(make_int_literal(counter++, "usize"));
        return idx;
      });
      static const TokenTemplate kU8(
          "let disc = match *self { #disc_arms }; ::tessoc_serialize::Encoder::emit_u8(__encoder, disc as u8);");
      static const TokenTemplate kUsize(
          "let disc = match *self { #disc_arms }; ::tessoc_serialize::Encoder::emit_usize(__encoder, disc);");
      (counter < kU8TagLimit ? kU8 : kUsize).expand_into(body, {{"disc_arms", std::move(disc_arms)}});
    }
    kMatch.expand_into(body, {{"arms", match_variants(s, field_code)}});
  }

  // `#![allow(..)]` is an inner attribute and must open the function body, which is why `#lints`
  // comes before `#body` in `kItems`. Left empty, it adds no tokens.
  TokenStream lints;
  static const TokenTemplate kLints("#![allow(unreachable_code)]");
  if (allow_unreachable_code) lints = kLints.expand({});
  static const TokenTemplate kTrait("::tessoc_serialize::Encodable<#coder>");
  static const TokenTemplate kItems("fn encode(&self, __encoder: &mut #coder,) { #lints #body }");
  return wrap_impl(s, kTrait.expand({{"coder", coder}}),
                   kItems.expand({{"coder", coder}, {"lints", std::move(lints)}, {"body", std::move(body)}}));
}

}  // namespace tessoc::macros

#include "serialize.h"

#include <string>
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

bool has_lifetime_param(const DeriveShape& s, std::string_view name) {
  for (const syntax::GenericParam& p : shape_item(s).generics.params)
    if (p.is_lifetime() && p.lifetime()->lifetime.name() == name) return true;
  return false;
}

// Adds `'tcx` unless the item declares it itself.
void add_tcx(DeriveShape& s) {
  if (!has_lifetime_param(s, "tcx")) add_impl_param(s, syntax::parse_template<syntax::GenericParam>("'tcx"));
}

TokenStream coder_ident(std::string_view name) {
  TokenStream t;
  t.push(TokenTree::ident(name));
  return t;
}

void add_coder_param(DeriveShape& s, const TokenStream& coder, std::string_view bound) {
  static const TokenTemplate kParam("#coder: #bound");
  add_impl_param(s, syntax::parse_template<syntax::GenericParam>(
                        kParam, {{"coder", coder}, {"bound", syntax::parse_template<syntax::Type>(bound)}}));
}

TokenStream decoder_derive(DeriveShape s, std::string_view bound, BoundMode mode, bool tcx) {
  if (tcx) add_tcx(s);
  TokenStream coder = coder_ident("__D");
  add_coder_param(s, coder, bound);
  set_bound_mode(s, mode);
  return decodable_body(std::move(s), coder);
}

TokenStream encoder_derive(DeriveShape s, std::string_view bound, BoundMode mode, bool tcx) {
  if (tcx) add_tcx(s);
  TokenStream coder = coder_ident("__E");
  add_coder_param(s, coder, bound);
  set_bound_mode(s, mode);
  return encodable_body(std::move(s), coder, false);
}

std::string item_name(const DeriveShape& s) { return std::string(shape_item(s).ident.ident_text()); }

TokenStream construct(const VariantView& v) {
  return construct_variant(v, [](const FieldBinding& b) { return decode_field(binding_field(b)); });
}

}  // namespace

TokenStream decodable_derive(DeriveShape s) {
  return decoder_derive(std::move(s), "::tessoc_span::SpanDecoder", BoundMode::Generics, false);
}
TokenStream encodable_derive(DeriveShape s) {
  return encoder_derive(std::move(s), "::tessoc_span::SpanEncoder", BoundMode::Generics, false);
}
TokenStream blob_decodable_derive(DeriveShape s) {
  return decoder_derive(std::move(s), "::tessoc_span::BlobDecoder", BoundMode::Generics, false);
}
TokenStream lazy_decodable_derive(DeriveShape s) {
  return decoder_derive(std::move(s), "LazyDecoder", BoundMode::Generics, false);
}
TokenStream type_decodable_derive(DeriveShape s) {
  return decoder_derive(std::move(s), "::tessoc_middle::ty::codec::TyDecoder<'tcx>", BoundMode::Fields, true);
}
TokenStream type_encodable_derive(DeriveShape s) {
  return encoder_derive(std::move(s), "::tessoc_middle::ty::codec::TyEncoder<'tcx>", BoundMode::Fields, true);
}
TokenStream decodable_nocontext_derive(DeriveShape s) {
  return decoder_derive(std::move(s), "::tessoc_serialize::Decoder", BoundMode::Fields, false);
}
TokenStream encodable_nocontext_derive(DeriveShape s) {
  return encoder_derive(std::move(s), "::tessoc_serialize::Encoder", BoundMode::Fields, false);
}

TokenStream meta_encodable_derive(DeriveShape s) {
  add_tcx(s);
  add_impl_param(s, syntax::parse_template<syntax::GenericParam>("'__a"));
  set_bound_mode(s, BoundMode::Generics);
  TokenStream coder = expand_template("EncodeContext<'__a, 'tcx>", {});
  // Every use puts `>` or `,` right after it: `Encodable<..>>`, `&mut ..>,`.
  coder[coder.size() - 1].set_spacing(Spacing::Joint);
  return encodable_body(std::move(s), coder, true);
}

TokenStream decode_field(const syntax::Field& field) {
  Span span = field.ident ? field.ident->span() : syntax::node_span(field.ty);
  static const TokenTemplate kRef("::tessoc_middle::ty::codec::RefDecodable::decode");
  static const TokenTemplate kPlain("::tessoc_serialize::Decodable::decode");
  TokenStream out = (is_reference(field.ty) ? kRef : kPlain).expand({});
  out.push(TokenTree::group(Delimiter::Parenthesis, coder_ident("__decoder"), span));
  return out;
}

TokenStream decodable_body(DeriveShape s, const TokenStream& coder) {
  const std::string name = item_name(s);
  const auto variants = shape_variants(s);
  const size_t n = variants.size();

  TokenStream body;
  if (n == 0) {
    static const TokenTemplate kEmpty("panic!(#message)");
    body = kEmpty.expand({{"message", make_str_literal("`" + name + "` has no variants to decode")}});
  } else if (n == 1) {
    body = construct(variants[0]);
  } else {
    static const TokenTemplate kArm("#idx => { #construct }");
    TokenStream arms;
    for (const VariantView& v : variants)
      kArm.expand_into(arms, {{"idx", make_int_literal(v.index(), "usize")}, {"construct", construct(v)}});
    static const TokenTemplate kU8Tag("::tessoc_serialize::Decoder::read_u8(__decoder) as usize");
    static const TokenTemplate kUsizeTag("::tessoc_serialize::Decoder::read_usize(__decoder)");
    static const TokenTemplate kMatch("match #tag { #arms n => panic!(#message, n), }");
    const std::string message = "invalid enum variant tag while decoding `" + name + "`, expected 0.." +
                                std::to_string(n) + ", actual {}";
    body = kMatch.expand({{"tag", (n < kU8TagLimit ? kU8Tag : kUsizeTag).expand({})},
                          {"arms", arms},
                          {"message", make_str_literal(message)}});
  }

  static const TokenTemplate kTrait("::tessoc_serialize::Decodable<#coder>");
  static const TokenTemplate kItems("fn decode(__decoder: &mut #coder) -> Self { #body }");
  return wrap_impl(s, kTrait.expand({{"coder", coder}}), kItems.expand({{"coder", coder}, {"body", body}}));
}

TokenStream encodable_body(DeriveShape s, const TokenStream& coder, bool allow_unreachable_code) {
  set_binding_style(s, [](const FieldBinding& b) {
    return is_reference(binding_field(b).ty) ? shape::BindingStyle::Move : shape::BindingStyle::Ref;
  });
  const size_t n = shape_variants(s).size();

  static const TokenTemplate kField("::tessoc_serialize::Encodable::<#coder>::encode(#binding, __encoder,);");
  auto field_code = [&](const VariantView& v) {
    TokenStream code;
    for (const FieldBinding& b : variant_bindings(v))
      if (b.kept()) kField.expand_into(code, {{"coder", coder}, {"binding", b}});
    return code;
  };

  TokenStream body;
  if (n == 0) {
    body = expand_template("match *self {}", {});
  } else {
    static const TokenTemplate kMatch("match *self { #arms }");
    if (n >= 2) {
      size_t counter = 0;
      TokenStream disc_arms = match_variants(s, [&](const VariantView&) {
        TokenStream idx;
        idx.push(make_int_literal(counter++, "usize"));
        return idx;
      });
      static const TokenTemplate kU8(
          "let disc = match *self { #disc_arms }; ::tessoc_serialize::Encoder::emit_u8(__encoder, disc as u8);");
      static const TokenTemplate kUsize(
          "let disc = match *self { #disc_arms }; ::tessoc_serialize::Encoder::emit_usize(__encoder, disc);");
      (counter < kU8TagLimit ? kU8 : kUsize).expand_into(body, {{"disc_arms", disc_arms}});
    }
    kMatch.expand_into(body, {{"arms", match_variants(s, field_code)}});
  }

  TokenStream lints;
  if (allow_unreachable_code) lints = expand_template("#![allow(unreachable_code)]", {});
  static const TokenTemplate kTrait("::tessoc_serialize::Encodable<#coder>");
  static const TokenTemplate kItems("fn encode(&self, __encoder: &mut #coder,) { #lints #body }");
  return wrap_impl(s, kTrait.expand({{"coder", coder}}),
                   kItems.expand({{"coder", coder}, {"lints", lints}, {"body", body}}));
}

}  // namespace tessoc::macros

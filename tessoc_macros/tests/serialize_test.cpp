// The serialization derives: exact output per derive and item form.
#include <gtest/gtest.h>

#include <string>

#include "serialize.h"
#include "test_util.h"

namespace tessoc::macros {
namespace {

using testing::derive;
using testing::DeriveCase;
using testing::same_as;

// Lifetimes the derive adds go before the type parameters, an added coder parameter goes last, and
// defaults such as `= u8` are dropped from the impl. Encodable and decodable bound the type
// parameters; the nocontext and type derives bound the field types that mention one, so `n: u8`
// gets no bound. An enum with no variant or one writes no tag. With more, the tag is the
// declaration index: `A = 5` is 0 and `B` is 1. The encoder matches twice, for the tag and then
// for the fields, because the tag must be written before them.
const DeriveCase kCases[] = {
    {"encodable_struct_bounds_generics", &encodable_derive, "struct S<T> { a: u32, b: Vec<T> }", R"(
      const _: () = {
        impl<T, __E: ::tessoc_span::SpanEncoder> ::tessoc_serialize::Encodable<__E> for S<T>
        where T: ::tessoc_serialize::Encodable<__E> {
          fn encode(&self, __encoder: &mut __E,) {
            match *self {
              S { a: ref __binding_0, b: ref __binding_1, } => {
                ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,);
                ::tessoc_serialize::Encodable::<__E>::encode(__binding_1, __encoder,);
              }
            }
          }
        }
      };)"},
    {"decodable_struct", &decodable_derive, "struct S<T> { a: u32, b: Vec<T> }", R"(
      const _: () = {
        impl<T, __D: ::tessoc_span::SpanDecoder> ::tessoc_serialize::Decodable<__D> for S<T>
        where T: ::tessoc_serialize::Decodable<__D> {
          fn decode(__decoder: &mut __D) -> Self {
            S { a: ::tessoc_serialize::Decodable::decode(__decoder),
                b: ::tessoc_serialize::Decodable::decode(__decoder), }
          }
        }
      };)"},
    // The item's own bounds stay on its parameters.
    {"encodable_keeps_item_bounds", &encodable_derive, "struct B<T: ::core::fmt::Debug + Clone = u8>(T);", R"(
      const _: () = {
        impl<T: ::core::fmt::Debug + Clone, __E: ::tessoc_span::SpanEncoder> ::tessoc_serialize::Encodable<__E> for B<T>
        where T: ::tessoc_serialize::Encodable<__E> {
          fn encode(&self, __encoder: &mut __E,) {
            match *self { B(ref __binding_0,) => { ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,); } }
          }
        }
      };)"},
    {"decodable_unit_struct", &decodable_derive, "struct U;", R"(
      const _: () = {
        impl<__D: ::tessoc_span::SpanDecoder> ::tessoc_serialize::Decodable<__D> for U {
          fn decode(__decoder: &mut __D) -> Self { U }
        }
      };)"},
    {"encodable_unit_struct", &encodable_derive, "struct U;", R"(
      const _: () = {
        impl<__E: ::tessoc_span::SpanEncoder> ::tessoc_serialize::Encodable<__E> for U {
          fn encode(&self, __encoder: &mut __E,) { match *self { U => {} } }
        }
      };)"},
    {"blob_decodable_tuple", &blob_decodable_derive, "struct P(u8, String);", R"(
      const _: () = {
        impl<__D: ::tessoc_span::BlobDecoder> ::tessoc_serialize::Decodable<__D> for P {
          fn decode(__decoder: &mut __D) -> Self {
            P(::tessoc_serialize::Decodable::decode(__decoder), ::tessoc_serialize::Decodable::decode(__decoder),)
          }
        }
      };)"},
    {"lazy_decodable_unqualified_bound", &lazy_decodable_derive, "struct L(u8);", R"(
      const _: () = {
        impl<__D: LazyDecoder> ::tessoc_serialize::Decodable<__D> for L {
          fn decode(__decoder: &mut __D) -> Self { L(::tessoc_serialize::Decodable::decode(__decoder),) }
        }
      };)"},
    {"decodable_empty_enum", &decodable_derive, "enum Never {}", R"(
      const _: () = {
        impl<__D: ::tessoc_span::SpanDecoder> ::tessoc_serialize::Decodable<__D> for Never {
          fn decode(__decoder: &mut __D) -> Self { panic!("`Never` has no variants to decode") }
        }
      };)"},
    {"encodable_empty_enum", &encodable_derive, "enum Never {}", R"(
      const _: () = {
        impl<__E: ::tessoc_span::SpanEncoder> ::tessoc_serialize::Encodable<__E> for Never {
          fn encode(&self, __encoder: &mut __E,) { match *self {} }
        }
      };)"},
    {"decodable_one_variant_has_no_tag", &decodable_derive, "enum One { Only(u8) }", R"(
      const _: () = {
        impl<__D: ::tessoc_span::SpanDecoder> ::tessoc_serialize::Decodable<__D> for One {
          fn decode(__decoder: &mut __D) -> Self { One::Only(::tessoc_serialize::Decodable::decode(__decoder),) }
        }
      };)"},
    {"encodable_one_variant_has_no_tag", &encodable_derive, "enum One { Only(u8) }", R"(
      const _: () = {
        impl<__E: ::tessoc_span::SpanEncoder> ::tessoc_serialize::Encodable<__E> for One {
          fn encode(&self, __encoder: &mut __E,) {
            match *self {
              One::Only(ref __binding_0,) => { ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,); }
            }
          }
        }
      };)"},
    // Explicit discriminants play no part in the tag.
    {"decodable_two_variants", &decodable_derive, "enum E { A = 5, B { x: u8 } }", R"(
      const _: () = {
        impl<__D: ::tessoc_span::SpanDecoder> ::tessoc_serialize::Decodable<__D> for E {
          fn decode(__decoder: &mut __D) -> Self {
            match ::tessoc_serialize::Decoder::read_u8(__decoder) as usize {
              0usize => { E::A }
              1usize => { E::B { x: ::tessoc_serialize::Decodable::decode(__decoder), } }
              n => panic!("invalid enum variant tag while decoding `E`, expected 0..2, actual {}", n),
            }
          }
        }
      };)"},
    {"encodable_two_variants", &encodable_derive, "enum E { A = 5, B { x: u8 } }", R"(
      const _: () = {
        impl<__E: ::tessoc_span::SpanEncoder> ::tessoc_serialize::Encodable<__E> for E {
          fn encode(&self, __encoder: &mut __E,) {
            let disc = match *self { E::A => { 0usize } E::B { x: ref __binding_0, } => { 1usize } };
            ::tessoc_serialize::Encoder::emit_u8(__encoder, disc as u8);
            match *self {
              E::A => {}
              E::B { x: ref __binding_0, } => { ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,); }
            }
          }
        }
      };)"},
    // An item with `'tcx` keeps it; references move and decode through RefDecodable;
    // `Option<&T>` is not a reference.
    {"ty_encodable_own_tcx_reference_moves", &type_encodable_derive,
     "struct R<'tcx, T> { r: &'tcx T, o: Option<&'tcx T> }", R"(
      const _: () = {
        impl<'tcx, T, __E: ::tessoc_middle::ty::codec::TyEncoder<'tcx>> ::tessoc_serialize::Encodable<__E> for R<'tcx, T>
        where &'tcx T: ::tessoc_serialize::Encodable<__E>, Option<&'tcx T>: ::tessoc_serialize::Encodable<__E> {
          fn encode(&self, __encoder: &mut __E,) {
            match *self {
              R { r: __binding_0, o: ref __binding_1, } => {
                ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,);
                ::tessoc_serialize::Encodable::<__E>::encode(__binding_1, __encoder,);
              }
            }
          }
        }
      };)"},
    {"ty_decodable_adds_tcx_reference_field", &type_decodable_derive, "struct R<'a, T> { r: &'a T, o: Option<&'a T> }",
     R"(
      const _: () = {
        impl<'a, 'tcx, T, __D: ::tessoc_middle::ty::codec::TyDecoder<'tcx>> ::tessoc_serialize::Decodable<__D> for R<'a, T>
        where &'a T: ::tessoc_serialize::Decodable<__D>, Option<&'a T>: ::tessoc_serialize::Decodable<__D> {
          fn decode(__decoder: &mut __D) -> Self {
            R { r: ::tessoc_middle::ty::codec::RefDecodable::decode(__decoder),
                o: ::tessoc_serialize::Decodable::decode(__decoder), }
          }
        }
      };)"},
    {"ty_encodable_adds_tcx", &type_encodable_derive, "struct A<'a>(&'a u8);", R"(
      const _: () = {
        impl<'a, 'tcx, __E: ::tessoc_middle::ty::codec::TyEncoder<'tcx>> ::tessoc_serialize::Encodable<__E> for A<'a> {
          fn encode(&self, __encoder: &mut __E,) {
            match *self { A(__binding_0,) => { ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,); } }
          }
        }
      };)"},
    {"metadata_encodable_empty_enum", &meta_encodable_derive, "enum Never {}", R"(
      const _: () = {
        impl<'tcx, '__a> ::tessoc_serialize::Encodable<EncodeContext<'__a, 'tcx>> for Never {
          fn encode(&self, __encoder: &mut EncodeContext<'__a, 'tcx>,) {
            #![allow(unreachable_code)]
            match *self {}
          }
        }
      };)"},
    {"metadata_encodable_own_tcx", &meta_encodable_derive, "struct M<'tcx, T> { t: T }", R"(
      const _: () = {
        impl<'tcx, '__a, T> ::tessoc_serialize::Encodable<EncodeContext<'__a, 'tcx>> for M<'tcx, T>
        where T: ::tessoc_serialize::Encodable<EncodeContext<'__a, 'tcx>> {
          fn encode(&self, __encoder: &mut EncodeContext<'__a, 'tcx>,) {
            #![allow(unreachable_code)]
            match *self { M { t: ref __binding_0, } => {
              ::tessoc_serialize::Encodable::<EncodeContext<'__a, 'tcx>>::encode(__binding_0, __encoder,);
            } }
          }
        }
      };)"},
    {"decodable_nocontext_bounds_fields", &decodable_nocontext_derive, "struct V<T> { v: Vec<T>, n: u8 }", R"(
      const _: () = {
        impl<T, __D: ::tessoc_serialize::Decoder> ::tessoc_serialize::Decodable<__D> for V<T>
        where Vec<T>: ::tessoc_serialize::Decodable<__D> {
          fn decode(__decoder: &mut __D) -> Self {
            V { v: ::tessoc_serialize::Decodable::decode(__decoder), n: ::tessoc_serialize::Decodable::decode(__decoder), }
          }
        }
      };)"},
    {"encodable_nocontext_bounds_fields", &encodable_nocontext_derive, "struct V<T> { v: Vec<T> }", R"(
      const _: () = {
        impl<T, __E: ::tessoc_serialize::Encoder> ::tessoc_serialize::Encodable<__E> for V<T>
        where Vec<T>: ::tessoc_serialize::Encodable<__E> {
          fn encode(&self, __encoder: &mut __E,) {
            match *self { V { v: ref __binding_0, } => {
              ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,);
            } }
          }
        }
      };)"},
};

// The whole table runs through one comparison, so a further derive or item form needs a new row
// and no new test code.
class SerializeOutput : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(SerializeOutput, IsExact) {
  const DeriveCase& c = GetParam();
  // The item is added to the failure message because the derived tokens alone do not show the
  // input they came from.
  EXPECT_TRUE(same_as(derive(c.fn, c.item), c.expected)) << c.item;
}

// gtest needs the suffixes made by case_name to be unique within the suite and built from letters,
// digits and underscores, so a new row must have a fresh name of that form.
INSTANTIATE_TEST_SUITE_P(Derives, SerializeOutput, ::testing::ValuesIn(kCases), testing::case_name);

// Builds `enum Big { V0, V1(u8), V2, ... }` with `n` variants.
std::string big_enum(size_t n) {
  std::string s = "enum Big {";
  // Variant 1 has a field, so a large enum mixes unit and tuple variants. The others are units,
  // among them the last one for the sizes used below, which keeps the text searched for its match
  // arm short. A count of 3 gives `enum Big { V0, V1(u8), V2, }`; the comma before the closing
  // brace is valid Rust.
  for (size_t i = 0; i < n; ++i) s += " V" + std::to_string(i) + (i == 1 ? "(u8)," : ",");
  return s + " }";
}

bool contains(const TokenStream& out, std::string_view text) {
  // The search runs on printed tokens, so the text must use the printer's spacing, such as `::
  // Encoder ::` and `(__encoder , disc)`, and not that of ordinary source.
  return print_tokens(out).find(text) != std::string::npos;
}

// 255, not 256, is the first count whose tag is a usize; both sides agree.
TEST(SerializeTags, WidthSwitchesAt255Variants) {
  // 254 and 255 sit on the two sides of the switch. 300 has tags up to 299, which no longer fit in
  // one byte, so a `u8` tag there would lose information. Encoder and decoder are checked in the
  // same round because they must switch at the same count: a tag written in one form and read in
  // the other would throw off the tag and the fields after it.
  for (size_t n : {254u, 255u, 300u}) {
    // Adds the count to failure messages, which would otherwise not tell which of the three rounds
    // failed.
    SCOPED_TRACE(n);
    const bool wide = n >= 255;
    TokenStream enc = derive(&encodable_derive, big_enum(n));
    TokenStream dec = derive(&decodable_derive, big_enum(n));
    // Both forms are looked up for both directions, one expected and the other expected to be
    // absent. Output that held the two calls together would fail as well.
    EXPECT_EQ(contains(enc, ":: tessoc_serialize :: Encoder :: emit_usize (__encoder , disc)"), wide);
    EXPECT_EQ(contains(enc, ":: tessoc_serialize :: Encoder :: emit_u8 (__encoder , disc as u8)"), !wide);
    EXPECT_EQ(contains(dec, "match :: tessoc_serialize :: Decoder :: read_usize (__decoder) {"), wide);
    EXPECT_EQ(contains(dec, "match :: tessoc_serialize :: Decoder :: read_u8 (__decoder) as usize {"), !wide);
    // Tags start at 0, so the last of 254 variants has the tag `253usize`. The suffix stays
    // `usize` for narrow tags too, since the value is converted only where it is written or read.
    const std::string last = std::to_string(n - 1) + "usize";
    // This is the arm of the encoder's first match, which turns the variant into its tag.
    EXPECT_TRUE(contains(enc, "=> {" + last + "}"));
    // The decoder's arm goes the other way, from the tag to the variant. Together the two checks
    // show that both sides number the last variant alike.
    EXPECT_TRUE(contains(dec, last + " => {Big :: V" + std::to_string(n - 1) + "}"));
    // The upper bound in the message is exclusive, so it is the variant count and not the last
    // tag: 254 variants give `0..254`. The `n` inside the searched text is the name bound by the
    // generated match arm and has nothing to do with the loop variable.
    EXPECT_TRUE(contains(dec, "expected 0.." + std::to_string(n) + ", actual {}\" , n)"));
  }
}

// The decode call's parentheses carry the field's span: the name, or the
// type for a tuple field.
TEST(SerializeSpans, DecodeCallCarriesTheFieldSpan) {
  // The offsets checked below are byte positions in this text. `struct S { ` takes 11 bytes, so
  // `name` covers 11..15; changing the text before the field means changing the numbers.
  shape::DeriveShape s = testing::shape_of("struct S { name: u8 } ");
  TokenStream call = decode_field(shape_variants(s)[0].fields().fields[0]);
  // Each `::` counts as two tokens: three of them, three names and the argument group make 10,
  // which puts the parentheses at index 9. Fatal, because that index is used next.
  ASSERT_EQ(call.size(), 10u);  // `:: tessoc_serialize :: Decodable :: decode (..)`
  EXPECT_EQ(call[9].span().lo, 11u);
  EXPECT_EQ(call[9].span().hi, 15u);
  // The path is added by the derive and does not come from the item, so it has the call-site span.
  EXPECT_TRUE(call[0].span().is_call_site());
  // The `__decoder` argument also keeps the call-site span: the field's span goes on the group
  // itself and is not spread to its contents.
  EXPECT_TRUE(call[9].stream()[0].span().is_call_site());

  // A tuple field has no name, so its type supplies the span. `struct T(pub ` takes 13 bytes, and
  // `Vec<u8>` covers 13..20, which leaves the visibility out and takes in the closing `>`.
  s = testing::shape_of("struct T(pub Vec<u8>);");
  call = decode_field(shape_variants(s)[0].fields().fields[0]);
  // The argument group is the last token of the call, so it can be found without counting the path
  // before it.
  EXPECT_EQ(call[call.size() - 1].span().lo, 13u);
  EXPECT_EQ(call[call.size() - 1].span().hi, 20u);
}

}  // namespace
}  // namespace tessoc::macros

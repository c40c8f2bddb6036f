// The `I` to `J` type rewrite and the expansions of Lift_Generic.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support.h"
#include "type_ir.h"

namespace tessoc::type_ir_macros {
namespace {

using testing::run;
using testing::tokens_are;

// Each row is lexed, parsed as one whole type, lifted and turned back into tokens, so this table
// checks the type rewrite alone. The derive adds a where clause, generics and a method body around
// it, and the tests below check those.
TEST(Lift, RewritesTypePathsThatStartWithI) {
  struct Case {
    std::string_view type;
    // Where this equals `type`, the row asserts that the rewrite leaves the type alone.
    std::string_view lifted;
  };
  // Generic arguments on a leading `I` vanish with it: `I<Value>::Region` becomes `J::Region`, and
  // the `I::Ty` inside `I<'a, I::Ty>` is dropped, not lifted. Arguments of other paths are kept
  // and searched, as in `Foo<I>`. A raw `r#I` counts as `I`, and a leading `::` does not shield
  // it. In `[I; I::N]` the element type changes while the length, an expression, keeps its `I`.
  const Case cases[] = {
      {"I", "J"},
      {"I::Region", "J::Region"},
      {"r#I::Region", "J::Region"},
      {"Vec<I::Region>", "Vec<J::Region>"},
      {"Foo<I>", "Foo<J>"},
      {"<I as Interner>::Region", "<J as Interner>::Region"},
      {"&'a [I::Region]", "&'a [J::Region]"},
      {"I<Value>::Region", "J::Region"},
      {"I<'a, I::Ty>", "J"},
      {"T", "T"},
      {"Foo<T>", "Foo<T>"},
      {"::I::Region", "::J::Region"},
      // `I` later in a path, or as a trait, is not the start of a type path.
      {"T::I", "T::I"},
      {"Self::I", "Self::I"},
      {"<I as I>::X", "<J as I>::X"},
      {"<T as Lift<I>>::Lifted", "<T as Lift<J>>::Lifted"},
      // Nested types of every form; lifetimes and expressions stay.
      {"(I, *const I, &'I mut [I; I::N])", "(J, *const J, &'I mut [J; I::N])"},
      {"fn(I::Ty) -> Option<I>", "fn(J::Ty) -> Option<J>"},
      {"Box<dyn Fn(I::Ty) -> I::Region + Send + 'I>", "Box<dyn Fn(J::Ty) -> J::Region + Send + 'I>"},
      {"Box<dyn Iterator<Item = I::Ty>>", "Box<dyn Iterator<Item = J::Ty>>"},
      {"Foo<{ I::N }, I>", "Foo<{ I::N }, J>"},
  };
  for (const Case& c : cases) {
    // The type is not const because the next line moves it into `lift`; each row parses a fresh
    // one.
    syntax::Type ty = syntax::parse_whole<syntax::Type>(testing::lex_ok(c.type));
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the streamed
    // source type tells which row failed.
    EXPECT_TRUE(tokens_are(syntax::to_token_stream(lift(std::move(ty))), c.lifted)) << c.type;
  }
}

// The where clause: the interner predicates, then one predicate per field in
// the order met, across variants, duplicates kept.
TEST(LiftGeneric, OnePredicatePerFieldInOrder) {
  // `u32` does not mention `I` and still gets a predicate, with `Lifted = u32`, because the body
  // calls `lift_to_interner` on that field too. The `?` after each call makes the whole method
  // return `None` as soon as one field cannot be lifted.
  EXPECT_TRUE(tokens_are(run(&lift_derive, "struct Foo<I> { a: I::Region, b: u32 }"), R"(
      const _: () = {
          impl<I, J> ::tessoc_type_ir::lift::Lift<J> for Foo<I>
          where I: Interner, J: Interner,
              I::Region: ::tessoc_type_ir::lift::Lift<J, Lifted = J::Region>,
              u32: ::tessoc_type_ir::lift::Lift<J, Lifted = u32>
          {
              type Lifted = Foo<J>;
              fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> {
                  Some(match self {
                      Foo { a: __binding_0, b: __binding_1, } => {
                          Foo {
                              a: __binding_0.lift_to_interner(interner)?,
                              b: __binding_1.lift_to_interner(interner)?,
                          }
                      }
                  })
              }
          }
      };)"));

  // The enum's own `I: Copy` stays in the impl generics and its `I: Clone` stays first in the
  // where clause, ahead of the added interner predicates. `J` goes after the last parameter. Left
  // of each colon the field type keeps its source form, so `I<Value>::Region` is bounded as
  // written while its `Lifted` is `J::Region`. Binding numbers restart at 0 in each variant, since
  // every match arm has its own scope.
  EXPECT_TRUE(tokens_are(run(&lift_derive, R"(
      enum K<'a, I: Copy> where I: Clone {
          A(I::Ty, I::Ty),
          B { r: <I as Interner>::Region, v: I<Value>::Region, s: &'a [I::Region] },
      })"),
                         R"(
      const _: () = {
          impl<'a, I: Copy, J> ::tessoc_type_ir::lift::Lift<J> for K<'a, I>
          where I: Clone, I: Interner, J: Interner,
              I::Ty: ::tessoc_type_ir::lift::Lift<J, Lifted = J::Ty>,
              I::Ty: ::tessoc_type_ir::lift::Lift<J, Lifted = J::Ty>,
              <I as Interner>::Region: ::tessoc_type_ir::lift::Lift<J, Lifted = <J as Interner>::Region>,
              I<Value>::Region: ::tessoc_type_ir::lift::Lift<J, Lifted = J::Region>,
              &'a [I::Region]: ::tessoc_type_ir::lift::Lift<J, Lifted = &'a [J::Region]>
          {
              type Lifted = K<'a, J>;
              fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> {
                  Some(match self {
                      K::A(__binding_0, __binding_1,) => {
                          K::A(__binding_0.lift_to_interner(interner)?, __binding_1.lift_to_interner(interner)?,)
                      }
                      K::B { r: __binding_0, v: __binding_1, s: __binding_2, } => {
                          K::B {
                              r: __binding_0.lift_to_interner(interner)?,
                              v: __binding_1.lift_to_interner(interner)?,
                              s: __binding_2.lift_to_interner(interner)?,
                          }
                      }
                  })
              }
          }
      };)"));
}

// Field types of every ending, in the predicates as one would write them.
TEST(LiftGeneric, PredicatesReadAsWritten) {
  // Here `I` sits inside a generic argument, behind a reference and in a function pointer's return
  // type. All three fields end in `>`, so the predicate's colon follows a closing angle bracket on
  // the left, and on the right the field's `>` is followed by the one that closes `Lift<...>`.
  EXPECT_TRUE(tokens_are(run(&lift_derive, "struct G<'a, I> { v: Vec<I::Region>, r: &'a Option<I>, f: fn(u8) -> Box<I> }"),
                         R"(
      const _: () = {
          impl<'a, I, J> ::tessoc_type_ir::lift::Lift<J> for G<'a, I>
          where I: Interner, J: Interner,
              Vec<I::Region>: ::tessoc_type_ir::lift::Lift<J, Lifted = Vec<J::Region>>,
              &'a Option<I>: ::tessoc_type_ir::lift::Lift<J, Lifted = &'a Option<J>>,
              fn(u8) -> Box<I>: ::tessoc_type_ir::lift::Lift<J, Lifted = fn(u8) -> Box<J>>
          {
              type Lifted = G<'a, J>;
              fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> {
                  Some(match self {
                      G { v: __binding_0, r: __binding_1, f: __binding_2, } => {
                          G {
                              v: __binding_0.lift_to_interner(interner)?,
                              r: __binding_1.lift_to_interner(interner)?,
                              f: __binding_2.lift_to_interner(interner)?,
                          }
                      }
                  })
              }
          }
      };)"));
}

// The four items differ in which names are taken. In the last, `J` and `J1` are parameters and
// `J2` is a field type, so the target becomes `J3`. Only `I` is replaced in `HasJ<J3, J, J1>`, and
// `J1` gets no predicate because no field has that type.
TEST(LiftGeneric, ItemParametersAndTheLiftedType) {
  // A parameter other than `I` lifts to itself.
  EXPECT_TRUE(tokens_are(run(&lift_derive, "struct Bar<I, T>(T);"), R"(
      const _: () = {
          impl<I, T, J> ::tessoc_type_ir::lift::Lift<J> for Bar<I, T>
          where I: Interner, J: Interner, T: ::tessoc_type_ir::lift::Lift<J, Lifted = T>
          {
              type Lifted = Bar<J, T>;
              fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> {
                  Some(match self { Bar(__binding_0,) => { Bar(__binding_0.lift_to_interner(interner)?,) } })
              }
          }
      };)"));
  // Without `I` (an unconstrained `I` would be refused) the impl is over `J`
  // alone, and the type is the name.
  EXPECT_TRUE(tokens_are(run(&lift_derive, "struct Plain;"), R"(
      const _: () = {
          impl<J> ::tessoc_type_ir::lift::Lift<J> for Plain where J: Interner {
              type Lifted = Plain;
              fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> {
                  Some(match self { Plain => { Plain } })
              }
          }
      };)"));
  // ... and nothing is rewritten: a const `I`, or a type `I` of the crate,
  // is no interner.
  EXPECT_TRUE(tokens_are(run(&lift_derive, "struct OnlyT<T, const I: usize>(T, I, Fixed<I>);"), R"(
      const _: () = {
          impl<T, const I: usize, J> ::tessoc_type_ir::lift::Lift<J> for OnlyT<T, I>
          where J: Interner,
              T: ::tessoc_type_ir::lift::Lift<J, Lifted = T>,
              I: ::tessoc_type_ir::lift::Lift<J, Lifted = I>,
              Fixed<I>: ::tessoc_type_ir::lift::Lift<J, Lifted = Fixed<I>>
          {
              type Lifted = OnlyT<T, I>;
              fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> {
                  Some(match self {
                      OnlyT(__binding_0, __binding_1, __binding_2,) => {
                          OnlyT(
                              __binding_0.lift_to_interner(interner)?,
                              __binding_1.lift_to_interner(interner)?,
                              __binding_2.lift_to_interner(interner)?,
                          )
                      }
                  })
              }
          }
      };)"));
  // Beside an item's own `J`, or a type `J` its fields name, the target
  // takes the first free name.
  EXPECT_TRUE(tokens_are(run(&lift_derive, "struct HasJ<I, J, J1>(I::Ty, J, J2);"), R"(
      const _: () = {
          impl<I, J, J1, J3> ::tessoc_type_ir::lift::Lift<J3> for HasJ<I, J, J1>
          where I: Interner, J3: Interner,
              I::Ty: ::tessoc_type_ir::lift::Lift<J3, Lifted = J3::Ty>,
              J: ::tessoc_type_ir::lift::Lift<J3, Lifted = J>,
              J2: ::tessoc_type_ir::lift::Lift<J3, Lifted = J2>
          {
              type Lifted = HasJ<J3, J, J1>;
              fn lift_to_interner(self, interner: J3,) -> Option<Self::Lifted> {
                  Some(match self {
                      HasJ(__binding_0, __binding_1, __binding_2,) => {
                          HasJ(
                              __binding_0.lift_to_interner(interner)?,
                              __binding_1.lift_to_interner(interner)?,
                              __binding_2.lift_to_interner(interner)?,
                          )
                      }
                  })
              }
          }
      };)"));
  // With no variants there are no field predicates and the match has no arms, which Rust accepts
  // for an empty enum taken by value.
  EXPECT_TRUE(tokens_are(run(&lift_derive, "enum Never<I> where I: Copy {}"), R"(
      const _: () = {
          impl<I, J> ::tessoc_type_ir::lift::Lift<J> for Never<I> where I: Copy, I: Interner, J: Interner {
              type Lifted = Never<J>;
              fn lift_to_interner(self, interner: J,) -> Option<Self::Lifted> { Some(match self {}) }
          }
      };)"));
}

// Field types that the parser accepted are never parsed again: a trait
// object with `+` is no bounded type on its own, and a type nested as deep
// as the parser allows must not go past its limit inside the predicate.
TEST(LiftGeneric, FieldTypesAreNotReparsed) {
  // The `+ Send` must survive on both sides of the predicate, with `I` changed to `J` only in the
  // `Lifted` type.
  TokenStream out = run(&lift_derive, "struct D<I> { x: u8, d: dyn Tr<I> + Send }");
  EXPECT_NE(print_tokens(out).find(
                "dyn Tr < I > + Send : :: tessoc_type_ir :: lift :: Lift < J , Lifted = dyn Tr < J > + Send >"),
            std::string::npos)
      << print_tokens(out);

  // Builds one-element tuples around `I::Ty`: depth 2 gives `struct Deep<I> { f: ((I::Ty,),) }`.
  // The comma matters, as parentheses without it would only group the type.
  auto nested = [](int depth) {
    std::string ty = "I::Ty";
    for (int i = 0; i < depth; ++i) ty = "(" + ty + ",)";
    return "struct Deep<I> { f: " + ty + " }";
  };
  int depth = 1;
  // Finds the parser's limit by trial, so the test holds no copy of that number. A `SpannedError`
  // counts as too deep; any other exception ends the test.
  auto parses = [&](int d) {
    try {
      // The whole item is parsed, not just the type, so nesting that the struct and its field use
      // up counts towards the limit as well.
      syntax::parse_whole<syntax::DeriveItem>(testing::lex_ok(nested(d)));
      return true;
    } catch (const SpannedError&) {
      return false;
    }
  };
  while (parses(depth + 1)) ++depth;
  // The search tries `depth + 1` and never depth 1 itself, so if even shallow items failed to
  // parse, `depth` would stay at 1. This stops the test there, before the derive runs on an input
  // that proves nothing.
  ASSERT_GT(depth, 10);
  TokenStream deep = run(&lift_derive, nested(depth));
  // For depth 2 the text sought is `Lifted = ((J :: Ty ,)`. Starting at `Lifted = ` pins the exact
  // number of opening parentheses, so a lost or added level fails.
  EXPECT_NE(print_tokens(deep).find("Lifted = " + std::string(depth, '(') + "J :: Ty ,)"), std::string::npos);
}

}  // namespace
}  // namespace tessoc::type_ir_macros

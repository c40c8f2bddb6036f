// Expansions of TypeFoldable_Generic and TypeVisitable_Generic, and the
// reading of their helper attributes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support.h"
#include "type_ir.h"

namespace tessoc::type_ir_macros {
namespace {

using testing::run;
using testing::tokens_are;

// The visit of a unit structure `S` over the interner `i`.
std::string visit_unit_items(std::string_view i) {
  return "fn visit_with<__V: ::tessoc_type_ir::TypeVisitor<" + std::string(i) +
         ">>(&self, __visitor: &mut __V) -> __V::Result { match *self { S => {} } "
         "<__V::Result as ::tessoc_type_ir::VisitorResult>::output() }";
}

// The interner rule, seen on a unit structure: which `I` the impl has and
// that `I: Interner` follows the item's own predicates every time.
TEST(InternerRule, ParameterAddedUnlessTheItemHasTypeParameterI) {
  struct Case {
    std::string_view item;
    std::string_view impl_params;
    std::string_view type_args;
    std::string_view where_clause;
    std::string_view interner = "I";
  };
  const Case cases[] = {
      {"struct S;", "<I>", "", "where I: Interner"},
      {"struct S<I>;", "<I>", "<I>", "where I: Interner"},
      {"struct S<T>;", "<T, I>", "<T>", "where I: Interner"},
      {"struct S<I: Interner>;", "<I: Interner>", "<I>", "where I: Interner"},
      {"struct S<r#I>;", "<r#I>", "<r#I>", "where I: Interner"},
      {"struct S<'a, I> where I: Copy;", "<'a, I>", "<'a, I>", "where I: Copy, I: Interner"},
      // Only a type parameter named `I` counts.
      {"struct S<'I>;", "<'I, I>", "<'I>", "where I: Interner"},
      {"struct S<II, T = I>;", "<II, T, I>", "<II, T>", "where I: Interner"},
      // A name the item uses is not taken: a second `I` would clash with the
      // const one, or shadow a type of that name in the fields or bounds.
      {"struct S<const I: usize>;", "<const I: usize, I1>", "<I>", "where I1: Interner", "I1"},
      {"struct S<const I: usize, I1>;", "<const I: usize, I1, I2>", "<I, I1>", "where I2: Interner", "I2"},
      {"struct S<T> where T: Into<I>;", "<T, I1>", "<T>", "where T: Into<I>, I1: Interner", "I1"},
      // A path's later segment and a lifetime are no uses.
      {"struct S<'a, T: Tr<'I, Out = <T as Tr<'a>>::I>>;", "<'a, T: Tr<'I, Out = <T as Tr<'a>>::I>, I>", "<'a, T>",
       "where I: Interner"},
  };
  for (const Case& c : cases) {
    const std::string i(c.interner);
    std::string expected = "const _: () = { impl" + std::string(c.impl_params) + " ::tessoc_type_ir::TypeVisitable<" +
                           i + "> for S" + std::string(c.type_args) + " " + std::string(c.where_clause) + " { " +
                           visit_unit_items(i) + " } };";
    EXPECT_TRUE(tokens_are(run(&type_visitable_derive, c.item), expected)) << c.item;
  }
}

// The three fields cover three outcomes. `a` is folded and bounded by its whole type `Vec<T>`. `b`
// is moved, so no bound on `T` alone appears. `c` is folded too, but `u32` mentions no type
// parameter and therefore adds no predicate.
TEST(TypeFoldable, IdentityFieldIsMovedUnchangedAndUnbounded) {
  // The marked field keeps `__binding_1` in the pattern and is passed on as it is in both methods.
  // If its binding were dropped, the structure could not be rebuilt.
  EXPECT_TRUE(tokens_are(run(&type_foldable_derive, R"(
      pub struct Foo<T> {
          a: Vec<T>,
          #[type_foldable(identity)]
          b: T,
          c: u32,
      })"),
                         R"(
      const _: () = {
          impl<T, I> ::tessoc_type_ir::TypeFoldable<I> for Foo<T>
          where I: Interner, Vec<T>: ::tessoc_type_ir::TypeFoldable<I>
          {
              fn try_fold_with<__F: ::tessoc_type_ir::FallibleTypeFolder<I>>(self, __folder: &mut __F)
                  -> Result<Self, __F::Error> {
                  Ok(match self {
                      Foo { a: __binding_0, b: __binding_1, c: __binding_2, } => {
                          Foo {
                              a: ::tessoc_type_ir::TypeFoldable::try_fold_with(__binding_0, __folder)?,
                              b: __binding_1,
                              c: ::tessoc_type_ir::TypeFoldable::try_fold_with(__binding_2, __folder)?,
                          }
                      }
                  })
              }
              fn fold_with<__F: ::tessoc_type_ir::TypeFolder<I>>(self, __folder: &mut __F) -> Self {
                  match self {
                      Foo { a: __binding_0, b: __binding_1, c: __binding_2, } => {
                          Foo {
                              a: ::tessoc_type_ir::TypeFoldable::fold_with(__binding_0, __folder),
                              b: __binding_1,
                              c: ::tessoc_type_ir::TypeFoldable::fold_with(__binding_2, __folder),
                          }
                      }
                  }
              }
          }
      };)"));
}

// Variants in order, each rebuilt in its own form; the mark on a variant is
// not read, and a bound appears once however many fields share its type.
TEST(TypeFoldable, EnumerationVariantsAndFieldBounds) {
  // The two `I::Ty` fields of `A` give a single predicate. In `B` only `n` carries the field mark,
  // so `r` is still folded and still bounded although the variant is marked as well. `I: Interner`
  // shows up twice, once from the item's parameter list and once from the added predicate.
  EXPECT_TRUE(tokens_are(run(&type_foldable_derive, R"(
      enum Kind<I: Interner> {
          A(I::Ty, I::Ty),
          #[type_foldable(identity)]
          B { #[type_foldable(identity)] n: usize, r: I::Region },
          C,
      })"),
                         R"(
      const _: () = {
          impl<I: Interner> ::tessoc_type_ir::TypeFoldable<I> for Kind<I>
          where I: Interner, I::Ty: ::tessoc_type_ir::TypeFoldable<I>, I::Region: ::tessoc_type_ir::TypeFoldable<I>
          {
              fn try_fold_with<__F: ::tessoc_type_ir::FallibleTypeFolder<I>>(self, __folder: &mut __F)
                  -> Result<Self, __F::Error> {
                  Ok(match self {
                      Kind::A(__binding_0, __binding_1,) => {
                          Kind::A(
                              ::tessoc_type_ir::TypeFoldable::try_fold_with(__binding_0, __folder)?,
                              ::tessoc_type_ir::TypeFoldable::try_fold_with(__binding_1, __folder)?,
                          )
                      }
                      Kind::B { n: __binding_0, r: __binding_1, } => {
                          Kind::B { n: __binding_0, r: ::tessoc_type_ir::TypeFoldable::try_fold_with(__binding_1, __folder)?, }
                      }
                      Kind::C => { Kind::C }
                  })
              }
              fn fold_with<__F: ::tessoc_type_ir::TypeFolder<I>>(self, __folder: &mut __F) -> Self {
                  match self {
                      Kind::A(__binding_0, __binding_1,) => {
                          Kind::A(
                              ::tessoc_type_ir::TypeFoldable::fold_with(__binding_0, __folder),
                              ::tessoc_type_ir::TypeFoldable::fold_with(__binding_1, __folder),
                          )
                      }
                      Kind::B { n: __binding_0, r: __binding_1, } => {
                          Kind::B { n: __binding_0, r: ::tessoc_type_ir::TypeFoldable::fold_with(__binding_1, __folder), }
                      }
                      Kind::C => { Kind::C }
                  }
              }
          }
      };)"));
}

TEST(TypeFoldable, EnumerationWithoutVariants) {
  // A match without arms is valid Rust here because `Never` has no values. `I` is still added,
  // since the implemented trait takes it as its argument.
  EXPECT_TRUE(tokens_are(run(&type_foldable_derive, "enum Never {}"), R"(
      const _: () = {
          impl<I> ::tessoc_type_ir::TypeFoldable<I> for Never where I: Interner {
              fn try_fold_with<__F: ::tessoc_type_ir::FallibleTypeFolder<I>>(self, __folder: &mut __F)
                  -> Result<Self, __F::Error> { Ok(match self {}) }
              fn fold_with<__F: ::tessoc_type_ir::TypeFolder<I>>(self, __folder: &mut __F) -> Self { match self {} }
          }
      };)"));
}

// The binding number follows the field's position and not the count of kept fields: with `b` left
// out, `c` is still `__binding_2`. The pattern closes with `..` to cover the missing field, and
// the where clause has no predicate for `T` itself.
TEST(TypeVisitable, IgnoredFieldIsNeitherBoundNorVisited) {
  // Each kept field has its own block with its own match, so a `Break` from `a` returns before `c`
  // is visited.
  EXPECT_TRUE(tokens_are(run(&type_visitable_derive, R"(
      struct Foo<I: Interner, T> {
          a: I::Ty,
          #[type_visitable(ignore)]
          b: T,
          c: Vec<T>,
      })"),
                         R"(
      const _: () = {
          impl<I: Interner, T> ::tessoc_type_ir::TypeVisitable<I> for Foo<I, T>
          where I: Interner, I::Ty: ::tessoc_type_ir::TypeVisitable<I>, Vec<T>: ::tessoc_type_ir::TypeVisitable<I>
          {
              fn visit_with<__V: ::tessoc_type_ir::TypeVisitor<I>>(&self, __visitor: &mut __V) -> __V::Result {
                  match *self {
                      Foo { a: ref __binding_0, c: ref __binding_2, .. } => {
                          {
                              match ::tessoc_type_ir::VisitorResult::branch(
                                  ::tessoc_type_ir::TypeVisitable::visit_with(__binding_0, __visitor)) {
                                  ::core::ops::ControlFlow::Continue(()) => {},
                                  ::core::ops::ControlFlow::Break(r) => {
                                      return ::tessoc_type_ir::VisitorResult::from_residual(r);
                                  },
                              }
                          }
                          {
                              match ::tessoc_type_ir::VisitorResult::branch(
                                  ::tessoc_type_ir::TypeVisitable::visit_with(__binding_2, __visitor)) {
                                  ::core::ops::ControlFlow::Continue(()) => {},
                                  ::core::ops::ControlFlow::Break(r) => {
                                      return ::tessoc_type_ir::VisitorResult::from_residual(r);
                                  },
                              }
                          }
                      }
                  }
                  <__V::Result as ::tessoc_type_ir::VisitorResult>::output()
              }
          }
      };)"));
}

TEST(TypeVisitable, EnumerationWithIgnoredTupleFieldAndNoVariants) {
  // In a tuple variant the ignored field leaves `_` in its place, because the position decides
  // which value the next binding gets; `u8` stays `__binding_1`. No field predicate remains:
  // `I::Ty` is ignored, and `u8` mentions no parameter.
  EXPECT_TRUE(tokens_are(run(&type_visitable_derive, R"(
      enum E<I> { A(#[type_visitable(ignore)] I::Ty, u8), B })"),
                         R"(
      const _: () = {
          impl<I> ::tessoc_type_ir::TypeVisitable<I> for E<I> where I: Interner {
              fn visit_with<__V: ::tessoc_type_ir::TypeVisitor<I>>(&self, __visitor: &mut __V) -> __V::Result {
                  match *self {
                      E::A(_, ref __binding_1,) => {
                          {
                              match ::tessoc_type_ir::VisitorResult::branch(
                                  ::tessoc_type_ir::TypeVisitable::visit_with(__binding_1, __visitor)) {
                                  ::core::ops::ControlFlow::Continue(()) => {},
                                  ::core::ops::ControlFlow::Break(r) => {
                                      return ::tessoc_type_ir::VisitorResult::from_residual(r);
                                  },
                              }
                          }
                      }
                      E::B => {}
                  }
                  <__V::Result as ::tessoc_type_ir::VisitorResult>::output()
              }
          }
      };)"));
  // The match takes `*self` and has no arms, yet the `output()` line still follows it, as the
  // method's frame does not depend on the variants.
  EXPECT_TRUE(tokens_are(run(&type_visitable_derive, "enum Never {}"), R"(
      const _: () = {
          impl<I> ::tessoc_type_ir::TypeVisitable<I> for Never where I: Interner {
              fn visit_with<__V: ::tessoc_type_ir::TypeVisitor<I>>(&self, __visitor: &mut __V) -> __V::Result {
                  match *self {}
                  <__V::Result as ::tessoc_type_ir::VisitorResult>::output()
              }
          }
      };)"));
}

// The attributes of the first field of a one-field structure.
std::vector<syntax::Attribute> field_attrs(std::string_view attrs) {
  // The attributes go in front of the single named field `f`, so an empty string would give a
  // field without any.
  std::string item = "struct S { " + std::string(attrs) + " f: u8 }";
  // The item is lexed and parsed directly, without running a derive, so the table below tests the
  // attribute reading on its own.
  syntax::DeriveItem parsed = syntax::parse_whole<syntax::DeriveItem>(testing::lex_ok(item));
  // Returned by value, because `parsed` ends with this function.
  return parsed.fields.fields[0].attrs;
}

// The list is read item by item. Finding `ignore` sets the mark, and nothing that follows takes it
// back; an item the walk cannot pass ends it with whatever was found so far. So `ignore = true`
// marks the field, while `skip = 1, ignore` does not, since the walk ends at the `=` after `skip`.
TEST(HelperAttribute, ListIsReadUpToItsFirstFault) {
  struct Case {
    std::string_view attrs;
    bool marked;
  };
  // All three kinds of brackets are accepted, unknown plain names such as `skip` are passed over,
  // and a trailing comma does no harm. The key has to match exactly as one identifier, which rules
  // out both `Ignore` and `a::ignore`.
  const Case cases[] = {
      {"#[type_visitable(ignore)]", true},
      {"#[type_visitable(skip, ignore,)]", true},
      {"#[type_visitable[ignore]]", true},
      {"#[type_visitable{ignore}]", true},
      // The item is seen before the walk stops at what follows it.
      {"#[type_visitable(ignore = true)]", true},
      {"#[type_visitable(ignore, foo(x))]", true},
      // The walk stops before reaching `ignore`.
      {"#[type_visitable(skip = 1, ignore)]", false},
      {"#[type_visitable(foo(x), ignore)]", false},
      {"#[type_visitable(\"x\", ignore)]", false},
      // No list, or no such item.
      {"#[type_visitable]", false},
      {"#[type_visitable = x]", false},
      {"#[type_visitable()]", false},
      {"#[type_visitable(skip)]", false},
      {"#[type_visitable(a::ignore)]", false},
      {"#[type_visitable(Ignore)]", false},
      // Only the attribute with exactly this single-identifier path.
      {"#[type_foldable(ignore)]", false},
      {"#[x::type_visitable(ignore)]", false},
      {"#[doc = \"ignore\"]", false},
      // Several attributes accumulate.
      {"#[type_visitable(skip)] #[type_visitable(ignore)]", true},
      {"#[type_visitable] #[type_visitable(ignore)]", true},
  };
  for (const Case& c : cases) {
    // Attribute name and key stay the same for every case, so the rows with another attribute path
    // show that its list is not read at all.
    EXPECT_EQ(has_ignore_attr(field_attrs(c.attrs), "type_visitable", "ignore"), c.marked) << c.attrs;
  }
}

// A malformed attribute reports nothing; the field is visited as usual.
TEST(HelperAttribute, MalformedAttributeLeavesTheFieldUnmarked) {
  // The expansion of the same structure without any attribute is the yardstick for the loop below.
  TokenStream plain = run(&type_visitable_derive, "struct S<I> { f: I::Ty }");
  // One attribute without a list, one whose walk ends before `ignore`, and one with only an
  // unknown item.
  for (std::string_view attr : {"#[type_visitable]", "#[type_visitable(skip = 1, ignore)]", "#[type_visitable(skip)]"}) {
    std::string item = "struct S<I> { " + std::string(attr) + " f: I::Ty }";
    // Comparing whole expansions shows more than the missing mark: the visit call and the bound on
    // `I::Ty` are both still there, and no error tokens have been added to the output.
    EXPECT_TRUE(same_tokens(run(&type_visitable_derive, item), plain)) << attr;
  }
}

}  // namespace
}  // namespace tessoc::type_ir_macros

// Walkable: both walks in one anonymous constant, the `visitable` field
// attribute with its lenient reading, and the bounds of each walk.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_util.h"
#include "visitable.h"

namespace tessoc::macros {
namespace {

using testing::same_as;

// Feeds the item's source text through visitable_derive and returns the generated tokens. The
// tests hand those to same_as together with expected source text, which is either written out in
// full or put together by walk_impls, ref_visit and mut_visit.
TokenStream walkable(std::string_view item) { return testing::derive(&visitable_derive, item); }

// Both implementations for a type without generics, from their arms.
std::string walk_impls(const std::string& self_ty, const std::string& ref_arms, const std::string& mut_arms) {
  // The arms are pasted unchanged between the braces of each `match *self`, so an empty string
  // stands for a match without arms. The where clauses name only `__V`; an item with type
  // parameters of its own needs its expectation written out, as in the first test. Only walk_ref
  // ends in an `output()` value, because walk_mut returns nothing.
  return "const _: () = { impl<'__ast, __V> crate::visit::Walkable<'__ast, __V> for " + self_ty +
         " where __V: crate::visit::Visitor<'__ast> { fn walk_ref(&'__ast self, __visitor: &mut __V) -> __V::Result "
         "{ match *self { " +
         ref_arms +
         " } <__V::Result as tessoc_ast_ir::visit::VisitorResult>::output() } } "
         "impl<__V> crate::mut_visit::MutWalkable<__V> for " +
         self_ty +
         " where __V: crate::mut_visit::MutVisitor { fn walk_mut(&mut self, __visitor: &mut __V) { match *self { " +
         mut_arms + " } } } };";
}

// The parentheses belong to the helper, so an empty `extra` gives the unit argument `()`, while
// `tokens` gives `(tokens)` and `a, b,` gives `(a, b,)`.
std::string ref_visit(const std::string& b, const std::string& extra) {
  return "{ tessoc_ast_ir::try_visit!(crate::visit::Visitable::visit(" + b + ", __visitor, (" + extra + "))) }";
}
// Takes the same `extra` as ref_visit, but the call stands without try_visit!, since the mutable
// walk has no result that could end it early.
std::string mut_visit(const std::string& b, const std::string& extra) {
  return "{ crate::mut_visit::MutVisitable::visit_mut(" + b + ", __visitor, (" + extra + ")) }";
}

// Generated and own parameters are interleaved: `'__ast` and `'a` come first and `__V` follows,
// because Rust wants lifetimes ahead of type parameters. In the where clause the visitor predicate
// leads, then the item's `T: Clone`, then the added bound. That bound is on the parameter `T`, not
// on the field type `&'a T`, and names the trait of the walk it belongs to.
TEST(Walkable, FullOutputWithBoundsAndTheItemsOwnGenerics) {
  EXPECT_TRUE(same_as(walkable("struct W<'a, T: Copy> where T: Clone { a: &'a T, #[visitable(ignore)] b: Vec<T> }"),
                      R"(const _: () = {
    impl<'__ast, 'a, __V, T: Copy> crate::visit::Walkable<'__ast, __V> for W<'a, T>
    where __V: crate::visit::Visitor<'__ast>, T: Clone, T: crate::visit::Walkable<'__ast, __V>
    {
        fn walk_ref(&'__ast self, __visitor: &mut __V) -> __V::Result {
            match *self {
                W { a: ref __binding_0, b: ref __binding_1, } => {
                    { tessoc_ast_ir::try_visit!(crate::visit::Visitable::visit(__binding_0, __visitor, ())) }
                    {}
                }
            }
            <__V::Result as tessoc_ast_ir::visit::VisitorResult>::output()
        }
    }
    impl<'a, __V, T: Copy> crate::mut_visit::MutWalkable<__V> for W<'a, T>
    where __V: crate::mut_visit::MutVisitor, T: Clone, T: crate::mut_visit::MutWalkable<__V>
    {
        fn walk_mut(&mut self, __visitor: &mut __V) {
            match *self {
                W { a: ref mut __binding_0, b: ref mut __binding_1, } => {
                    { crate::mut_visit::MutVisitable::visit_mut(__binding_0, __visitor, ()) }
                    {}
                }
            }
        }
    }
};)"));
}

TEST(Walkable, FieldAttributes) {
  struct Case {
    // Placed directly before the only field of a tuple structure; empty for a field without
    // attributes.
    const char* attrs;
    // When set, both walks must show an empty block for the field, and `extra` is not looked at.
    bool ignored;
    // The tokens expected between the parentheses of the visit argument, exactly as they stand in
    // the attribute.
    const char* extra;
  };
  // Later attributes add to earlier ones: a second `extra = b` replaces `a`, while a bare `extra`
  // carries no value and leaves `a` in place.
  std::vector<Case> cases = {
      {"", false, ""},
      {"#[visitable(ignore)]", true, ""},
      {"#[visitable(extra = tokens)]", false, "tokens"},
      {"#[visitable(extra = Some(x) + 1)]", false, "Some(x) + 1"},
      // The flag is read before the value item ends that walk.
      {"#[visitable(ignore, extra = tokens)]", true, ""},
      // The value runs to the end of the list, later items included.
      {"#[visitable(extra = a, ignore)]", false, "a, ignore"},
      {"#[visitable(other, extra = a, b,)]", false, "a, b,"},
      {"#[visitable(extra = a)] #[visitable(extra = b)]", false, "b"},
      {"#[visitable(extra = a)] #[visitable(extra)]", false, "a"},
      {"#[visitable(extra = a)] #[visitable(ignore)]", true, ""},
      // Read as far as they go, silently.
      {"#[visitable]", false, ""},
      {"#[visitable = 1]", false, ""},
      {"#[visitable(other = 1, ignore)]", false, ""},
      {"#[visitable(other = 1, extra = a)]", false, ""},
      {"#[visitable(extra)]", false, ""},
      {"#[visitable(extra == a)]", false, ""},
      {"#[visitable(extra = )]", false, ""},
      {"#[visitable(extra::x = a, ignore::x)]", false, ""},
      {"#[visit(ignore)] #[visitable::x(ignore)]", false, ""},
  };
  for (const auto& c : cases) {
    std::string item = std::string("struct S(") + c.attrs + " u8);";
    // One reading of the attribute has to show in both walks, so the two expectations come from
    // the same case. An ignored field keeps its binding in the pattern below and only loses its
    // call.
    std::string ref = c.ignored ? "{}" : ref_visit("__binding_0", c.extra);
    std::string mut = c.ignored ? "{}" : mut_visit("__binding_0", c.extra);
    EXPECT_TRUE(same_as(walkable(item), walk_impls("S", "S(ref __binding_0,) => { " + ref + " }",
                                                   "S(ref mut __binding_0,) => { " + mut + " }")))
        << c.attrs;
  }
}

TEST(Walkable, EnumerationsInFieldOrder) {
  // Binding numbers restart in each variant, so `x` of `B` is `__binding_0` again. The extra
  // argument `1` reaches only the second field of `A`, and a variant without fields gets an empty
  // arm.
  EXPECT_TRUE(same_as(walkable("enum E { A(u8, #[visitable(extra = 1)] u8), B { x: u8 }, C }"),
                      walk_impls("E",
                                 "E::A(ref __binding_0, ref __binding_1,) => { " + ref_visit("__binding_0", "") +
                                     ref_visit("__binding_1", "1") + " } E::B { x: ref __binding_0, } => { " +
                                     ref_visit("__binding_0", "") + " } E::C => {}",
                                 "E::A(ref mut __binding_0, ref mut __binding_1,) => { " +
                                     mut_visit("__binding_0", "") + mut_visit("__binding_1", "1") +
                                     " } E::B { x: ref mut __binding_0, } => { " + mut_visit("__binding_0", "") +
                                     " } E::C => {}")));
  // Without variants both implementations are still produced, each with an empty match.
  EXPECT_TRUE(same_as(walkable("enum E {}"), walk_impls("E", "", "")));
}

}  // namespace
}  // namespace tessoc::macros

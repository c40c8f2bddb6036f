// The stable-hash derives: exact output per mode, and the `stable_hasher`
// attribute grammar with its fatal forms.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hash_stable.h"
#include "test_util.h"

namespace tessoc::macros {
namespace {

using testing::derive;
using testing::DeriveCase;
using testing::DeriveFn;
using testing::same_as;

// These are macros and not constants because the compiler joins adjacent string literals, which
// lets the table below hold plain `const char*` texts. Keep a space between a closing quote and a
// macro name, or the name is read as a literal suffix.
#define HS "::tessoc_data_structures::stable_hasher::HashStable"
// The last parameter of `hash_stable`, with its type, the same in the three modes.
#define HASHER "__hasher: &mut ::tessoc_data_structures::stable_hasher::StableHasher"
// The concrete context of the query mode. It names `'__ctx`, so an impl that uses it also has to
// declare that lifetime.
#define QCX "::tessoc_query_system::ich::StableHashingContext<'__ctx>"

// The modes differ in context and bounds. The query mode fixes the context and bounds the
// parameter: `a: Vec<T>` gives `T`. The no-context mode bounds the field types that mention a
// parameter, so it gives `Vec<T>` and `Option<T>`, while `u8` gets nothing. An ignored field is
// still bound and leaves an empty block, which keeps the binding numbers in step with the fields.
// Enumerations hash their discriminant first, so that variants without fields still differ;
// structures do not.
const DeriveCase kCases[] = {
    {"query_context_struct", &hash_stable_derive,
     "struct S<T> { a: Vec<T>, #[stable_hasher(ignore)] b: u8, #[stable_hasher(project(name))] c: Id }",
     "const _: () = {"
     "  impl<'__ctx, T> " HS "<" QCX "> for S<T> where T: " HS "<" QCX "> {"
     "    #[inline] fn hash_stable(&self, __hcx: &mut " QCX ", " HASHER ") {"
     "      match *self {"
     "        S { a: ref __binding_0, b: ref __binding_1, c: ref __binding_2, } => {"
     "          { __binding_0.hash_stable(__hcx, __hasher); }"
     "          { }"
     "          { (&__binding_2.name).hash_stable(__hcx, __hasher); }"
     "        }"
     "      }"
     "    }"
     "  }"
     "};"},
    // The crate's context predicate comes before the bounds, also with no generics.
    {"generic_context_enum", &hash_stable_generic_derive, "enum E<'a, T> { A(&'a T), B }",
     "const _: () = {"
     "  impl<'a, T, __CTX> " HS "<__CTX> for E<'a, T>"
     "  where __CTX: crate::HashStableContext, T: " HS "<__CTX> {"
     "    #[inline] fn hash_stable(&self, __hcx: &mut __CTX, " HASHER ") {"
     "      ::std::mem::discriminant(self).hash_stable(__hcx, __hasher);"
     "      match *self {"
     "        E::A(ref __binding_0,) => { { __binding_0.hash_stable(__hcx, __hasher); } }"
     "        E::B => {}"
     "      }"
     "    }"
     "  }"
     "};"},
    {"generic_context_no_generics", &hash_stable_generic_derive, "struct U;",
     "const _: () = {"
     "  impl<__CTX> " HS "<__CTX> for U where __CTX: crate::HashStableContext {"
     "    #[inline] fn hash_stable(&self, __hcx: &mut __CTX, " HASHER ") { match *self { U => {} } }"
     "  }"
     "};"},
    // Ignored fields still count for the bounds.
    {"no_context_bounds_field_types", &hash_stable_no_context_derive,
     "struct V<T> { v: Vec<T>, #[stable_hasher(ignore)] w: Option<T>, n: u8 }",
     "const _: () = {"
     "  impl<T, __CTX> " HS "<__CTX> for V<T>"
     "  where Vec<T>: " HS "<__CTX>, Option<T>: " HS "<__CTX> {"
     "    #[inline] fn hash_stable(&self, __hcx: &mut __CTX, " HASHER ") {"
     "      match *self {"
     "        V { v: ref __binding_0, w: ref __binding_1, n: ref __binding_2, } => {"
     "          { __binding_0.hash_stable(__hcx, __hasher); } { }"
     "          { __binding_2.hash_stable(__hcx, __hasher); }"
     "        }"
     "      }"
     "    }"
     "  }"
     "};"},
    {"empty_enum_hashes_discriminant", &hash_stable_derive, "enum Never {}",
     "const _: () = {"
     "  impl<'__ctx> " HS "<" QCX "> for Never {"
     "    #[inline] fn hash_stable(&self, __hcx: &mut " QCX ", " HASHER ") {"
     "      ::std::mem::discriminant(self).hash_stable(__hcx, __hasher);"
     "      match *self {}"
     "    }"
     "  }"
     "};"},
};

class HashStableOutput : public ::testing::TestWithParam<DeriveCase> {};

// Runs the derive function stored in the row, so one table covers the three modes.
TEST_P(HashStableOutput, IsExact) {
  const DeriveCase& c = GetParam();
  EXPECT_TRUE(same_as(derive(c.fn, c.item), c.expected)) << c.item;
}

INSTANTIATE_TEST_SUITE_P(Derives, HashStableOutput, ::testing::ValuesIn(kCases), testing::case_name);

struct AttrCase {
  const char* attrs;  // written before the field
  // If true, reading must throw, and the two members below are not looked at.
  bool fatal;
  bool ignore;
  const char* project;  // nullptr: none stored
};

// An attribute is accepted if a known key was read before its walk ended. `foo, ignore` passes,
// since a plain word is stepped over; `foo(x), ignore` is fatal, since `foo(x)` ends the walk with
// nothing found. `project(..)` needs a non-empty list but not a usable name: `project(a::b)` is
// accepted and stores nothing. The first name stored wins, so `a` stays although a second
// attribute offers `c`.
const AttrCase kAttrCases[] = {
    {"", false, false, nullptr},
    {"#[other(foo)] #[doc = \"x\"]", false, false, nullptr},
    {"#[stable_hasher(ignore)]", false, true, nullptr},
    {"#[stable_hasher(project(name))]", false, false, "name"},
    {"#[stable_hasher(project(a, b))] #[stable_hasher(project(c))]", false, false, "a"},
    {"#[stable_hasher(project(a::b, c))]", false, false, "c"},
    {"#[stable_hasher(project(a::b))]", false, false, nullptr},
    {"#[stable_hasher(ignore, project(x))]", false, true, "x"},
    {"#[stable_hasher(foo, ignore)]", false, true, nullptr},
    {"#[stable_hasher(ignore, foo(x))]", false, true, nullptr},
    {"#[stable_hasher(ignore = true)]", false, true, nullptr},
    // The inner list ends at its bad item; the outer walk goes on.
    {"#[stable_hasher(project(a = 1), ignore)]", false, true, "a"},
    {"#[stable_hasher(project, ignore)]", false, true, nullptr},
    {"#[stable_hasher(project(x), foo = 1, ignore)]", false, false, "x"},
    // A path with arguments or a leading `::` is not the key.
    {"#[::stable_hasher(foo)]", false, false, nullptr},
    {"#[a::stable_hasher(foo)]", false, false, nullptr},
    {"#[stable_hasher]", true, false, nullptr},
    {"#[stable_hasher = \"ignore\"]", true, false, nullptr},
    {"#[stable_hasher()]", true, false, nullptr},
    {"#[stable_hasher(foo)]", true, false, nullptr},
    {"#[stable_hasher(project)]", true, false, nullptr},
    {"#[stable_hasher(project())]", true, false, nullptr},
    {"#[stable_hasher(project = x)]", true, false, nullptr},
    {"#[stable_hasher(foo(x), ignore)]", true, false, nullptr},
    {"#[stable_hasher(1, ignore)]", true, false, nullptr},
    {"#[stable_hasher(::ignore)]", true, false, nullptr},
    // Every attribute needs a key of its own.
    {"#[stable_hasher(ignore)] #[stable_hasher(foo)]", true, false, nullptr},
};

TEST(StableHasherAttribute, ReadsKeysOrFails) {
  for (const AttrCase& c : kAttrCases) {
    SCOPED_TRACE(c.attrs);
    shape::DeriveShape s = testing::shape_of(std::string("struct S { ") + c.attrs + " f: u8 }");
    // A structure counts as a shape with one variant, so variant 0, field 0 is the `f` that
    // carries the attributes.
    const syntax::Field& field = shape_variants(s)[0].fields().fields[0];
    if (c.fatal) {
      try {
        parse_attributes(field);
        ADD_FAILURE() << "accepted";
      } catch (const AbortExpansion& e) {
        // The fatal forms share one message, which does not say what was wrong with the attribute.
        EXPECT_EQ(e.message, "error parsing stable_hasher");
      }
      // After a throw there is no HashAttributes value to compare.
      continue;
    }
    HashAttributes a = parse_attributes(field);
    EXPECT_EQ(a.ignore, c.ignore);
    // Both sides become optionals, so a missing name differs from any stored one, and no string is
    // built from a null pointer.
    EXPECT_EQ(a.project ? std::optional<std::string>(a.project->ident_text()) : std::nullopt,
              c.project ? std::optional<std::string>(c.project) : std::nullopt);
  }
}

// A fatal attribute on any field of any variant ends the whole derive.
TEST(StableHasherAttribute, FatalInAVariantFailsTheDerive) {
  // The bad attribute sits on the second variant, after a unit variant without fields, so a derive
  // that stopped looking after the first variant would be caught. Running it in the three modes
  // shows that none of them skips the attribute reading.
  for (DeriveFn fn : {&hash_stable_derive, &hash_stable_generic_derive, &hash_stable_no_context_derive}) {
    try {
      derive(fn, "enum E { A, B { #[stable_hasher()] x: u8 } }");
      ADD_FAILURE() << "expanded";
    } catch (const AbortExpansion& e) {
      EXPECT_EQ(e.message, "error parsing stable_hasher");
    }
  }
}

}  // namespace
}  // namespace tessoc::macros

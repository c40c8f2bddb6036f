// TypeFoldable, TypeVisitable and Lift: the lifetime rule, the field
// attributes and their lenient reading, bounds, and the lifted type.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "lift.h"
#include "syntax/syntax.h"
#include "test_util.h"
#include "traversal_common.h"
#include "type_foldable.h"
#include "type_visitable.h"

namespace tessoc::macros {
namespace {

using testing::derive;
using testing::same_as;

// The two `'tcx` constants name the trait over the interner the item already lives in, while the
// lift one names it over the interner being lifted to. That is why `'__lifted` is a separate
// lifetime: source and target may differ.
const std::string kFoldable = "::tessoc_middle::ty::TypeFoldable<::tessoc_middle::ty::TyCtxt<'tcx>>";
const std::string kVisitable = "::tessoc_middle::ty::TypeVisitable<::tessoc_middle::ty::TyCtxt<'tcx>>";
const std::string kLift = "::tessoc_middle::ty::Lift<::tessoc_middle::ty::TyCtxt<'__lifted>>";

// `impl` and the header are joined without a space, so a header has to open with `<`. The three
// callers below see to that by putting the generic parameters first.
std::string wrapped(const std::string& header, const std::string& items) {
  return "const _: () = { impl" + header + " { " + items + " } };";
}

// The fixed parts of each derive's output around what a case varies: the
// impl header (parameters, trait, self type, where clause) and the arms.
std::string fold_impl(const std::string& params, const std::string& self_where, const std::string& try_arms,
                      const std::string& fold_arms) {
  // `self_where` holds the self type and any where clause in one string, since the two are
  // adjacent in the output. The arms come in twice because the bodies differ: the fallible one
  // wraps its match in `Ok(...)` and leaves early through the `?` inside an arm, the other yields
  // the match directly. Empty arms leave `match self { }`, as an enumeration without variants
  // needs.
  return wrapped(params + " " + kFoldable + " for " + self_where,
                 "fn try_fold_with<__F: ::tessoc_middle::ty::FallibleTypeFolder<::tessoc_middle::ty::TyCtxt<'tcx>>>"
                 "(self, __folder: &mut __F) -> Result<Self, __F::Error> { Ok(match self { " +
                     try_arms +
                     " }) } "
                     "fn fold_with<__F: ::tessoc_middle::ty::TypeFolder<::tessoc_middle::ty::TyCtxt<'tcx>>>"
                     "(self, __folder: &mut __F) -> Self { match self { " +
                     fold_arms + " } }");
}

// The match is on `*self` and the arms bind with `ref`, so fields are borrowed and not moved out
// of `&self`. The closing `output()` is reached only if no arm returned early.
std::string visit_impl(const std::string& params, const std::string& self_where, const std::string& arms) {
  return wrapped(params + " " + kVisitable + " for " + self_where,
                 "fn visit_with<__V: ::tessoc_middle::ty::TypeVisitor<::tessoc_middle::ty::TyCtxt<'tcx>>>"
                 "(&self, __visitor: &mut __V) -> __V::Result { match *self { " +
                     arms + " } <__V::Result as ::tessoc_middle::ty::VisitorResult>::output() }");
}

// `lifted` is spliced in twice, as the associated type and spelled out again in the return type,
// so both places must agree token for token. Each field in the arms ends in `?` on an `Option`, so
// one field that cannot be lifted makes the whole result `None`.
std::string lift_impl(const std::string& params, const std::string& self_where, const std::string& lifted,
                      const std::string& arms) {
  return wrapped(params + " " + kLift + " for " + self_where,
                 "type Lifted = " + lifted + "; fn lift_to_interner(self, __tcx: ::tessoc_middle::ty::TyCtxt<'__lifted>)"
                 " -> Option<" + lifted + "> { Some(match self { " + arms + " }) }");
}

// The call goes through the full trait path, so the expansion does not depend on what the user's
// scope imports. The `?` belongs to this fragment and the comma after the field does not: callers
// add `,` themselves.
std::string try_fold(const std::string& b) { return "::tessoc_middle::ty::TypeFoldable::try_fold_with(" + b + ", __folder)?"; }
std::string fold(const std::string& b) { return "::tessoc_middle::ty::TypeFoldable::fold_with(" + b + ", __folder)"; }
// The fragment is a complete block, so two visits can follow each other with no separator.
// `Continue` falls through to the next field; `Break` returns from the whole `visit_with`, which
// skips the remaining fields.
std::string visit(const std::string& b) {
  return "{ match ::tessoc_middle::ty::VisitorResult::branch(::tessoc_middle::ty::TypeVisitable::visit_with(" + b +
         ", __visitor)) { ::core::ops::ControlFlow::Continue(()) => {}, ::core::ops::ControlFlow::Break(r) => "
         "{ return ::tessoc_middle::ty::VisitorResult::from_residual(r); }, } }";
}

// Written out in full and not through `fold_impl`, so this expectation does not share a mistake
// with the helpers. `S` has no `'tcx`, hence it is added to the impl but not to the self type. The
// identity field `b` is bound like `a` and then moved across unchanged in both methods.
TEST(TypeFoldable, FullOutputForAStructure) {
  EXPECT_TRUE(same_as(derive(&type_foldable_derive, "struct S<T> { a: T, #[type_foldable(identity)] b: u32 }"),
                      R"(const _: () = {
    impl<'tcx, T> ::tessoc_middle::ty::TypeFoldable<::tessoc_middle::ty::TyCtxt<'tcx>> for S<T>
    where T: ::tessoc_middle::ty::TypeFoldable<::tessoc_middle::ty::TyCtxt<'tcx>>
    {
        fn try_fold_with<__F: ::tessoc_middle::ty::FallibleTypeFolder<::tessoc_middle::ty::TyCtxt<'tcx>>>(
            self, __folder: &mut __F
        ) -> Result<Self, __F::Error> {
            Ok(match self {
                S { a: __binding_0, b: __binding_1, } => {
                    S { a: ::tessoc_middle::ty::TypeFoldable::try_fold_with(__binding_0, __folder)?, b: __binding_1, }
                }
            })
        }
        fn fold_with<__F: ::tessoc_middle::ty::TypeFolder<::tessoc_middle::ty::TyCtxt<'tcx>>>(
            self, __folder: &mut __F
        ) -> Self {
            match self {
                S { a: __binding_0, b: __binding_1, } => {
                    S { a: ::tessoc_middle::ty::TypeFoldable::fold_with(__binding_0, __folder), b: __binding_1, }
                }
            }
        }
    }
};)"));
}

// `params` includes its angle brackets. The two arm strings have the same patterns and differ only
// in the fold calls, so a row must be changed in both.
struct FoldCase {
  const char* item;
  std::string params, self_where, try_arms, fold_arms;
};

TEST(TypeFoldable, Cases) {
  const std::string tb = "::tessoc_middle::ty::TypeFoldable<::tessoc_middle::ty::TyCtxt<'tcx>>";
  // An added `'tcx` stands behind the item's own lifetimes and before its type parameters: `S<'a,
  // T>` gives `<'a, 'tcx, T>`. The bound falls on the parameter and not on the field type, so `&'a
  // T` asks for `T: TypeFoldable`, and `Ty<'tcx>`, which mentions no type parameter, yields no
  // where clause.
  std::vector<FoldCase> cases = {
      // The item's own 'tcx is used, not added a second time.
      {"struct S<'tcx>(Ty<'tcx>);", "<'tcx>", "S<'tcx>",
       "S(__binding_0,) => { S(" + try_fold("__binding_0") + ",) }",
       "S(__binding_0,) => { S(" + fold("__binding_0") + ",) }"},
      // 'tcx comes first among the lifetimes; a type parameter named tcx does not count.
      {"struct S<'a, T>(&'a T);", "<'a, 'tcx, T>", "S<'a, T> where T: " + tb,
       "S(__binding_0,) => { S(" + try_fold("__binding_0") + ",) }",
       "S(__binding_0,) => { S(" + fold("__binding_0") + ",) }"},
      {"struct S<tcx>(tcx);", "<'tcx, tcx>", "S<tcx> where tcx: " + tb,
       "S(__binding_0,) => { S(" + try_fold("__binding_0") + ",) }",
       "S(__binding_0,) => { S(" + fold("__binding_0") + ",) }"},
      // An identity field stands bare and still counts for the bounds.
      {"struct S<T, U>(T, #[type_foldable(identity)] U);", "<'tcx, T, U>", "S<T, U> where T: " + tb + ", U: " + tb,
       "S(__binding_0, __binding_1,) => { S(" + try_fold("__binding_0") + ", __binding_1,) }",
       "S(__binding_0, __binding_1,) => { S(" + fold("__binding_0") + ", __binding_1,) }"},
      // Marks only count on fields, and only the exact path and key.
      {"#[type_foldable(identity)] enum E { #[type_foldable(identity)] A(u8), B(#[foldable(identity)] u8, "
       "#[type_foldable(identity::x)] u8) }",
       "<'tcx>", "E",
       "E::A(__binding_0,) => { E::A(" + try_fold("__binding_0") + ",) } E::B(__binding_0, __binding_1,) => { E::B(" +
           try_fold("__binding_0") + ", " + try_fold("__binding_1") + ",) }",
       "E::A(__binding_0,) => { E::A(" + fold("__binding_0") + ",) } E::B(__binding_0, __binding_1,) => { E::B(" +
           fold("__binding_0") + ", " + fold("__binding_1") + ",) }"},
      {"enum E {}", "<'tcx>", "E", "", ""},
      {"struct U;", "<'tcx>", "U", "U => { U }", "U => { U }"},
  };
  for (const auto& c : cases) {
    // The expectations do not stop the loop, so streaming the item is what tells which row failed.
    EXPECT_TRUE(same_as(derive(&type_foldable_derive, c.item), fold_impl(c.params, c.self_where, c.try_arms, c.fold_arms)))
        << c.item;
  }
}

// The ignored tuple field becomes `_`, which keeps its position in the pattern. The unit variant
// still needs an arm, an empty one, or the match would not be exhaustive. As the item declares
// `'tcx` itself, the impl lists it once.
TEST(TypeVisitable, FullOutputForAnEnumeration) {
  EXPECT_TRUE(same_as(derive(&type_visitable_derive, "enum E<'tcx, T> { A(T, #[type_visitable(ignore)] u8), B }"),
                      R"(const _: () = {
    impl<'tcx, T> ::tessoc_middle::ty::TypeVisitable<::tessoc_middle::ty::TyCtxt<'tcx>> for E<'tcx, T>
    where T: ::tessoc_middle::ty::TypeVisitable<::tessoc_middle::ty::TyCtxt<'tcx>>
    {
        fn visit_with<__V: ::tessoc_middle::ty::TypeVisitor<::tessoc_middle::ty::TyCtxt<'tcx>>>(
            &self, __visitor: &mut __V
        ) -> __V::Result {
            match *self {
                E::A(ref __binding_0, _,) => {
                    {
                        match ::tessoc_middle::ty::VisitorResult::branch(
                            ::tessoc_middle::ty::TypeVisitable::visit_with(__binding_0, __visitor)
                        ) {
                            ::core::ops::ControlFlow::Continue(()) => {},
                            ::core::ops::ControlFlow::Break(r) => {
                                return ::tessoc_middle::ty::VisitorResult::from_residual(r);
                            },
                        }
                    }
                }
                E::B => {}
            }
            <__V::Result as ::tessoc_middle::ty::VisitorResult>::output()
        }
    }
};)"));
}

struct VisitCase {
  const char* item;
  std::string params, self_where, arms;
};

TEST(TypeVisitable, Cases) {
  const std::string vb = "::tessoc_middle::ty::TypeVisitable<::tessoc_middle::ty::TyCtxt<'tcx>>";
  // Most rows below ask only whether `b` is ignored, and these two strings are the possible
  // answers. An ignored named field is covered by `..`, whereas a tuple field is replaced by `_`.
  const std::string both = "S { a: ref __binding_0, b: ref __binding_1, } => { " + visit("__binding_0") +
                           visit("__binding_1") + " }";
  const std::string a_only = "S { a: ref __binding_0, .. } => { " + visit("__binding_0") + " }";
  // The reader walks the list entry by entry. In `(x, ignore)` the plain path `x` is passed over
  // and `ignore` is reached. In `(skip = 1, ignore)` the walk ends at the `=`, before `ignore`. In
  // `(ignore = true)` the mark is made before the `=` ends the walk, so it holds. Unlike an
  // identity field in the fold derive, an ignored field adds no bound: `U` stays free.
  std::vector<VisitCase> cases = {
      // An ignored field is neither bound nor visited nor bounded.
      {"struct S<T, U> { a: T, #[type_visitable(ignore)] b: U }", "<'tcx, T, U>", "S<T, U> where T: " + vb, a_only},
      {"struct S<'a> { a: u8, #[type_visitable(ignore = true)] b: u8 }", "<'a, 'tcx>", "S<'a>", a_only},
      {"struct S { a: u8, #[type_visitable(x, ignore)] b: u8 }", "<'tcx>", "S", a_only},
      {"struct S { a: u8, #[type_visitable(x)] #[type_visitable(ignore)] b: u8 }", "<'tcx>", "S", a_only},
      {"struct S { a: u8, #[type_visitable[ignore]] b: u8 }", "<'tcx>", "S", a_only},
      // Read as far as the list goes, silently: none of these ignore.
      {"struct S { a: u8, #[type_visitable(skip = 1, ignore)] b: u8 }", "<'tcx>", "S", both},
      {"struct S { a: u8, #[type_visitable] b: u8 }", "<'tcx>", "S", both},
      {"struct S { a: u8, #[type_visitable = ignore] b: u8 }", "<'tcx>", "S", both},
      {"struct S { a: u8, #[type_visitable()] b: u8 }", "<'tcx>", "S", both},
      {"struct S { a: u8, #[type_visitable(skip)] b: u8 }", "<'tcx>", "S", both},
      {"struct S { a: u8, #[type_visitable(foo(ignore))] b: u8 }", "<'tcx>", "S", both},
      {"struct S { a: u8, #[type_foldable(ignore)] b: u8 }", "<'tcx>", "S", both},
      {"struct S { a: u8, #[type_visitable(ignore)] b: u8 }", "<'tcx>", "S", a_only},
      {"enum E {}", "<'tcx>", "E", ""},
      {"struct U;", "<'tcx>", "U", "U => {}"},
      {"struct S<'tcx>(#[type_visitable(ignore)] u8);", "<'tcx>", "S<'tcx>", "S(_,) => {}"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_as(derive(&type_visitable_derive, c.item), visit_impl(c.params, c.self_where, c.arms))) << c.item;
  }
}

// The self type keeps `'tcx` and `T`, while `Lifted` swaps them for `'__lifted` and `T::Lifted`.
// No field is exempt here: `ty` and `t` both go through `__tcx.lift`, though only `t` brings a
// bound.
TEST(Lift, FullOutputForAStructure) {
  EXPECT_TRUE(same_as(derive(&lift_derive, "struct S<'tcx, T> { ty: Ty<'tcx>, t: T }"), R"(const _: () = {
    impl<'tcx, '__lifted, T> ::tessoc_middle::ty::Lift<::tessoc_middle::ty::TyCtxt<'__lifted>> for S<'tcx, T>
    where T: ::tessoc_middle::ty::Lift<::tessoc_middle::ty::TyCtxt<'__lifted>>
    {
        type Lifted = S<'__lifted, T::Lifted>;
        fn lift_to_interner(self, __tcx: ::tessoc_middle::ty::TyCtxt<'__lifted>) -> Option<S<'__lifted, T::Lifted>> {
            Some(match self {
                S { ty: __binding_0, t: __binding_1, } => {
                    S { ty: __tcx.lift(__binding_0)?, t: __tcx.lift(__binding_1)?, }
                }
            })
        }
    }
};)"));
}

// `self_where` describes the type before lifting and `lifted` the one after. `lifted` never
// carries a where clause, because it is also used inside `Option<...>`.
struct LiftCase {
  const char* item;
  std::string params, self_where, lifted, arms;
};

TEST(Lift, Cases) {
  const std::string lb = "::tessoc_middle::ty::Lift<::tessoc_middle::ty::TyCtxt<'__lifted>>";
  // Among the lifetimes only `'tcx` is replaced: `Foo<'a, 'tcx, T, N>` lifts to `Foo<'a,
  // '__lifted, T::Lifted, N>`, with `'a` untouched. In `W`, the item's own predicate `T: Clone`
  // comes before the added `Lift` bound, and that order is part of what is compared.
  std::vector<LiftCase> cases = {
      // A const parameter has no lifted type: it is passed through.
      {"struct Foo<'a, 'tcx, T, const N: usize>(&'a T);", "<'a, 'tcx, '__lifted, T, const N: usize>",
       "Foo<'a, 'tcx, T, N> where T: " + lb, "Foo<'a, '__lifted, T::Lifted, N>",
       "Foo(__binding_0,) => { Foo(__tcx.lift(__binding_0)?,) }"},
      {"struct Bar<'tcx>(u8);", "<'tcx, '__lifted>", "Bar<'tcx>", "Bar<'__lifted>",
       "Bar(__binding_0,) => { Bar(__tcx.lift(__binding_0)?,) }"},
      // No lifetime rule: 'tcx is never added, '__lifted always is.
      {"struct Baz<'a> { x: &'a u8 }", "<'a, '__lifted>", "Baz<'a>", "Baz<'a>",
       "Baz { x: __binding_0, } => { Baz { x: __tcx.lift(__binding_0)?, } }"},
      // The lift attribute is accepted and read by nobody.
      {"#[lift(x)] enum E<T> { #[lift] A(#[lift(anything)] T), B }", "<'__lifted, T>", "E<T> where T: " + lb,
       "E<T::Lifted>", "E::A(__binding_0,) => { E::A(__tcx.lift(__binding_0)?,) } E::B => { E::B }"},
      {"enum E<T> {}", "<'__lifted, T>", "E<T>", "E<T::Lifted>", ""},
      // Bounds and where clauses of the item stay; defaults go.
      {"struct W<T: Copy = u8>(T) where T: Clone;", "<'__lifted, T: Copy>",
       "W<T> where T: Clone, T: " + lb, "W<T::Lifted>", "W(__binding_0,) => { W(__tcx.lift(__binding_0)?,) }"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(same_as(derive(&lift_derive, c.item), lift_impl(c.params, c.self_where, c.lifted, c.arms))) << c.item;
  }
}

TEST(Lift, AnItemWithoutGenericParametersAborts) {
  // Empty angle brackets count as no parameters, and a where clause alone does not help either.
  for (const char* item : {"struct S { x: u8 }", "enum E { A }", "struct S<>;", "struct S where u8: Copy;"}) {
    try {
      derive(&lift_derive, item);
      // Reached only if the derive returns normally. The failure is not fatal, so the remaining
      // items are still tried; an exception of another type is not caught here and ends the test.
      ADD_FAILURE() << "no abort for " << item;
    } catch (const AbortExpansion& e) {
      // The parser's own message; its list was empty.
      EXPECT_EQ(e.message, "unexpected end of input, expected `<`") << item;
    }
  }
}

// Calls the attribute reader directly, with the attribute name and the key as arguments, so the
// rules are checked apart from what a derive does with the answer.
TEST(HasIgnoreAttr, MarksSeenBeforeTheWalkEndsStay) {
  struct Case {
    const char* attrs;
    bool marked;
  };
  // `(key = 1, other)` is marked because `key` is seen before the `=` stops the walk; `(a = 1,
  // key)` stops too early. Paths are compared whole, so `key::more` and `::key` do not match, yet
  // a foreign path such as `a::b` does not end the walk. Each attribute is walked afresh: after
  // `#[k(a = 1)]` has stopped, `#[k(key)]` still marks.
  std::vector<Case> cases = {
      {"#[k(key)]", true},
      {"#[k(a, key, b)]", true},
      {"#[k(key,)]", true},
      {"#[k{key}]", true},
      {"#[k(key = 1, other)]", true},
      {"#[k(key(1))]", true},
      {"#[k(a::b, key)]", true},
      {"#[k(a = 1, key)]", false},
      {"#[k(a(1), key)]", false},
      {"#[k(1, key)]", false},
      {"#[k(a key)]", false},
      {"#[k(key::more)]", false},
      {"#[k(::key)]", false},
      {"#[k]", false},
      {"#[k = key]", false},
      {"#[other(key)]", false},
      {"#[k::x(key)]", false},
      {"#[k(a = 1)] #[k(key)]", true},
      {"#[k] #[k(key)]", true},
  };
  for (const auto& c : cases) {
    // Attributes are parsed as part of an item, so a dummy structure is appended for them to
    // belong to.
    std::string src = std::string(c.attrs) + " struct S;";
    auto item = syntax::parse_whole<syntax::DeriveItem>(testing::lex_ok(src, 1));
    EXPECT_EQ(has_ignore_attr(item.attrs, "k", "key"), c.marked) << c.attrs;
  }
}

}  // namespace
}  // namespace tessoc::macros

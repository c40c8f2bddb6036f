// The walker's views, patterns, arms, construction, bounds and impl output.
#include <functional>
#include <string>
#include <vector>

#include "syntax/syntax.h"
#include "test_util.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::shape {
namespace {

using testing::lex_ok;
using testing::same_as;
using testing::shape_of;
using testing::toks;

// Only the attribute's path is compared with `name`, and the scan stops at the first match. The
// keep predicates below negate this to drop the fields marked `#[skip]`.
bool has_attr(const FieldBinding& b, std::string_view name) {
  for (const auto& a : binding_field(b).attrs) {
    if (syntax::path_equals(syntax::attr_path(a), name)) return true;
  }
  return false;
}

// The binding stands in for `#b`, so each call produces `f(__binding_N)` and the expected texts
// show which binding reached the callback, and in which order.
TokenStream call_f(const FieldBinding& b) { return expand_template("f(#b)", {{"b", b}}); }

// Checks the defaults that the other tests rely on: with no setter called, a binding is kept and
// taken by reference, and the bound mode is Both.
TEST(Shape, ViewsAndBindings) {
  DeriveShape s = shape_of("enum E { A, B(u8, #[x] u16), C { r#type: T } }");
  auto vs = shape_variants(s);
  ASSERT_EQ(vs.size(), 3u);
  // Variants are numbered from 0 in declaration order, so `B`, the second one, has index 1.
  EXPECT_EQ(vs[1].name().ident_text(), "B");
  EXPECT_EQ(vs[1].index(), 1u);
  ASSERT_NE(vs[2].variant(), nullptr);
  auto bs = variant_bindings(vs[1]);
  ASSERT_EQ(bs.size(), 2u);
  // The generated name carries the field's position. Its span is call-site because the name has no
  // counterpart in the item's text, unlike the field it stands for.
  EXPECT_EQ(bs[1].binding().ident_text(), "__binding_1");
  EXPECT_TRUE(bs[1].binding().span().is_call_site());
  EXPECT_EQ(bs[1].index(), 1u);
  EXPECT_EQ(binding_field(bs[1]).attrs.size(), 1u);
  EXPECT_FALSE(binding_field(bs[1]).ident.has_value());
  // `ident_text` gives `type` without the raw prefix, while the patterns further down still have
  // to print `r#type`. Code that builds tokens from the text alone would lose the prefix.
  EXPECT_EQ(binding_field(variant_bindings(vs[2])[0]).ident->ident_text(), "type");
  EXPECT_EQ(bs[0].style(), BindingStyle::Ref);
  EXPECT_TRUE(bs[0].kept());
  EXPECT_EQ(s.bound_mode(), BoundMode::Both);

  DeriveShape st = shape_of("#[a] struct S(u8);");
  ASSERT_EQ(shape_variants(st).size(), 1u);
  // A structure is presented as a single variant, so callers can loop over both kinds of item. The
  // null `variant()` is how they tell a structure from an enum variant.
  EXPECT_EQ(shape_variants(st)[0].variant(), nullptr);
  EXPECT_EQ(shape_variants(st)[0].attrs().size(), 1u);  // the structure's own
  EXPECT_EQ(shape_variants(shape_of("enum E {}")).size(), 0u);
}

TEST(Shape, CopiesShareTheItemAndOutliveTheOriginal) {
  // The optional lets the test destroy the original before the copy is used, which a plain local
  // variable would not allow.
  std::optional<DeriveShape> a = shape_of("struct S { x: u8 }");
  DeriveShape b = *a;
  // The style is set after the copy was made, and the missing `ref` in the expected pattern shows
  // that the copy took it. The field name `x` must still be readable once `a` is gone.
  set_binding_style(b, BindingStyle::Move);
  a.reset();
  EXPECT_TRUE(same_as(variant_pattern(shape_variants(b)[0]), "S { x: __binding_0, }"));
}

// One row of the table: `setup` changes a freshly parsed shape, and the patterns are listed in the
// order of the item's variants.
struct PatternCase {
  const char* item;
  std::function<void(DeriveShape&)> setup;
  std::vector<const char*> patterns;  // one per variant
};

TEST(Shape, PatternsPerStyleAndDrop) {
  // The inner lambda captures `st` by value because it is stored in the table and runs long after
  // `by` has returned.
  auto by = [](BindingStyle st) { return [st](DeriveShape& s) { set_binding_style(s, st); }; };
  auto none = [](DeriveShape&) {};
  // The predicate says what to keep, hence the negation. A dropped named field leaves the pattern
  // and `..` takes its place, while a dropped tuple field becomes `_` so that the later positions
  // still match. The remaining bindings keep their numbers: with `a` and `c` dropped, `b` is still
  // `__binding_1`.
  auto drop_skip = [](DeriveShape& s) { keep_bindings(s, [](const FieldBinding& b) { return !has_attr(b, "skip"); }); };
  std::vector<PatternCase> cases = {
      {"struct S { a: u8, r#type: u16 }", none, {"S { a: ref __binding_0, r#type: ref __binding_1, }"}},
      {"struct S(u8, u16);", by(BindingStyle::RefMut), {"S(ref mut __binding_0, ref mut __binding_1,)"}},
      {"struct S(u8);", by(BindingStyle::Move), {"S(__binding_0,)"}},
      {"struct S;", by(BindingStyle::Move), {"S"}},
      {"struct S {}", none, {"S {}"}},
      {"struct S();", none, {"S()"}},
      {"enum E { A, B(u8), C { x: u8 }, D {}, E() }",
       by(BindingStyle::Move),
       {"E::A", "E::B(__binding_0,)", "E::C { x: __binding_0, }", "E::D {}", "E::E()"}},
      // Per-binding style: references by move, the rest by reference.
      {"struct S<'a> { a: &'a u8, b: Option<&'a u8> }",
       [](DeriveShape& s) {
         // Only the outermost kind of the type is looked at. `&'a u8` is a reference and is moved,
         // but `Option<&'a u8>` merely contains one and so gets `ref`.
         set_binding_style(s, [](const FieldBinding& b) {
           return binding_field(b).ty.kind == syntax::TypeKind::Reference ? BindingStyle::Move : BindingStyle::Ref;
         });
       },
       {"S { a: __binding_0, b: ref __binding_1, }"}},
      {"struct S { #[skip] a: u8, b: u8, #[skip] c: u8 }", drop_skip, {"S { b: ref __binding_1, .. }"}},
      {"struct S { #[skip] a: u8 }", drop_skip, {"S { .. }"}},
      {"struct S(#[skip] u8, u16, #[skip] u32);", drop_skip, {"S(_, ref __binding_1, _,)"}},
      {"enum E { A { #[skip] a: u8 }, B(#[skip] u8) }", drop_skip, {"E::A { .. }", "E::B(_,)"}},
      // A dropped binding stays dropped whatever a later call says.
      {"struct S { #[skip] a: u8, b: u8 }",
       [&](DeriveShape& s) {
         drop_skip(s);
         // This predicate accepts every binding, yet `a` must not come back: keeping can only
         // narrow the set left by earlier calls.
         keep_bindings(s, [](const FieldBinding&) { return true; });
       },
       {"S { b: ref __binding_1, .. }"}},
  };
  for (const auto& c : cases) {
    DeriveShape s = shape_of(c.item);
    c.setup(s);
    auto vs = shape_variants(s);
    // A fatal check, because the loop below indexes `patterns` by variant and would run past its
    // end if the counts differed.
    ASSERT_EQ(vs.size(), c.patterns.size()) << c.item;
    for (size_t i = 0; i < vs.size(); ++i) EXPECT_TRUE(same_as(variant_pattern(vs[i]), c.patterns[i])) << c.item;
  }
}

TEST(Shape, MatchBindingsKeepsFieldOrderAndSkipsDropped) {
  DeriveShape s = shape_of("enum E { A, B(u8, #[skip] u16, u32), C { x: u8 } }");
  keep_bindings(s, [](const FieldBinding& b) { return !has_attr(b, "skip"); });
  // Each kept binding gets a block of its own inside the arm. In `B` the dropped second field
  // shows as `_` and adds no block, so the calls go from `__binding_0` to `__binding_2`. `A` has
  // no fields and gets an empty arm.
  EXPECT_TRUE(same_as(match_bindings(s, call_f),
                      "E::A => {} "
                      "E::B(ref __binding_0, _, ref __binding_2,) => { { f(__binding_0) } { f(__binding_2) } } "
                      "E::C { x: ref __binding_0, } => { { f(__binding_0) } }"));
  // An empty fragment still leaves its block.
  DeriveShape t = shape_of("struct S(u8);");
  EXPECT_TRUE(same_as(match_bindings(t, [](const FieldBinding&) { return TokenStream(); }),
                      "S(ref __binding_0,) => { {} }"));
  // An enum without variants yields no tokens at all, not even an empty block, so a caller has to
  // supply whatever surrounds the arms.
  EXPECT_TRUE(match_bindings(shape_of("enum E {}"), call_f).empty());
}

TEST(Shape, MatchVariantsAndConstruct) {
  DeriveShape s = shape_of("enum E { A, B(u8, #[skip] u16), C { x: u8, r#type: u8 } }");
  set_binding_style(s, BindingStyle::Move);
  keep_bindings(s, [](const FieldBinding& b) { return !has_attr(b, "skip"); });
  // Here the callback runs once per variant and its whole result goes into one block, whereas
  // `match_bindings` makes a block for each binding.
  TokenStream arms = match_variants(s, [](const VariantView& v) {
    // Construction lists every field, dropped ones included.
    return construct_variant(v, call_f);
  });
  // The second field of `B` is `_` in the pattern but still reaches the callback during
  // construction, since a value of the variant needs all its fields. A callback that names the
  // binding regardless, as `call_f` does, refers to a name the pattern does not bind.
  EXPECT_TRUE(same_as(arms,
                      "E::A => { E::A } "
                      "E::B(__binding_0, _,) => { E::B(f(__binding_0), f(__binding_1),) } "
                      "E::C { x: __binding_0, r#type: __binding_1, } => "
                      "{ E::C { x: f(__binding_0), r#type: f(__binding_1), } }"));
  EXPECT_TRUE(match_variants(shape_of("enum E {}"), [](const VariantView&) { return toks("x"); }).empty());

  auto construct = [](const char* item) {
    // The temporary shape and the vector of views live until the end of the full expression, so
    // the view is still valid while `construct_variant` runs. Storing the view in a variable first
    // would not give that guarantee.
    return construct_variant(shape_variants(shape_of(item))[0], call_f);
  };
  EXPECT_TRUE(same_as(construct("struct S;"), "S"));
  EXPECT_TRUE(same_as(construct("struct S(u8, u8);"), "S(f(__binding_0), f(__binding_1),)"));
  EXPECT_TRUE(same_as(construct("struct S<T> { a: T }"), "S { a: f(__binding_0), }"));
  // Written as one would write it: `?,` lexes as a Joint pair.
  auto try_f = [](const FieldBinding& b) { return expand_template("f(#b)?", {{"b", b}}); };
  // The `?` ends the callback's template and the comma comes from `construct_variant`, while in
  // the expected text the two were lexed side by side. The comparison has to hold all the same.
  EXPECT_TRUE(same_as(construct_variant(shape_variants(shape_of("struct S(u8, u8);"))[0], try_f),
                      "S(f(__binding_0)?, f(__binding_1)?,)"));
}

TEST(Shape, ItemTokensKeepSpansAddedTokensAreCallSite) {
  const char* text = "enum Eee { Vvv(u8) }";
  DeriveShape s = shape_of(text);
  TokenStream p = variant_pattern(shape_variants(s)[0]);
  // `::` counts as two tokens and the parenthesised group as one, which gives five. The indexes
  // below depend on this count.
  ASSERT_EQ(p.size(), 5u);  // Eee :: Vvv (...)
  // `Eee` starts at byte 5 and `Vvv` at byte 11 of `text`. Names copied from the item keep those
  // offsets, so diagnostics about them point into the user's source, while the `::` and the group
  // were added and have no place there.
  EXPECT_EQ(p[0].span().lo, 5u);
  EXPECT_TRUE(p[1].span().is_call_site());
  EXPECT_EQ(p[3].span().lo, 11u);
  EXPECT_TRUE(p[4].span().is_call_site());

  const char* gen = "struct Sss<T> where T: Copy { fff: Vec<T> }";
  DeriveShape g = shape_of(gen);
  // The output is `const`, `_`, `:`, `()`, `=`, the brace group and `;`, so the group holding the
  // impl is token 5. Any change to this wrapper moves that index, here and in `bounds_for`.
  TokenStream out = wrap_impl(g, toks("Tr"), TokenStream());
  // const _: () = { impl<T> Tr for Sss<T> where T: Copy, Vec<T>: Tr, T: Tr {} };
  const TokenStream& body = out[5].stream();
  EXPECT_TRUE(out[0].span().is_call_site());
  EXPECT_TRUE(body[0].span().is_call_site());          // impl
  // `find` returns the first `T>`, which is the parameter list's at byte 11, not the later one
  // inside `Vec<T>`.
  EXPECT_EQ(body[2].span().lo, std::string_view(gen).find("T>"));  // the item's parameter
  EXPECT_EQ(body[6].span().lo, 7u);                    // Sss
  // Fifteen tokens come before it, the last six being `where T : Copy ,` and `Vec` itself
  // excluded: the item's own predicate precedes the generated bound, and the bound's type keeps
  // the span of the field it was taken from.
  EXPECT_EQ(body[15].span().lo, std::string_view(gen).find("Vec"));  // the bounded field type
}

// One row of the table: `setup` configures a fresh shape, and `expected` is the complete output
// for the trait `Tr` with one function as the body.
struct ImplCase {
  const char* item;
  std::function<void(DeriveShape&)> setup;
  const char* expected;
};

TEST(Shape, WrapImpl) {
  auto none = [](DeriveShape&) {};
  // Rows that use `none` run in mode Both. With a field of type `T` the field bound and the
  // parameter bound are the same predicate, and it is written once.
  auto mode = [](BoundMode m) { return [m](DeriveShape& s) { set_bound_mode(s, m); }; };
  std::vector<ImplCase> cases = {
      {"struct S;", none, "const _: () = { impl Tr for S { fn f() {} } };"},
      {"pub(crate) struct S<T>(T);", none, "const _: () = { impl<T> Tr for S<T> where T: Tr { fn f() {} } };"},
      // Defaults dropped, bounds kept, const parameters as written.
      {"struct S<'a, 'b: 'a, T: Clone + 'a = u8, const N: usize = 3> { x: &'b [T; N] }", none,
       "const _: () = { impl<'a, 'b: 'a, T: Clone + 'a, const N: usize> Tr for S<'a, 'b, T, N> "
       "where &'b [T; N]: Tr, T: Tr { fn f() {} } };"},
      // Lifetimes first; the item's before the added ones in each group.
      {"struct S<'a, T, const N: usize> { x: &'a [T; N] }",
       [](DeriveShape& s) {
         // With bounds off, the row shows the parameter order alone. `__E` is added before `'__x`,
         // yet the lifetime moves ahead of it because Rust wants lifetimes first. Types and
         // constants are not separated from each other: `__E` stays before `const M`. None of the
         // added parameters appear in the arguments of `S`, which takes only its own.
         set_bound_mode(s, BoundMode::None);
         add_impl_param(s, syntax::parse_template<syntax::GenericParam>("__E: Enc<'__x>"));
         add_impl_param(s, syntax::parse_template<syntax::GenericParam>("'__x"));
         add_impl_param(s, syntax::parse_template<syntax::GenericParam>("const M: u8"));
       },
       "const _: () = { impl<'a, '__x, T, const N: usize, __E: Enc<'__x>, const M: u8> Tr for S<'a, T, N> "
       "{ fn f() {} } };"},
      // Own predicates (trailing comma, HRTB), added ones, then the bounds.
      {"struct S<F, T: ?Sized> where for<'x> F: Fn(&'x u8), T: Send, { f: F, t: Box<T> }",
       [](DeriveShape& s) {
         // This mode bounds the parameters and not the field types, so no `Box<T>: Tr` appears.
         // The trailing comma of the item's own clause must not be doubled when more predicates
         // follow it.
         set_bound_mode(s, BoundMode::Generics);
         add_impl_predicate(s, syntax::parse_template<syntax::WherePredicate>("F: Copy"));
         add_impl_predicate(s, syntax::parse_template<syntax::WherePredicate>("'static: 'static"));
       },
       "const _: () = { impl<F, T: ?Sized> Tr for S<F, T> "
       "where for<'x> F: Fn(&'x u8), T: Send, F: Copy, 'static: 'static, F: Tr, T: Tr { fn f() {} } };"},
      // Added predicates without any parameters.
      {"struct S { x: u8 }",
       [](DeriveShape& s) { add_impl_predicate(s, syntax::parse_template<syntax::WherePredicate>("u8: Copy")); },
       "const _: () = { impl Tr for S where u8: Copy { fn f() {} } };"},
      {"enum E<T> {}", none, "const _: () = { impl<T> Tr for E<T> { fn f() {} } };"},
      {"enum E { A(u8), B { r#type: u32 } }", none, "const _: () = { impl Tr for E { fn f() {} } };"},
      {"struct S<T> { v: Vec<T> }", mode(BoundMode::Fields),
       "const _: () = { impl<T> Tr for S<T> where Vec<T>: Tr { fn f() {} } };"},
      {"struct S<T> { v: Vec<T> }", mode(BoundMode::None), "const _: () = { impl<T> Tr for S<T> { fn f() {} } };"},
      {"struct r#S<r#T> { r#type: r#T }", none,
       "const _: () = { impl<r#T> Tr for r#S<r#T> where r#T: Tr { fn f() {} } };"},
  };
  for (const auto& c : cases) {
    // The setups change the shape, so each row parses its item again.
    DeriveShape s = shape_of(c.item);
    c.setup(s);
    EXPECT_TRUE(same_as(wrap_impl(s, toks("Tr"), toks("fn f() {}")), c.expected)) << c.item;
  }
}

// Removes every space, even between words, so `dyn Tr2` becomes `dynTr2`. This is only meaningful
// when both sides of a comparison go through it; it keeps the printer's spacing out of the test.
std::string squeeze(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The where clause `wrap_impl` writes for one field of type `ty` in
// `S<'a, T, U, const N: usize>`, in the given mode.
std::string bounds_for(const std::string& ty, BoundMode m) {
  DeriveShape s = shape_of("struct S<'a, T, U, const N: usize> { f: " + ty + " }");
  set_bound_mode(s, m);
  TokenStream out = wrap_impl(s, toks("Tr"), TokenStream());
  // `body` refers into `out`, which therefore has to stay alive through the loop.
  const TokenStream& body = out[5].stream();
  TokenStream where;
  bool on = false;
  // The order of the three steps matters. The brace test comes first so the impl's body is never
  // collected, and `on` is set last so the word `where` is not collected either. Without a where
  // clause nothing is pushed and the result is empty.
  for (const auto& t : body) {
    if (t.is_group(Delimiter::Brace)) break;
    if (on) where.push(t);
    if (t.is_keyword("where")) on = true;
  }
  return squeeze(print_tokens(where));
}

TEST(Shape, WhichTypesMentionAParameter) {
  struct Case {
    const char* ty;
    const char* both;  // the predicates in mode Both
  };
  // An empty string means no where clause at all. A path mentions `T` only when its first segment
  // is exactly that name without a leading `::`, so `T::Item` counts but `a::T`, `::T` and `TT` do
  // not. A field that mentions a parameter gets a bound on its whole type, followed by one for
  // each parameter mentioned.
  std::vector<Case> cases = {
      {"T", "T: Tr"},
      {"T::Item", "T::Item: Tr, T: Tr"},
      {"&'a T", "&'a T: Tr, T: Tr"},
      {"&'a mut [T]", "&'a mut [T]: Tr, T: Tr"},
      {"[T; N]", "[T; N]: Tr, T: Tr"},
      {"[u8; N]", ""},  // const parameters are not bounded
      {"[u8; size_of::<T>()]", "[u8; size_of::<T>()]: Tr, T: Tr"},  // a type inside the length
      {"Foo<3, [U; 2]>", "Foo<3, [U; 2]>: Tr, U: Tr"},
      {"*const T", "*const T: Tr, T: Tr"},
      {"(u8, (U,))", "(u8, (U,)): Tr, U: Tr"},
      {"fn(T) -> U", "fn(T) -> U: Tr, T: Tr, U: Tr"},
      {"fn(u8) -> Vec<U>", "fn(u8) -> Vec<U>: Tr, U: Tr"},
      {"Box<dyn Tr2<T> + Send>", "Box<dyn Tr2<T> + Send>: Tr, T: Tr"},
      {"Box<dyn Fn(U) -> T>", "Box<dyn Fn(U) -> T>: Tr, T: Tr, U: Tr"},  // parameter order, not mention order
      {"Box<dyn Iterator<Item = U>>", "Box<dyn Iterator<Item = U>>: Tr, U: Tr"},
      {"<T as Tr2>::X", "<T as Tr2>::X: Tr, T: Tr"},
      {"<u8 as Tr2<U>>::X", "<u8 as Tr2<U>>::X: Tr, U: Tr"},  // inside the trait's arguments
      {"Option<Vec<Option<T>>>", "Option<Vec<Option<T>>>: Tr, T: Tr"},
      {"std::marker::PhantomData<fn() -> T>", "std::marker::PhantomData<fn() -> T>: Tr, T: Tr"},
      {"(T)", "(T): Tr, T: Tr"},
      {"TT", ""},
      {"a::T", ""},
      {"::T", ""},
      {"&'a u8", ""},
      {"u8", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bounds_for(c.ty, BoundMode::Both), squeeze(c.both)) << c.ty;
  }
  // The same field in the other modes: Fields and Generics each give one half of what Both writes,
  // and None gives neither.
  EXPECT_EQ(bounds_for("Vec<T>", BoundMode::Fields), "Vec<T>:Tr");
  EXPECT_EQ(bounds_for("Vec<T>", BoundMode::Generics), "T:Tr");
  EXPECT_EQ(bounds_for("Vec<T>", BoundMode::None), "");
}

TEST(Shape, BoundsListEachTypeOnceAndOnlyKeptBindings) {
  // `T` and `Vec<T>` each occur twice, across variants as well as within one, and `V` occurs once
  // skipped and once kept.
  const char* item =
      "enum E<T, U, V> { A { a: T, b: Vec<T>, c: T }, B(Vec<T>, #[skip] Option<U>), C(#[skip] V, V) }";
  struct Case {
    BoundMode mode;
    bool drop;
    const char* where;
  };
  // In mode Both each field adds its type and then its parameters, before the next field is looked
  // at, which is why `U` comes before `V`. Dropping `Option<U>` removes the bound on `U` too,
  // since no other field mentions it, whereas `V` survives through the second field of `C`.
  std::vector<Case> cases = {
      {BoundMode::Fields, false, "T: Tr, Vec<T>: Tr, Option<U>: Tr, V: Tr"},
      {BoundMode::Generics, false, "T: Tr, U: Tr, V: Tr"},
      {BoundMode::Both, false, "T: Tr, Vec<T>: Tr, Option<U>: Tr, U: Tr, V: Tr"},
      {BoundMode::Fields, true, "T: Tr, Vec<T>: Tr, V: Tr"},
      {BoundMode::Generics, true, "T: Tr, V: Tr"},
      {BoundMode::Both, true, "T: Tr, Vec<T>: Tr, V: Tr"},
  };
  for (const auto& c : cases) {
    DeriveShape s = shape_of(item);
    set_bound_mode(s, c.mode);
    if (c.drop) keep_bindings(s, [](const FieldBinding& b) { return !has_attr(b, "skip"); });
    std::string expected = std::string("const _: () = { impl<T, U, V> Tr for E<T, U, V> where ") + c.where + " {} };";
    EXPECT_TRUE(same_as(wrap_impl(s, toks("Tr"), TokenStream()), expected)) << c.where;
  }
}

TEST(Shape, ExpandImplTemplate) {
  DeriveShape s = shape_of("struct W<'a, T> where T: Copy { x: &'a T }");
  // Leaves out a bound on `&'a T`, so the clauses below show only the parameter bound.
  set_bound_mode(s, BoundMode::Generics);
  // Two impls in one template, each expanded on its own. `gen` disappears, the attributes stay in
  // front of `impl`, and `@Self` becomes the item's name with its arguments.
  TokenStream tpl = toks(
      "#[allow(unused)] #[inline] gen impl<'__ast, __V> Walk<'__ast, __V> for @Self where __V: Vis<'__ast>, "
      "{ fn f() {} } "
      "gen impl<__V> WalkMut<__V> for @Self { fn g() {} }");
  // Within the lifetimes, and again within the other parameters, the template's come before the
  // item's. The where clause runs from the template's predicates to the item's and then the
  // bounds. Each bound repeats the trait of its own impl with its arguments: `Walk<'__ast, __V>`
  // in the first, `WalkMut<__V>` in the second.
  EXPECT_TRUE(same_as(expand_impl_template(s, tpl),
                      "const _: () = { "
                      "#[allow(unused)] #[inline] impl<'__ast, 'a, __V, T> Walk<'__ast, __V> for W<'a, T> "
                      "where __V: Vis<'__ast>, T: Copy, T: Walk<'__ast, __V> { fn f() {} } "
                      "impl<'a, __V, T> WalkMut<__V> for W<'a, T> where T: Copy, T: WalkMut<__V> { fn g() {} } "
                      "};"));

  // Added parameters and predicates follow the item's.
  DeriveShape p = shape_of("struct P;");
  add_impl_param(p, syntax::parse_template<syntax::GenericParam>("'__x"));
  add_impl_predicate(p, syntax::parse_template<syntax::WherePredicate>("'__x: 'static"));
  EXPECT_TRUE(same_as(expand_impl_template(p, toks("gen impl<G> Tr<G> for @Self where G: Copy { }")),
                      "const _: () = { impl<'__x, G> Tr<G> for P where G: Copy, '__x: 'static { } };"));
  // Expanding `p` a second time shows that the first expansion left it unchanged: `G` and its
  // predicate came from the earlier template and do not reappear.
  EXPECT_TRUE(same_as(expand_impl_template(p, toks("gen impl Tr for @Self {}")),
                      "const _: () = { impl<'__x> Tr for P where '__x: 'static {} };"));
}

TEST(Shape, MalformedImplTemplateAborts) {
  DeriveShape s = shape_of("struct S;");
  // In turn: `gen` is missing, `Self` lacks its `@`, there is no body block, and a stray token
  // follows a complete impl.
  for (const char* bad : {"impl Tr for @Self {}", "gen impl Tr for Self {}", "gen impl Tr for @Self", "gen impl Tr for @Self {} x"}) {
    EXPECT_THROW(expand_impl_template(s, toks(bad)), AbortExpansion) << bad;
  }
  // An empty template is not an error; it gives an empty const block.
  EXPECT_TRUE(same_as(expand_impl_template(s, TokenStream()), "const _: () = {};"));
}

TEST(Shape, UnionIsRefusedSpanningTheItem) {
  const char* text = "#[repr(C)] pub union U { a: u8, b: u16 }";
  try {
    shape_of(text);
    // Reached only if no exception was thrown. It records the failure and returns from the test,
    // so the handler below does not run.
    FAIL() << "no error";
  } catch (const SpannedError& e) {
    EXPECT_EQ(e.message(), "unexpected unsupported untagged union");
    // The span covers the attribute and the visibility too: it starts at the `#`, byte 0, and ends
    // one past the closing brace, which is the length of the text.
    EXPECT_EQ(e.span().lo, 0u);
    EXPECT_EQ(e.span().hi, std::string_view(text).size());
  }
}

}  // namespace
}  // namespace tessoc::shape

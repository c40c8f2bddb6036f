// Accepted inputs per node kind: each parses whole and prints back to the
// same tokens.
#include "test_util.h"

namespace tessoc::syntax {
namespace {

using testing::round_trips;

// Runs lists of Rust fragments through round_trips, with one test for each node type. Every string
// is lexed, parsed whole, printed and compared by tokens, and then a copy of the node is printed
// and compared as well. A string must be a complete node, because leftover tokens fail the parse.
// The checks cover acceptance and printed tokens, not the shape of the tree. Failures are
// expectations, so one bad string does not hide those after it.
TEST(RoundTrip, Types) {
  // Some pairs differ by little: `(T)` is a parenthesized type and `(T,)` a tuple of one, so the
  // comma has to survive. In `Vec<Vec<u8>>` the final `>>` closes two lists and is no shift, and
  // `&&str` is a reference to a reference.
  for (const char* s : {
           "u8", "::std::vec::Vec<T>", "Vec<Vec<u8>>", "HashMap<K, V, S>", "&'a mut [T]", "&&str", "*const u8",
           "*mut *const T", "[u8; 4]", "[T; N + 1]", "[u8; { 3 }]", "()", "(T,)", "(A, B, C)", "(T)", "!", "_",
           "fn()", "fn(u8) -> u16", "unsafe extern \"C\" fn(*const u8, ...) -> i32", "for<'a> fn(&'a str) -> &'a str",
           "extern fn(x: u8, _: u16)", "dyn Trait", "dyn Trait + Send + 'static", "dyn for<'a> Fn(&'a T) -> bool",
           "impl Iterator<Item = u8> + '_", "impl Fn(A, B) -> C", "Box<dyn Fn() -> u8 + Send>", "<T as Trait>::Assoc",
           "<T>::Assoc", "<Vec<T> as IntoIterator>::Item", "T::Assoc<'a>", "Foo<'a, 'b, T, 3, { N }, -1>",
           "Foo<Item: Clone + 'a>", "Foo<Assoc<'a> = u8>", "Foo<N = 3>", "mac!(u8)", "a::b::mac![x]",
           "Option<Box<dyn std::error::Error + Send + Sync>>", "impl ?Sized + ~const Drop", "impl use<'a, T> + Sized",
           "Trait + Send", "Vec::<u8>", "fn(&self)", "dyn (Trait) + Send", "&'static dyn Fn(&mut Formatter<'_>) -> Result",
       })
    EXPECT_TRUE(round_trips<Type>(s));
}

TEST(RoundTrip, Expressions) {
  // `x.0.1` is two field accesses, although `0.1` alone would read as a float. `a - -b` has a
  // binary and then a unary minus. After an `if` or `match` head the brace opens the body, not a
  // struct literal, and a match arm with a block body needs no comma after it.
  for (const char* s : {
           "1", "-1", "a + b * c - d / e % f", "a << 1 | b >> 2 & c ^ d", "a && b || !c", "a == b", "a <= b",
           "x = y = z", "x += 1", "x <<= 2", "a as u8 as u16", "&mut *x", "&raw const x", "&&x", "**p",
           "f(a, b,)", "x.y.z", "x.0.1", "t.0", "x.f::<T>(1)", "v[i][j]", "x?.y?", "fut.await?", "a..b", "..b",
           "a..", "..", "a..=b", "..=b", "S { a: 1, b, ..Default::default() }", "S { 0: x }", "S { a, .. }",
           "[1, 2, 3]", "[0u8; 32]", "[]", "(1,)", "(a, b)", "()", "(a)", "{ let x = 1; x }", "unsafe { f() }",
           "async move { x.await }", "const { N * 2 }", "|x| x + 1", "|a: u8, b| -> u16 { a as u16 }",
           "move || {}", "async |x| x", "for<'a> |x: &'a u8| *x", "if a { b } else if c { d } else { e }",
           "if let Some(x) = y && x > 0 { x } else { 0 }", "match x { 0 => a, 1 | 2 => { b } _ if c => d, }",
           "match x { Some(y) => y, None => return }", "while let Some(x) = it.next() { sum += x; }",
           "'outer: loop { break 'outer 5; }", "for (i, x) in v.iter().enumerate() { continue; }",
           "'a: { break 'a; }", "return", "return Some(x)", "break", "continue 'a", "yield x", "vec![1, 2]",
           "format!(\"{}\", x)", "<T as Default>::default()", "Vec::<u8>::new()", "a.b().c()?.d", "_",
           "x = match y { _ => 1 }", "#[allow(x)] f()", "S::<T> { a }", "&mut [1, 2][..]", "!x.is_empty()",
           "-x.abs()", "a - -b", "f()()", "(|| 1)()", "x as *const u8 as usize", "loop {}.await",
           "if x {} else {}", "self.0", "Self { x }", "super::f()", "crate::X", "matches!(x, Some(_))",
           "a.iter().map(|x| x * 2).filter(|&x| x > 2).collect::<Vec<_>>()",
       })
    EXPECT_TRUE(round_trips<Expr>(s));
}

TEST(RoundTrip, Patterns) {
  // Range bounds may be literals, signed literals or paths, and either side may be absent. The
  // leading bar of `| A | B` means nothing to the match, but must be kept for the tokens to agree.
  for (const char* s : {
           "x", "mut x", "ref x", "ref mut x", "x @ Some(_)", "x @ 1..=5", "_", "..", "1", "-1", "'a'", "\"s\"",
           "true", "1..=5", "1..5", "1..", "..=5", "'a'..='z'", "A::B..=A::C", "None", "a::B", "<T>::C",
           "(a, b)", "(a,)", "(a)", "()", "Some(x)", "S(a, .., b)", "S { a, b: c, ref mut d, .. }", "S { 0: x }",
           "[a, b]", "[first, .., last]", "[x, rest @ ..]", "&x", "&mut x", "&&(a, b)", "A | B", "| A | B",
           "Some(A | B)", "m!(x)", "const { 3 }", "box x", "self",
       })
    EXPECT_TRUE(round_trips<Pat>(s));
}

TEST(RoundTrip, Statements) {
  // Covers statements with and without a final semicolon: `f()` stands as a block's last
  // expression, `if a {} else {}` needs none, and `;` alone is an empty statement.
  for (const char* s : {
           "let x = 1;", "let x: u8;", "let (a, b) = t;", "let Some(x) = y else { return; };", "x;", "f()", ";",
           "fn f() {}", "struct S;", "use a::b;", "m! { x }", "m!(x);", "#[cfg(x)] let y = 2;",
           "if a {} else {}", "match x {}",
       })
    EXPECT_TRUE(round_trips<Stmt>(s));
}

TEST(RoundTrip, Blocks) {
  // In Rust a block-like expression at the start of a statement ends that statement. So `*b` after
  // `if a {}` is a dereference, `(a, b)` after a match is a tuple and not call arguments, and `-
  // 1` after `{}` is a negative number. A following `.` or `?` carries the expression on, as in
  // `unsafe { f() }.g()`. After `const`, `unsafe` or `async`, the next token tells a block from an
  // item.
  for (const char* s : {
           "{}", "{ 1 }", "{ #![allow(x)] a; b }", "{ if a {} *b = 1; }", "{ match x {} (a, b) }",
           "{ {} - 1 }", "{ m! {} [1] }", "{ loop {} x }", "{ unsafe { f() }.g(); }", "{ let x = if a { 1 } else { 2 }; }",
           "{ x.f() ? ; }", "{ fn inner() {} inner() }", "{ 'a: loop {} }", "{ const X: u8 = 1; X }",
           "{ static S: u8 = 0; }", "{ const { 1 } }", "{ unsafe fn f() {} }", "{ async fn f() {} }",
           "{ async { 1 }.await }", "{ impl X {} }",
       })
    EXPECT_TRUE(round_trips<Block>(s));
}

TEST(RoundTrip, Visibility) {
  // Only `crate`, `self` and `super` may stand alone in the parentheses; longer paths need `in`.
  for (const char* s : {"pub", "pub(crate)", "pub(self)", "pub(super)", "pub(in crate::a)", "pub(in ::a::b)"})
    EXPECT_TRUE(round_trips<Visibility>(s));
}

TEST(RoundTrip, Attributes) {
  // An attribute is a path alone, a path with a delimited list in any of the three brackets, or a
  // path with `=` and a value. That value may be a macro call as well as a literal.
  for (const char* s : {"#[inline]", "#[doc = \"x\"]", "#[derive(Debug, Clone)]", "#[a::b(c = 1)]", "#[x[y]]",
                        "#[x{y}]", "#[path = concat!(\"a\", \"b\")]", "#[unsafe(no_mangle)]", "#[cfg_attr(x, y(z))]"})
    EXPECT_TRUE(round_trips<Attribute>(s));
}

TEST(RoundTrip, Generics) {
  // `<>` declares no parameters, yet both brackets must be printed back. In `const N: usize = 3>`
  // the `>` closes the list and is no comparison, while a default with operators is written in
  // braces.
  for (const char* s : {"", "<>", "<T>", "<'a, 'b: 'a, T: 'a + Clone, const N: usize>", "<T = u8, const N: usize = 3>",
                        "<#[may_dangle] T>", "<T: ?Sized>", "<F: for<'a> Fn(&'a u8)>", "<T: Iterator<Item: Copy>,>",
                        "<const N: usize = { 1 + 2 }>"})
    EXPECT_TRUE(round_trips<Generics>(s));
}

TEST(RoundTrip, WhereClauses) {
  // `where T:` is legal with no bounds, so the colon is kept. `'a + Send: B` starts like a
  // lifetime predicate, but the `+` before the colon makes its left side a type.
  for (const char* s : {"where T: Clone", "where T: Clone, U: Copy,", "where 'a: 'b + 'c", "where for<'a> F: Fn(&'a T)",
                        "where Vec<T>: Debug, <T as X>::Y: Z", "where T:",
                        "where dyn A + Send: B", "where A<T> +: B", "where 'a + Send: B",
                        // The binder before or after `?`, kept where it was written.
                        "where T: for<'a> ?i,", "where T: ?for<'a> Sized"})
    EXPECT_TRUE(round_trips<WhereClause>(s));
}

TEST(RoundTrip, DeriveItems) {
  // `struct S;`, `struct S {}` and `struct S();` have no fields but are three distinct forms. The
  // where clause comes after tuple fields and before braced ones. In `pub (A, B)` the parentheses
  // are the field's tuple type, while in `pub(crate) (A, B)` the first pair belongs to the
  // visibility.
  for (const char* s : {
           "struct S;", "struct S {}", "struct S();", "pub struct S<T>(pub T, pub(crate) u8) where T: Clone;",
           "struct S<T> where T: Clone { a: T }", "struct S<'a> { #[attr] pub a: &'a str, b: Vec<u8>, }",
           "enum E {}", "enum E { A, B(u8), C { x: u8 }, D = 3, }", "#[repr(u8)] enum E { A = 1 << 2, B = -1 }",
           "enum E<T> where T: X { A(T) }", "union U { a: u8, b: u16 }", "struct S(pub (A, B));",
           "struct S(pub(crate) (A, B));", "/// doc\n#[derive(X)]\npub(crate) struct S { /// f\n f: u8 }",
           "struct S { a: u8 = 3 }",
       })
    EXPECT_TRUE(round_trips<DeriveItem>(s));
}

TEST(RoundTrip, ImplBlocks) {
  // The `<` after `impl` usually opens the generics, but in `impl <T as A>::B {}` it starts a
  // qualified type, which `as` gives away. Functions without a body and types with only bounds are
  // accepted as syntax, though the compiler refuses them later in an impl.
  for (const char* s : {
           "impl X {}", "impl<T> X<T> {}", "impl<T: Clone> Trait for X<T> where T: Copy { }", "unsafe impl Send for X {}",
           "impl !Send for X {}", "impl<'a> X<'a> { #![allow(x)] }", "impl <T as A>::B {}",
           "impl X { const N: usize = 3; type T = u8; fn f(&self) {} m!(); n! {} }",
           "impl X { pub(crate) const fn f() -> u8 { 1 } default fn g() {} }",
           "impl X { fn f(self) {} fn g(mut self) {} fn h(&'a mut self) {} fn i(self: Box<Self>) {} }",
           "impl X { type A<'a> = &'a u8 where Self: 'a; const B: u8; fn c(); type D: Bound; }",
           "impl X { unsafe extern \"C\" fn f(a: u8, ...) {} async fn g() {} }",
           "impl const Trait for X {}",
       })
    EXPECT_TRUE(round_trips<ItemImpl>(s));
}

TEST(RoundTrip, Items) {
  // Several items share their first word: `extern` starts a crate import, a foreign block or a
  // function, and `const` a constant or a function. `union`, `auto` and `macro_rules` are ordinary
  // identifiers to the lexer and gain meaning only from what follows. A macro item in braces ends
  // by itself, while one in parentheses or brackets takes a semicolon.
  for (const char* s : {
           "fn f() {}", "pub async unsafe fn f<T>(x: T) -> T where T: Copy { x }", "extern \"C\" fn f() {}",
           "const fn f() {}", "fn f(#[attr] x: u8, (a, b): (u8, u8), _: u8, mut y: u8, ref z: u8) {}",
           "trait T {}", "pub unsafe trait T<A>: Super + 'static where A: X { type B; const C: u8 = 1; fn d(&self); fn e() {} }",
           "auto trait T {}", "trait A = B + C;", "mod m;", "mod m { #![allow(x)] fn f() {} }",
           "use a::b::{c, d as e, f::*, self};", "use ::std::io;", "use a as _;", "pub use super::*;",
           "const X: u8 = 1;", "const _: () = ();", "static mut X: u8 = 0;", "type T<A> = Vec<A>;",
           "extern crate foo;", "extern crate foo as bar;", "extern \"C\" { fn f(x: u8, ...) -> u8; static X: u8; type T; }",
           "unsafe extern \"C\" { pub safe fn f(); }", "macro_rules! m { () => {}; }", "macro_rules! m ( () => {} );",
           "m! { x }", "m!(x);", "a::m![x];", "struct S;", "union U { a: u8 }",
       })
    EXPECT_TRUE(round_trips<Item>(s));
}

TEST(RoundTrip, Signatures) {
  // A signature stops before the body or semicolon, so neither may appear here. The second string
  // has the qualifiers in the one order Rust allows.
  for (const char* s : {"fn f()", "const async unsafe extern \"C\" fn f<'a, T>(&'a self, x: T, ...) -> u8 where T: X",
                        "fn f(self: &Self)", "fn f(mut self: Box<Self>)", "fn f(args: ...)"})
    EXPECT_TRUE(round_trips<Signature>(s));
}

}  // namespace
}  // namespace tessoc::syntax

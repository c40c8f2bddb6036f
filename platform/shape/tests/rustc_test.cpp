// Generated impls for many item shapes, compiled by rustc.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "syntax/syntax.h"
#include "test_util.h"
#include "tokens/template.h"

namespace tessoc::shape {
namespace {

using testing::shape_of;
using testing::toks;

// Generates trait impls for a table of item texts and has rustc compile them, so a wrong pattern,
// bound or parameter order shows up as a compile error. impls_for turns one item into a token
// stream of impls, taking a new shape for each group of settings because settings change the shape
// in place. The test joins the trait declarations, the items and their impls into one source,
// writes it to a scratch directory and expects rustc to exit with 0. Every impl must therefore
// match a trait declared here.
const char* kTraits = R"(
#![allow(warnings)]
pub trait Tr { fn visit(&self); }
pub trait TrMut { fn visit_mut(&mut self); }
pub trait Rebuild: Sized { fn rebuild(self) -> Self; }
pub trait Vis<'a> {}
pub trait Walk<'a, V> { fn walk(&'a self, v: &mut V); }
pub trait WalkMut<V> { fn walk_mut(&mut self, v: &mut V); }
pub trait Coder {}
pub trait Coded<'c, E: Coder> { fn code(&self, e: &'c mut E); }
pub trait Tr2<X> { type X; }
)";

// Items of every shape the derives meet; `#[skip]` marks dropped fields.
const char* kItems[] = {
    "struct Unit;",
    "struct Tuple(u8, u32);",
    "struct Named { a: u8, r#type: u32 }",
    "struct EmptyBraced {}",
    "struct EmptyTuple();",
    "struct Gen<'a, 'b: 'a, T: Clone + 'a = u8, const N: usize = 3> where T: Copy { a: &'a [T; N], b: Vec<T>, "
    "c: [u8; N], d: &'b u8 }",
    "struct Mixed<const N: usize, T> { a: [T; N] }",
    "struct Unsized<T: ?Sized> { b: Box<T> }",
    "struct Hrtb<F> where for<'x> F: Fn(&'x u8), { f: F }",
    "struct Assoc<T: Iterator> { it: T, item: Option<T::Item>, q: Option<<T as Iterator>::Item> }",
    "struct FnPtr<T, U> { f: fn(T) -> U, d: Box<dyn Fn(T) -> U> }",
    "struct Phantom<T> { p: std::marker::PhantomData<fn() -> T> }",
    "struct Dropped<T, U> { a: T, #[skip] b: U }",
    "struct TupleDropped<T>(#[skip] u8, T, #[skip] Vec<T>);",
    "enum Empty {}",
    "enum One<T> { V(T) }",
    "enum Many<'a, T, U: Default> where U: Clone { A, B(T, &'a U), C { x: Option<T>, r#type: U }, D {}, E(), "
    "F { #[skip] s: T, t: u8 } }",
    "pub(crate) enum Disc { A = 1, B = 5 }",
};

// The impls generated for one item, each with different settings.
TokenStream impls_for(const std::string& item) {
  // Removes bindings marked `#[skip]` from patterns and bounds alike: in `Dropped<T, U>` only the
  // dropped field mentions `U`, so the impl puts no trait bound on `U`.
  auto drop_skip = [](DeriveShape& s) {
    keep_bindings(s, [](const FieldBinding& b) {
      for (const auto& a : binding_field(b).attrs) {
        if (syntax::path_equals(syntax::attr_path(a), "skip")) return false;
      }
      return true;
    });
  };
  // `let _ = x` names the variable without moving it, so the same body compiles for every binding
  // style.
  auto use_binding = [](const FieldBinding& b) { return expand_template("let _ = #b;", {{"b", b}}); };
  TokenStream out;

  DeriveShape ref = shape_of(item);
  drop_skip(ref);
  out.extend(wrap_impl(ref, toks("Tr"),
                       expand_template("fn visit(&self) { match *self { #arms } }",
                                       {{"arms", match_bindings(ref, use_binding)}})));

  // Fields mode bounds whole field types: for `Gen`, `b: Vec<T>` gives `Vec<T>: TrMut`, while `d:
  // &'b u8` mentions no type parameter and gives nothing.
  DeriveShape mut = shape_of(item);
  drop_skip(mut);
  set_bound_mode(mut, BoundMode::Fields);
  set_binding_style(mut, BindingStyle::RefMut);
  out.extend(wrap_impl(mut, toks("TrMut"),
                       expand_template("fn visit_mut(&mut self) { match *self { #arms } }",
                                       {{"arms", match_bindings(mut, use_binding)}})));

  // drop_skip is not applied here: construction fills in every field, and a dropped one would name
  // a variable its pattern never bound.
  DeriveShape mv = shape_of(item);
  set_bound_mode(mv, BoundMode::Generics);
  set_binding_style(mv, BindingStyle::Move);
  TokenStream rebuild = match_variants(mv, [](const VariantView& v) {
    return construct_variant(v, [](const FieldBinding& b) { return expand_template("#b", {{"b", b}}); });
  });
  out.extend(wrap_impl(mv, toks("Rebuild"),
                       expand_template("fn rebuild(self) -> Self { match self { #arms } }", {{"arms", rebuild}})));

  DeriveShape walk = shape_of(item);
  set_bound_mode(walk, BoundMode::Generics);
  // The arms are finished tokens once returned, so they keep `ref` when the shape is restyled
  // below. Building them after that call would put `ref mut` behind a `&self` receiver.
  TokenStream arms = match_bindings(walk, use_binding);
  set_binding_style(walk, BindingStyle::RefMut);
  TokenStream mut_arms = match_bindings(walk, use_binding);
  out.extend(expand_impl_template(
      walk, expand_template("#[allow(unused)] gen impl<'__x, __V> Walk<'__x, __V> for @Self where __V: Vis<'__x>, "
                            "{ fn walk(&'__x self, v: &mut __V) { match *self { #arms } } } "
                            "gen impl<__V> WalkMut<__V> for @Self { fn walk_mut(&mut self, v: &mut __V) { "
                            "match *self { #mut_arms } } }",
                            {{"arms", arms}, {"mut_arms", mut_arms}})));

  DeriveShape coded = shape_of(item);
  set_bound_mode(coded, BoundMode::Both);
  add_impl_param(coded, syntax::parse_template<syntax::GenericParam>("__E: Coder"));
  // Added after a type parameter on purpose: the wrapper must still print `'__c` before `__E`, as
  // Rust requires lifetimes first.
  add_impl_param(coded, syntax::parse_template<syntax::GenericParam>("'__c"));
  add_impl_predicate(coded, syntax::parse_template<syntax::WherePredicate>("__E: 'static"));
  out.extend(wrap_impl(coded, toks("Coded<'__c, __E>"), toks("fn code(&self, e: &'__c mut __E) {}")));
  return out;
}

// Tries the bare command, found through PATH, before the fixed directory. Returns an empty string
// when neither runs.
std::string find_rustc() {
  for (std::string dir : {std::string(), std::string("/root/.cargo/bin/")}) {
    std::string cmd = dir + "rustc --version >/dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0) return dir + "rustc";
  }
  return {};
}

TEST(Rustc, GeneratedImplsCompile) {
  std::string rustc = find_rustc();
  ASSERT_FALSE(rustc.empty()) << "rustc not found on PATH nor in /root/.cargo/bin";

  // The traits come first because their text opens with an inner attribute, which must precede all
  // items. Everything shares one crate, so each item needs a name of its own.
  std::string source = kTraits;
  for (const char* item : kItems) {
    // `skip` is no attribute rustc knows, so the item is written without it.
    std::string plain = item;
    // 8 is the length of `#[skip] ` with its trailing space, so `#[skip] b: U` becomes `b: U`.
    // impls_for still receives the marked text.
    for (size_t p; (p = plain.find("#[skip] ")) != std::string::npos;) plain.erase(p, 8);
    source += plain + "\n" + print_pretty(impls_for(item)) + "\n";
  }

  // The process id keeps simultaneous runs out of each other's directory.
  auto dir = std::filesystem::temp_directory_path() / ("shape_rustc_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string file = (dir / "generated.rs").string();
  // The temporary stream closes at the end of this statement, so the file is complete before rustc
  // opens it.
  std::ofstream(file) << source;
  // Emitting only metadata still type-checks the impls but skips code generation. rustc reports on
  // stderr, which is redirected because popen captures only stdout.
  std::string cmd = rustc + " --edition 2021 --crate-type lib --emit=metadata --out-dir " + dir.string() + " " +
                    file + " 2>&1";
  std::string output;
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buf[4096];
  while (size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // Reached only after reading to end of file, so rustc cannot block on a full pipe.
  int status = pclose(pipe);
  EXPECT_EQ(status, 0) << output << "\n---- source ----\n" << source;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tessoc::shape

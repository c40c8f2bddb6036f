// Expansion tests of the `extension` attribute: the trait declared from each
// kind of impl item, the header scrubbing of parameters, spans, and the
// syntax errors that replace the whole item.
#include "extension.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "plugin/host.h"
#include "test_util.h"
#include "tokens/printer.h"
#include "tokens/token.h"

namespace tessoc::macros {
namespace {

using testing::lex_ok;

// Spans carry the file number their text was lexed under, so these two values let a test tell a
// token of the attribute arguments from a token of the item. Expected texts are lexed under 0, and
// ErrorCase uses 0 for the call site, so neither constant may become 0.
constexpr uint32_t kArgsFile = 1;
constexpr uint32_t kItemFile = 2;

// Lexes the two texts under separate file numbers and runs the expansion against a fresh host, so
// no case depends on an earlier one. Offsets in the resulting spans count from the start of the
// text concerned, not from a joined source.
TokenStream expand(std::string_view args, std::string_view item) {
  plugin::OfflineHost host;
  return extension(host, lex_ok(args, kArgsFile), lex_ok(item, kItemFile));
}

struct ExpansionCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters,
  // digits and underscores, as GoogleTest requires of parameter names.
  const char* name;
  const char* args;
  const char* item;
  const char* expected;
};

class Expansion : public ::testing::TestWithParam<ExpansionCase> {};

// The expected text goes through the same lexer as the input, so its spacing and line breaks are
// free. It is lexed under file 0 while copied tokens belong to file 2, so this checks the tokens
// and not where they point; GeneratedPiecesPointIntoTheInput covers the spans.
TEST_P(Expansion, MatchesExpectedTokens) {
  const ExpansionCase& c = GetParam();
  TokenStream out = expand(c.args, c.item);
  TokenStream want = lex_ok(c.expected, 0);
  EXPECT_TRUE(same_tokens(out, want)) << "got:  " << print_tokens(out) << "\nwant: " << print_tokens(want);
}

// An expected text holds the trait followed by the impl. The impl repeats the block's items
// untouched, even `pub` and `mut self`, while the trait side is reduced. Unnamed patterns take the
// parameter's position, with the receiver counted: after `&self`, `(a, b)` is `__arg1` and `_` is
// `__arg2`, but with no receiver `Point { x, .. }` is `__arg0`. A simple binding keeps its name
// and still uses up a position, so `z` at 1 is followed by `&w` as `__arg2`.
const ExpansionCase kExpansions[] = {
    {"lifetime_parameters", "pub trait FooExt<'a>", "impl<'a> Foo<'a> { fn get(&self) -> &'a u32 { self.0 } }",
     "pub trait FooExt<'a> { fn get(&self) -> &'a u32; }"
     "impl<'a> FooExt<'a> for Foo<'a> { fn get(&self) -> &'a u32 { self.0 } }"},
    {"empty_block_private_trait", "trait Ext", "impl Foo {}", "trait Ext {} impl Ext for Foo {}"},
    {"restricted_visibility", "pub(in crate::a) trait Ext", "impl Foo {}",
     "pub(in crate::a) trait Ext {} impl Ext for Foo {}"},
    {"block_attributes_stand_before_trait", "pub(crate) trait Ext",
     "/// Extra methods.\n#[allow(unused)]\n#[cfg(all())]\nimpl Foo { fn f(&self) {} }",
     "/// Extra methods.\n#[allow(unused)]\n#[cfg(all())]\npub(crate) trait Ext { fn f(&self); }"
     "impl Ext for Foo { fn f(&self) {} }"},
    {"impl_generics_and_where_clause", "trait Ext<T>",
     "impl<T: Clone, const N: usize> Wrap<T, N> where T: Copy { fn n(&self) -> usize { N } }",
     "trait Ext<T> { fn n(&self) -> usize; }"
     "impl<T: Clone, const N: usize> Ext<T> for Wrap<T, N> where T: Copy { fn n(&self) -> usize { N } }"},
    {"method_attributes_doc_and_must_use_kept", "trait Ext",
     "impl Foo {\n"
     "  /// Reads it.\n  #[inline]\n  #[must_use]\n  #[cfg(all())]\n  pub fn read(&self) -> u8 { 0 }\n"
     "  #[doc(hidden)]\n  #[must_use = \"why\"]\n  #[allow(unused)]\n  fn hidden(&self) {}\n"
     "}",
     "trait Ext {\n"
     "  /// Reads it.\n  #[must_use]\n  fn read(&self) -> u8;\n"
     "  #[doc(hidden)]\n  #[must_use = \"why\"]\n  fn hidden(&self);\n"
     "}\n"
     "impl Ext for Foo {\n"
     "  /// Reads it.\n  #[inline]\n  #[must_use]\n  #[cfg(all())]\n  pub fn read(&self) -> u8 { 0 }\n"
     "  #[doc(hidden)]\n  #[must_use = \"why\"]\n  #[allow(unused)]\n  fn hidden(&self) {}\n"
     "}"},
    {"receivers", "trait Ext",
     "impl Foo {"
     "  fn take(mut self) {}"
     "  fn get(&mut self) {}"
     "  fn borrowed(&'a mut self) {}"
     "  fn boxed(mut self: Box<Self>) {}"
     "  fn typed(self: &Self) {}"
     "  fn plain(self) {}"
     "}",
     "trait Ext {"
     "  fn take(self);"
     "  fn get(&mut self);"
     "  fn borrowed(&'a mut self);"
     "  fn boxed(self: Box<Self>);"
     "  fn typed(self: &Self);"
     "  fn plain(self);"
     "}"
     "impl Ext for Foo {"
     "  fn take(mut self) {}"
     "  fn get(&mut self) {}"
     "  fn borrowed(&'a mut self) {}"
     "  fn boxed(mut self: Box<Self>) {}"
     "  fn typed(self: &Self) {}"
     "  fn plain(self) {}"
     "}"},
    {"parameter_patterns", "trait Ext",
     "impl Foo { fn f(&self, (a, b): (u32, u32), _: bool, mut x: u32, ref y: u8) {} }",
     "trait Ext { fn f(&self, __arg1: (u32, u32), __arg2: bool, x: u32, y: u8); }"
     "impl Ext for Foo { fn f(&self, (a, b): (u32, u32), _: bool, mut x: u32, ref y: u8) {} }"},
    {"more_patterns_and_positions_without_receiver", "trait Ext",
     "impl Foo { fn g(Point { x, .. }: Point, ref mut z @ 1..=3: u8, &w: &u8, [p, q]: [u8; 2],"
     " #[allow(unused)] mut r#type: u8, (v): u8, S(s): S,) {} }",
     "trait Ext { fn g(__arg0: Point, z: u8, __arg2: &u8, __arg3: [u8; 2],"
     " #[allow(unused)] r#type: u8, __arg5: u8, __arg6: S,); }"
     "impl Ext for Foo { fn g(Point { x, .. }: Point, ref mut z @ 1..=3: u8, &w: &u8, [p, q]: [u8; 2],"
     " #[allow(unused)] mut r#type: u8, (v): u8, S(s): S,) {} }"},
    {"signature_qualifiers_kept", "trait Ext",
     "impl Foo { pub(crate) const unsafe extern \"C\" fn f<'b, T: Copy>(&'b self, t: T) -> T"
     " where T: Default { t } async fn g(&self) {} }",
     "trait Ext { const unsafe extern \"C\" fn f<'b, T: Copy>(&'b self, t: T) -> T where T: Default;"
     " async fn g(&self); }"
     "impl Ext for Foo { pub(crate) const unsafe extern \"C\" fn f<'b, T: Copy>(&'b self, t: T) -> T"
     " where T: Default { t } async fn g(&self) {} }"},
    {"constants_and_types", "trait Ext",
     "impl Foo {"
     "  /// The count.\n  #[allow(unused)]\n  pub const N: usize = 3;"
     "  pub type Out = u32;"
     "  #[must_use]\n  type Gat<'x, T> = &'x [T] where T: 'x;"
     "  type Before<T> where T: Copy = Vec<T>;"
     "}",
     "trait Ext {"
     "  /// The count.\n  const N: usize;"
     "  type Out;"
     "  #[must_use]\n  type Gat<'x, T> where T: 'x;"
     "  type Before<T> where T: Copy;"
     "}"
     "impl Ext for Foo {"
     "  /// The count.\n  #[allow(unused)]\n  pub const N: usize = 3;"
     "  pub type Out = u32;"
     "  #[must_use]\n  type Gat<'x, T> = &'x [T] where T: 'x;"
     "  type Before<T> where T: Copy = Vec<T>;"
     "}"},
    {"macro_invocations", "trait Ext",
     "impl Foo { #[doc = \"m\"] #[cfg(all())] m!(x); n! { y } o![z]; }",
     "trait Ext { #[doc = \"m\"] m!(x); n! { y } o![z]; }"
     "impl Ext for Foo { #[doc = \"m\"] #[cfg(all())] m!(x); n! { y } o![z]; }"},
    {"unclassified_items_copied_whole", "trait Ext",
     "impl Foo { #[inline] fn no_body(&self); const C: u8; }",
     "trait Ext { #[inline] fn no_body(&self); const C: u8; }"
     "impl Ext for Foo { #[inline] fn no_body(&self); const C: u8; }"},
};

// The prefix is shared with the Errors suite below. The full names still differ, because
// GoogleTest appends the fixture's name to the prefix.
INSTANTIATE_TEST_SUITE_P(Extension, Expansion, ::testing::ValuesIn(kExpansions), testing::case_name);

// Where an error stands: a token of the arguments or the item (by its byte
// offset in that text), or the call site.
struct ErrorCase {
  const char* name;
  const char* args;
  const char* item;
  // The bare text, without the `compile_error!` wrapping that the test adds. It is put between
  // quotes unescaped, so a quote or backslash in it would have to be escaped here as well.
  const char* message;
  uint32_t file;  // 0: call site
  // Where the first output token's span must begin. It is compared only when `file` is not 0, so
  // the 0 in call-site rows checks nothing.
  uint32_t offset;
};

class Errors : public ::testing::TestWithParam<ErrorCase> {};

// Compares the whole output with the single macro call, so a trait or impl left beside the error
// would fail the case. The span is then read from the first token, the start of the `::core` path.
TEST_P(Errors, OnlyTheCompileErrorRemains) {
  const ErrorCase& c = GetParam();
  TokenStream out = expand(c.args, c.item);
  std::string want_text = std::string("::core::compile_error! { \"") + c.message + "\" }";
  EXPECT_TRUE(same_tokens(out, lex_ok(want_text, 0))) << print_tokens(out);
  // Fatal on purpose: the next line indexes the first token, which an empty stream does not have.
  ASSERT_FALSE(out.empty());
  Span span = out[0].span();
  EXPECT_EQ(span.file, c.file) << print_tokens(out);
  if (c.file != 0) {
    EXPECT_EQ(span.lo, c.offset) << print_tokens(out);
  }
}

// A missing token has no place of its own, so the "unexpected end of input" rows expect the call
// site, while a wrong token is pointed at directly. In `trait FooExt for` the word `trait` and its
// space fill bytes 0 to 5 and `FooExt` with its space 6 to 12, so `for` stands at 13. In the row
// with an impl of a trait, `Display` is read as the self type, and the `for` at 13 is found where
// the block should open. The last row has both texts wrong and expects the error of the arguments.
const ErrorCase kErrors[] = {
    {"no_arguments", "", "impl Foo {}", "unexpected end of input, expected `trait`", 0, 0},
    {"visibility_only", "pub", "impl Foo {}", "unexpected end of input, expected `trait`", 0, 0},
    {"keyword_missing", "pub FooExt", "impl Foo {}", "expected `trait`", kArgsFile, 4},
    {"no_path", "pub trait", "impl Foo {}", "unexpected end of input, expected identifier", 0, 0},
    {"tokens_after_path", "trait FooExt for", "impl Foo {}", "unexpected token", kArgsFile, 13},
    {"second_path", "trait A, B", "impl Foo {}", "unexpected token", kArgsFile, 7},
    {"not_an_impl", "trait Ext", "#[inline] fn f() {}", "expected `impl`", kItemFile, 10},
    {"trait_impl", "trait Ext", "impl Display for Foo {}", "expected curly braces", kItemFile, 13},
    {"tokens_after_block", "trait Ext", "impl Foo {} struct S;", "unexpected token", kItemFile, 12},
    {"bad_item_in_block", "trait Ext", "impl Foo { fn f(&self) {} + }", "expected item", kItemFile, 26},
    {"arguments_reported_first", "pub", "struct S;", "unexpected end of input, expected `trait`", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Extension, Errors, ::testing::ValuesIn(kErrors), testing::case_name);

// Token comparison cannot show where generated pieces point, so this walks one small expansion by
// index. Spans are half open: `(a, b)` begins at 23 and its closing parenthesis is byte 28, which
// gives 23 to 29.
TEST(ExtensionSpans, GeneratedPiecesPointIntoTheInput) {
  // "impl Foo { fn f(&self, (a, b): u8) { } }"
  //  0         10   15      23           36  40
  constexpr std::string_view item = "impl Foo { fn f(&self, (a, b): u8) { } }";
  TokenStream out = expand("trait Ext", item);
  // trait Ext { fn f (..) ; } impl ...
  ASSERT_GE(out.size(), 3u);
  // Index 2 is the trait's body, after `trait` and `Ext`. The size check above keeps the index in
  // range.
  const TokenTree& body = out[2];
  ASSERT_TRUE(body.is_group(Delimiter::Brace));
  const TokenStream& decl = body.stream();
  // The four trees are `fn`, `f`, the parameter group and the semicolon; a parenthesized group
  // counts as one tree. The fixed indices 0, 2 and 3 used below depend on this count.
  ASSERT_EQ(decl.size(), 4u) << print_tokens(decl);
  EXPECT_EQ(decl[0].span(), (Span{kItemFile, 11, 13}));  // `fn` copied from the input
  const TokenStream& params = decl[2].stream();
  // Found by name, because the receiver and its comma come before it in the group. The pointer
  // refers into `out`, which must stay alive and unchanged until the last check on it.
  const TokenTree* arg = nullptr;
  for (const TokenTree& t : params)
    if (t.is_ident("__arg1")) arg = &t;
  ASSERT_NE(arg, nullptr) << print_tokens(params);
  EXPECT_EQ(arg->span(), (Span{kItemFile, 23, 29}));  // the tuple pattern it replaces
  ASSERT_TRUE(decl[3].is_punct(';'));
  // The semicolon has no counterpart in the input, so it takes the span of the braces it stands
  // for: the opening one at 35, a space, and the closing one at 37.
  EXPECT_EQ(decl[3].span(), (Span{kItemFile, 35, 38}));  // the function's body
  EXPECT_TRUE(out[0].span().is_call_site());            // generated `trait`
}

// The input is balanced and lexes, so the depth has to be refused during expansion. Getting an
// answer back is part of the test, since recursion without a limit could exhaust the stack and end
// the whole test process.
TEST(ExtensionLimits, HostileNestingIsASpannedError) {
  std::string args = "trait Ext";
  std::string item = "impl Foo { fn f(&self, x: " + std::string(3000, '(') + "u8" + std::string(3000, ')') + ") {} }";
  TokenStream out = expand(args, item);
  std::string text = print_tokens(out);
  // The failure text is cut to 200 characters because the output could otherwise carry thousands
  // of parentheses into the log.
  EXPECT_NE(text.find("compile_error"), std::string::npos) << text.substr(0, 200);
  EXPECT_NE(text.find("nesting too deep"), std::string::npos) << text.substr(0, 200);
}

}  // namespace
}  // namespace tessoc::macros

// Where the host says an item ends (the syntax layer reads its header).
#include <gtest/gtest.h>

#include <sstream>

#include "host/expand.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace tessoc::host {
namespace {

// Table-driven checks of where items and statements end, plus a check that expanding a large file
// in pieces gives the same result as expanding it whole. The first two tests lex a short source,
// ask the host for an extent as indexes into the token stream, and compare that slice with the
// expected text lexed on its own. The last test builds a long input, runs it through a fresh
// expander once per mode, and compares both the printed text and the diagnostics.
struct Case {
  const char* source;
  // Empty when the source does not start an item; both pointers below are then null and are not
  // read.
  std::optional<ItemKind> kind;
  const char* item;  // the item's tokens, when one is found
  // Null means the result must carry SIZE_MAX as its body index, not merely that the check is
  // skipped.
  const char* body;  // its body group, if any
};

TEST(ItemAt, FindsKindAndExtent) {
  // Most sources have a trailing `x` or `y`, so an extent that runs too far shows up as extra
  // tokens. The body is not always the last tree: a tuple struct's is its parenthesised group,
  // with a where clause and `;` still to come. Braces in a const's value, a use list or a
  // macro_rules definition do not count as a body. A macro call such as `a::b!(x);` ends before
  // its `;`, while `macro_rules! m ( ... );` includes it.
  const Case cases[] = {
      {"struct A; fn f() {}", ItemKind::Struct, "struct A;", nullptr},
      {"pub(crate) struct A<T: Fn(u8) -> u8>(T) where T: Copy; x", ItemKind::Struct,
       "pub(crate) struct A<T: Fn(u8) -> u8>(T) where T: Copy;", "(T)"},
      {"struct A<F> where F: Fn(u8) { f: F } x", ItemKind::Struct, "struct A<F> where F: Fn(u8) { f: F }",
       "{ f: F }"},
      {"enum E { A = 1, B } x", ItemKind::Enum, "enum E { A = 1, B }", "{ A = 1, B }"},
      {"union U { a: u8 } x", ItemKind::Union, "union U { a: u8 }", "{ a: u8 }"},
      {"pub const unsafe extern \"C\" fn f() -> [u8; 2] { [0; 2] } x", ItemKind::Fn,
       "pub const unsafe extern \"C\" fn f() -> [u8; 2] { [0; 2] }", "{ [0; 2] }"},
      {"async fn f() {} x", ItemKind::Fn, "async fn f() {}", "{}"},
      {"impl<T: Fn() -> u8> X for Y<T> { fn g() {} } x", ItemKind::Impl, "impl<T: Fn() -> u8> X for Y<T> { fn g() {} }",
       "{ fn g() {} }"},
      {"unsafe impl Send for X {} x", ItemKind::Impl, "unsafe impl Send for X {}", "{}"},
      {"pub unsafe auto trait T {} x", ItemKind::Trait, "pub unsafe auto trait T {}", "{}"},
      {"trait T = Clone; x", ItemKind::TraitAlias, "trait T = Clone;", nullptr},
      {"mod m; x", ItemKind::Mod, "mod m;", nullptr},
      {"extern \"C\" { fn f(); } x", ItemKind::ForeignMod, "extern \"C\" { fn f(); }", "{ fn f(); }"},
      {"extern crate alloc as a; x", ItemKind::ExternCrate, "extern crate alloc as a;", nullptr},
      {"const X: S = S { a: 1 }; x", ItemKind::Const, "const X: S = S { a: 1 };", nullptr},
      {"const _: () = { }; x", ItemKind::Const, "const _: () = { };", nullptr},
      {"static mut X: u8 = 0; x", ItemKind::Static, "static mut X: u8 = 0;", nullptr},
      {"type A<T> = Vec<T>; x", ItemKind::TypeAlias, "type A<T> = Vec<T>;", nullptr},
      {"use a::{b, c}; x", ItemKind::Use, "use a::{b, c};", nullptr},
      {"macro_rules! m { () => {} } x", ItemKind::MacroRules, "macro_rules! m { () => {} }", nullptr},
      {"macro_rules! m ( () => {} ); x", ItemKind::MacroRules, "macro_rules! m ( () => {} );", nullptr},
      {"a::b!(x); y", ItemKind::Macro, "a::b!(x)", nullptr},
      {"struct A { a: u8 }", ItemKind::Struct, "struct A { a: u8 }", "{ a: u8 }"},
      {"struct A", ItemKind::Struct, "struct A", nullptr},
      // Brace groups before the body: const arguments and defaults.
      {"struct Args<'tcx, const N: usize = { 1 + 1 }> { a: &'tcx u8 } x", ItemKind::Struct,
       "struct Args<'tcx, const N: usize = { 1 + 1 }> { a: &'tcx u8 }", "{ a: &'tcx u8 }"},
      {"enum Lens<const N: usize = { 2 }> { A } x", ItemKind::Enum, "enum Lens<const N: usize = { 2 }> { A }", "{ A }"},
      {"struct B<'tcx> where Len<{ 3 }>: Sized, { a: u8 } x", ItemKind::Struct,
       "struct B<'tcx> where Len<{ 3 }>: Sized, { a: u8 }", "{ a: u8 }"},
      {"struct T<const N: usize>(Len<{ N }>) where Len<{ 3 }>: Sized; x", ItemKind::Struct,
       "struct T<const N: usize>(Len<{ N }>) where Len<{ 3 }>: Sized;", "(Len<{ N }>)"},
      {"impl Len<{ 1 + 1 }> { fn f() {} } x", ItemKind::Impl, "impl Len<{ 1 + 1 }> { fn f() {} }", "{ fn f() {} }"},
      {"fn f() -> Len<{ 3 }> where Len<{ 4 }>: Sized { g() } x", ItemKind::Fn,
       "fn f() -> Len<{ 3 }> where Len<{ 4 }>: Sized { g() }", "{ g() }"},
      {"trait T: X<{ 1 }> { fn f(); } x", ItemKind::Trait, "trait T: X<{ 1 }> { fn f(); }", "{ fn f(); }"},
      // A header the parser refuses runs to the next `;` or body.
      {"struct A<T { a: u8 } x", ItemKind::Struct, "struct A<T { a: u8 }", "{ a: u8 }"},
      // Not items.
      {"let x = 1;", std::nullopt, nullptr, nullptr},
      {"unsafe { f() }", std::nullopt, nullptr, nullptr},
      {"const { 1 }", std::nullopt, nullptr, nullptr},
      {"union.f()", std::nullopt, nullptr, nullptr},
      {"x: u8", std::nullopt, nullptr, nullptr},
      {"pub x: u8", std::nullopt, nullptr, nullptr},
      {"extern \"C\" + 1", std::nullopt, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TokenStream s = lex(c.source, 1).tokens;
    auto item = item_at(s, 0, s.size());
    // ASSERT stops the whole test here, so past the `continue` below both optionals hold a value
    // and can be dereferenced.
    ASSERT_EQ(item.has_value(), c.kind.has_value()) << c.source;
    if (!item) continue;
    EXPECT_EQ(item->kind, *c.kind) << c.source;
    // The extent is half open and counts token trees, a whole group being one tree. For `struct A
    // { a: u8 }` the trees are `struct`, `A` and the brace group, so the body is at 2 and the end
    // is 3.
    TokenStream got(std::vector<TokenTree>(s.begin() + item->start, s.begin() + item->end));
    EXPECT_TRUE(same_tokens(got, lex(c.item).tokens)) << c.source << "\n got: " << print_tokens(got);
    if (c.body) {
      // Must be an ASSERT: the next line indexes the stream with this value, and SIZE_MAX, meaning
      // no body, would be out of range.
      ASSERT_LT(item->body, s.size()) << c.source;
      EXPECT_TRUE(same_tokens(TokenStream({s[item->body]}), lex(c.body).tokens)) << c.source;
    } else {
      EXPECT_EQ(item->body, SIZE_MAX) << c.source;
    }
  }
}

// Where a statement ends, for an attribute macro placed on it.
TEST(StatementEndAt, FindsTheStatement) {
  // A `;` inside a group does not end the statement, as the closure case shows. A block-like `if`
  // or a braced macro call ends at its brace group, and a bare `x` ends with the input.
  const struct {
    const char* source;
    const char* statement;  // null when none is read
  } cases[] = {
      {"let x = 1; y", "let x = 1;"},
      {"let (a, b): (u8, u8) = (1, 2); y", "let (a, b): (u8, u8) = (1, 2);"},
      {"foo(|a| { a; }); y", "foo(|a| { a; });"},
      {"if a { b } c", "if a { b }"},
      {"m! { x } y", "m! { x }"},
      {"x", "x"},
      {"let = ;", nullptr},
  };
  for (const auto& c : cases) {
    TokenStream s = lex(c.source, 1).tokens;
    // Only an end index comes back, as the statement starts at the index passed in. For `let x =
    // 1; y` it is 5, one past the `;`.
    std::optional<size_t> e = statement_end_at(s, 0, s.size());
    ASSERT_EQ(e.has_value(), c.statement != nullptr) << c.source;
    if (!e) continue;
    TokenStream got(std::vector<TokenTree>(s.begin(), s.begin() + static_cast<ptrdiff_t>(*e)));
    EXPECT_TRUE(same_tokens(got, lex(c.statement).tokens)) << c.source << "\n got: " << print_tokens(got);
  }
}

// A large file goes out in pieces; joined, their texts are the whole
// output's text, and the diagnostics are the same in the same order.
TEST(ExpandPieces, JoinedPiecesPrintAsTheWhole) {
  // Each `@` is a placeholder for the copy's number, which keeps names distinct between copies.
  // The newlines at both ends of the raw string keep joined copies on separate lines.
  std::string block = R"(
#[derive(ShowInput, Clone)] pub struct S@ { a: u8 }
struct T@;#[derive(CountFields)] struct U@(u8, u16);
struct W@;#[derive(Clone)] struct X@;
const C@: S = S { a: 1 };
impl S@ { fn f() -> u8 { if true { 1 } else { 2 } } }
echo!(fn g@() {});
echo!(; struct V@;);
echo!(compile_error!("from an expansion"););
#[cfg(any())] compile_error!("guarded");
#[echo_attr] enum E@ { A, B }
macro_rules! m@ { () => {} }
)";
  std::string source;
  for (int i = 0; i < 300; ++i) {
    std::string b = block;
    // The search resumes where the digits were just put in; they contain no `@`, so the loop moves
    // on and ends. In copy 12, `S@` becomes `S12`.
    for (size_t at = b.find('@'); at != std::string::npos; at = b.find('@', at)) b.replace(at, 1, std::to_string(i));
    source += b;
  }
  // Expands the source once with its own source map, reporter and expander, so nothing carries
  // over between runs. Zero for `piece_trees` selects the whole-file call and leaves `count` at 0;
  // any other value selects the callback form. Text is returned, diagnostics and count go out
  // through the references.
  auto run = [&](size_t piece_trees, std::string& diagnostics, size_t& count) {
    SourceMap sources;
    uint32_t file = sources.add_file("input.rs", source);
    std::ostringstream err;
    Reporter reporter(sources, err);
    Expander ex(sources, reporter);
    ex.set_piece_trees(piece_trees);
    std::string error;
    auto plugin = plugin::Plugin::load(TESSOC_TEST_PLUGIN, error);
    if (!plugin) ADD_FAILURE() << error;
    ex.add_plugin(std::move(plugin));
    TokenStream tokens = lex(source, file).tokens;
    std::string text;
    count = 0;
    if (piece_trees > 0) {
      ex.expand_file(tokens, [&](const TokenStream& piece) {
        std::string t = print_pretty(piece);
        // The separator goes only between texts that are not empty. Pieces printing as `a`,
        // nothing and `b` join to `a`, newline, `b`, with no blank line for the middle one.
        if (!text.empty() && !t.empty()) text += '\n';
        text += t;
        // Counts pieces that print as nothing too.
        ++count;
      });
    } else {
      text = print_pretty(ex.expand_file(tokens));
    }
    // Read only after expansion has finished, so that it holds all that was reported during the
    // run.
    diagnostics = err.str();
    return text;
  };
  std::string whole_diagnostics;
  size_t count = 0;
  std::string whole = run(0, whole_diagnostics, count);
  // Shows that the input does produce diagnostics; otherwise the comparison in the loop could pass
  // on two empty strings.
  EXPECT_NE(whole_diagnostics.find("from an expansion"), std::string::npos);
  // One-tree pieces end at every place that may end one.
  for (size_t piece_trees : {1, 4096}) {
    std::string diagnostics;
    std::string joined = run(piece_trees, diagnostics, count);
    // Proves the output was really split, even at 4096 trees a piece. With a single piece, the two
    // comparisons below would say nothing about joining.
    EXPECT_GT(count, 2u) << piece_trees;
    EXPECT_EQ(joined, whole) << piece_trees;
    // Comparing the full text also checks the order of the messages, not just which ones appear.
    EXPECT_EQ(diagnostics, whole_diagnostics) << piece_trees;
  }
}

}  // namespace
}  // namespace tessoc::host

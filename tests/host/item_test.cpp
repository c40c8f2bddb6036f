// Where the host's token-level item recognition says an item ends.
#include <gtest/gtest.h>

#include "host/expand.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace tessoc::host {
namespace {

struct Case {
  const char* source;
  std::optional<ItemKind> kind;
  const char* item;  // the item's tokens, when one is found
  const char* body;  // its body group, if any
};

TEST(ItemAt, FindsKindAndExtent) {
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
      {"trait T = Clone; x", ItemKind::Trait, "trait T = Clone;", nullptr},
      {"mod m; x", ItemKind::Mod, "mod m;", nullptr},
      {"extern \"C\" { fn f(); } x", ItemKind::ExternBlock, "extern \"C\" { fn f(); }", "{ fn f(); }"},
      {"extern crate alloc as a; x", ItemKind::ExternCrate, "extern crate alloc as a;", nullptr},
      {"const X: S = S { a: 1 }; x", ItemKind::Const, "const X: S = S { a: 1 };", nullptr},
      {"const _: () = { }; x", ItemKind::Const, "const _: () = { };", nullptr},
      {"static mut X: u8 = 0; x", ItemKind::Static, "static mut X: u8 = 0;", nullptr},
      {"type A<T> = Vec<T>; x", ItemKind::Type, "type A<T> = Vec<T>;", nullptr},
      {"use a::{b, c}; x", ItemKind::Use, "use a::{b, c};", nullptr},
      {"macro_rules! m { () => {} } x", ItemKind::MacroRules, "macro_rules! m { () => {} }", nullptr},
      {"macro_rules! m ( () => {} ); x", ItemKind::MacroRules, "macro_rules! m ( () => {} );", nullptr},
      {"a::b!(x); y", ItemKind::MacroCall, "a::b!(x)", nullptr},
      {"struct A { a: u8 }", ItemKind::Struct, "struct A { a: u8 }", "{ a: u8 }"},
      {"struct A", ItemKind::Struct, "struct A", nullptr},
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
    ASSERT_EQ(item.has_value(), c.kind.has_value()) << c.source;
    if (!item) continue;
    EXPECT_EQ(item->kind, *c.kind) << c.source;
    TokenStream got(std::vector<TokenTree>(s.begin() + item->start, s.begin() + item->end));
    EXPECT_TRUE(same_tokens(got, lex(c.item).tokens)) << c.source << "\n got: " << print_tokens(got);
    if (c.body) {
      ASSERT_LT(item->body, s.size()) << c.source;
      EXPECT_TRUE(same_tokens(TokenStream({s[item->body]}), lex(c.body).tokens)) << c.source;
    } else {
      EXPECT_EQ(item->body, SIZE_MAX) << c.source;
    }
  }
}

}  // namespace
}  // namespace tessoc::host

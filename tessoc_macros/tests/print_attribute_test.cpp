// PrintAttribute: patterns and printing statements for named, tuple and unit
// shapes, in structures and variants, and the bounds of mode both.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "print_attribute.h"
#include "test_util.h"

namespace tessoc::macros {
namespace {

using testing::same_as;

TokenStream printed(std::string_view item) { return testing::derive(&print_attribute, item); }

// `header` is joined straight to `impl`, so it must begin with a space or with `<`. `body` is
// everything in `print_attribute`, from the destructuring or match onwards.
std::string print_impl(const std::string& header, const std::string& body) {
  return "const _: () = { #[allow(unused)] impl" + header +
         " { fn should_render(&self) -> bool { true } "
         "fn print_attribute(&self, __p: &mut tessoc_ast_pretty::pp::Printer) { " +
         body + " } } };";
}

// The statements for one named field and one tuple field.
std::string named_field(const std::string& f, const std::string& text) {
  // `text` is the literal with its quotes and is passed apart from `f`, the binding. The comma
  // depends on an earlier field having set `__printed_anything`, so the first rendered field gets
  // none. The `print_attribute` call stands outside the `if` and runs even for a field that does
  // not render.
  return "if " + f + ".should_render() { if __printed_anything { __p.word_space(\",\"); } __p.word(" + text +
         "); __p.word(\":\"); __p.nbsp(); __printed_anything = true; } " + f + ".print_attribute(__p);";
}
// Without a name to print, the block only places the comma and sets the flag. For `Pair(u8, u16)`,
// `f0` finds the flag false and sets it, so `f1` is preceded by a comma if both render.
std::string tuple_field(const std::string& f) {
  return "if " + f + ".should_render() { if __printed_anything { __p.word_space(\",\"); } __printed_anything = true; } " +
         f + ".print_attribute(__p);";
}

// The type name is printed before the early return, so a value with no rendered field appears as
// the bare name, without braces. The leading `true &&` lets the same condition work for any number
// of fields.
TEST(PrintAttribute, FullOutputForANamedStructure) {
  EXPECT_TRUE(same_as(printed("struct Attr { name: Symbol, span: Span }"), R"(const _: () = {
    #[allow(unused)]
    impl PrintAttribute for Attr {
        fn should_render(&self) -> bool { true }
        fn print_attribute(&self, __p: &mut tessoc_ast_pretty::pp::Printer) {
            let Self { name, span } = self;
            __p.word("Attr");
            if true && !name.should_render() && !span.should_render() { return; }
            __p.nbsp();
            __p.word("{");
            let mut __printed_anything = false;
            if name.should_render() {
                if __printed_anything { __p.word_space(","); }
                __p.word("name");
                __p.word(":");
                __p.nbsp();
                __printed_anything = true;
            }
            name.print_attribute(__p);
            if span.should_render() {
                if __printed_anything { __p.word_space(","); }
                __p.word("span");
                __p.word(":");
                __p.nbsp();
                __printed_anything = true;
            }
            span.print_attribute(__p);
            __p.word("}");
        }
    }
};)"));
}

TEST(PrintAttribute, Shapes) {
  struct Case {
    const char* item;
    std::string header, body;
  };
  // A unit shape has neither early return nor delimiters. Empty braces or parentheses do have the
  // return, and with no field to test the condition shrinks to `if true`. Variants print their own
  // name, not that of the enumeration. In `G`, the field type `T` and the parameter `T` share one
  // bound, `&'a Vec<T>` gets its own, and `u8` gets none.
  std::vector<Case> cases = {
      {"struct S;", " PrintAttribute for S", "let Self = self; __p.word(\"S\")"},
      {"struct S {}", " PrintAttribute for S",
       "let Self {} = self; __p.word(\"S\"); if true { return; } __p.nbsp(); __p.word(\"{\"); "
       "let mut __printed_anything = false; __p.word(\"}\");"},
      {"struct S();", " PrintAttribute for S",
       "let Self() = self; __p.word(\"S\"); if true { return; } __p.popen(); let mut __printed_anything = false; "
       "__p.pclose();"},
      {"struct Pair(u8, u16);", " PrintAttribute for Pair",
       "let Self(f0, f1) = self; __p.word(\"Pair\"); if true && !f0.should_render() && !f1.should_render() "
       "{ return; } __p.popen(); let mut __printed_anything = false; " +
           tuple_field("f0") + " " + tuple_field("f1") + " __p.pclose();"},
      // Raw names print as written.
      {"struct r#S { r#type: u8 }", " PrintAttribute for r#S",
       "let Self { r#type } = self; __p.word(\"r#S\"); if true && !r#type.should_render() { return; } __p.nbsp(); "
       "__p.word(\"{\"); let mut __printed_anything = false; " +
           named_field("r#type", "\"r#type\"") + " __p.word(\"}\");"},
      {"enum E { V, T(u8), N { x: u8 } }", " PrintAttribute for E",
       "match self { Self::V => { __p.word(\"V\") } Self::T(f0) => { __p.word(\"T\"); if true && "
       "!f0.should_render() { return; } __p.popen(); let mut __printed_anything = false; " +
           tuple_field("f0") +
           " __p.pclose(); } Self::N { x } => { __p.word(\"N\"); if true && !x.should_render() { return; } "
           "__p.nbsp(); __p.word(\"{\"); let mut __printed_anything = false; " +
           named_field("x", "\"x\"") + " __p.word(\"}\"); } }"},
      // `match self {}` over `&E` would not be exhaustive.
      {"enum E {}", " PrintAttribute for E", "match *self {}"},
      // Bound mode both: the field types that mention a parameter, and the parameter.
      {"struct G<'a, T>(T, &'a Vec<T>, u8);",
       "<'a, T> PrintAttribute for G<'a, T> where T: PrintAttribute, &'a Vec<T>: PrintAttribute",
       "let Self(f0, f1, f2) = self; __p.word(\"G\"); if true && !f0.should_render() && !f1.should_render() && "
       "!f2.should_render() { return; } __p.popen(); let mut __printed_anything = false; " +
           tuple_field("f0") + " " + tuple_field("f1") + " " + tuple_field("f2") + " __p.pclose();"},
  };
  for (const auto& c : cases) EXPECT_TRUE(same_as(printed(c.item), print_impl(c.header, c.body))) << c.item;
}

// Every occurrence of the identifier, at any depth.
void find_idents(const TokenStream& s, std::string_view text, std::vector<Span>& out) {
  // Matches are appended and `out` is not cleared, so a caller that reuses a vector has to empty
  // it first.
  for (const auto& t : s) {
    if (t.is_group()) find_idents(t.stream(), text, out);
    if (t.is_ident(text)) out.push_back(t.span());
  }
}

// Tuple fields have no name in the item, so `f0` is made up and carries the call site span. A
// named field's binding keeps the span of the name the user wrote.
TEST(PrintAttribute, TupleBindingsAtTheCallSiteFieldNamesFromTheItem) {
  std::vector<Span> spans;
  find_idents(printed("enum E { T(u8), N { name: u8 } }"), "f0", spans);
  // The count is asserted first because the loop below would pass on an empty list.
  ASSERT_EQ(spans.size(), 4u);  // pattern, test, field test, print call
  for (Span s : spans) EXPECT_TRUE(s.is_call_site());
  spans.clear();
  find_idents(printed("enum E { T(u8), N { name: u8 } }"), "name", spans);
  // The printed field name is a string literal, not an identifier, so it does not add a fifth
  // match.
  ASSERT_EQ(spans.size(), 4u);
  for (Span s : spans) EXPECT_FALSE(s.is_call_site());
}

}  // namespace
}  // namespace tessoc::macros

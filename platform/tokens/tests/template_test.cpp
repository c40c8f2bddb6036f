/*
 * Checks token templates whose `#name` holes and `#(...)*` repetitions are filled with bound
 * values. A template is built from text and expanded with named values, and the result is compared
 * with tokens lexed from the expected text. For spacing and spans, which need a closer look, the
 * tests index into the result. Misuse surfaces as an AbortExpansion thrown on expansion, not on
 * construction, and its message is compared.
 */
#include "tokens/template.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tokens/lexer.h"
#include "tokens/literal.h"
#include "tokens/printer.h"

namespace tessoc {
namespace {

TokenStream toks(std::string_view text, uint32_t file = 0) {
  LexResult r = lex(text, file);
  EXPECT_TRUE(r.ok()) << text;
  return r.tokens;
}

// Keeps the first tree of the text and drops the rest, so the text must hold at least one token.
TokenTree tree(std::string_view text, uint32_t file = 0) { return toks(text, file)[0]; }

// As a macro it reports a failure at the line of the test that used it. `actual` is evaluated
// once, though the message prints it again. Commas in an argument must stand inside parentheses,
// since braces do not hide them from the preprocessor.
#define EXPECT_TOKENS(actual, expected_text)                                                        \
  do {                                                                                              \
    const TokenStream& actual_ = (actual);                                                          \
    EXPECT_TRUE(same_tokens(actual_, toks(expected_text))) << "got: " << print_tokens(actual_) << "\n" \
                                                           << "want: " << (expected_text);         \
  } while (0)

// An expansion that does not throw returns a fixed text, which then shows up as a mismatch in the
// caller's comparison.
std::string abort_message(const TokenTemplate& t, std::span<const TemplateArg> args) {
  try {
    t.expand(args);
  } catch (const AbortExpansion& e) {
    return e.message;
  }
  return "(no abort)";
}

// A node type of another layer, bound through its to_tokens hook.
struct FakeNode {
  std::string name;
};
// Declared after the template header is included, so a function template there can find it only by
// argument-dependent lookup, through the namespace of FakeNode. It pushes two tokens, so one hole
// can receive more than one.
void to_tokens(const FakeNode& n, TokenStream& out) {
  out.push(TokenTree::ident(n.name));
  out.push(TokenTree::punct('?'));
}

TEST(TokenTemplate, BindsEachKindOfValue) {
  TokenStream stream = toks("Vec<u8>");
  TokenTree ident = make_ident("Foo");
  TokenTree lit = make_str_literal("text");
  std::optional<TokenStream> some = toks("pub");
  std::optional<TokenStream> none;
  FakeNode node{"n"};
  // An empty optional leaves nothing behind: `#some #none #node` becomes `pub n?`. `#tmp_node` is
  // a hole of its own, not `#tmp` with text after it.
  TokenTemplate t("#s, #i, #l, #n, #some #none #node, #tmp, #tmp_node");
  EXPECT_TOKENS(t.expand({{"s", stream},
                          {"i", ident},
                          {"l", lit},
                          {"n", make_int_literal(3, "usize")},
                          {"some", some},
                          {"none", none},
                          {"node", node},
                          {"tmp", toks("1 + 2")},
                          {"tmp_node", FakeNode{"m"}}}),
                "Vec<u8> , Foo, \"text\", 3usize, pub n? , 1 + 2, m?");
}

// A temporary stream may be moved into the output, but only where its hole
// is used once: every other use must still see all of it.
TEST(TokenTemplate, TemporaryStreamFillsEveryUseOfItsHole) {
  std::vector<TokenStream> xs{toks("a"), toks("b")};
  EXPECT_TOKENS(TokenTemplate("#t + #t").expand({{"t", toks("x y")}}), "x y + x y");
  // `#t` is written once here but used twice, as the repetition runs for `a` and for `b`. Moving
  // the stream in the first round would leave `b` without its `=`.
  EXPECT_TOKENS(TokenTemplate("#(#xs #t),*").expand({{"xs", xs}, {"t", toks("=")}}), "a = , b =");
  EXPECT_TOKENS(TokenTemplate("f(#t) { #u } #t").expand({{"t", toks("1")}, {"u", toks("2")}}), "f(1) { 2 } 1");
  EXPECT_TOKENS(TokenTemplate("f(#t) { #u }").expand({{"t", toks("1")}, {"u", toks("2")}}), "f(1) { 2 }");
}

// A `#` before `[`, `!` or a number is kept as it stands, while `#text` inside an attribute's
// brackets is still filled.
TEST(TokenTemplate, KeepsAttributesAndInnerAttributesLiteral) {
  TokenTemplate t("#[derive(Clone)] #![allow(unused)] #[doc = #text] struct #name; # 1");
  EXPECT_TOKENS(t.expand({{"text", tree("\"hi\"")}, {"name", TokenTree::ident("S")}}),
                "#[derive(Clone)] #![allow(unused)] #[doc = \"hi\"] struct S; # 1");
}

// Lists shared by the repetition cases; each case binds the ones it names.
struct ListFixture {
  std::vector<TokenStream> xs{toks("a"), toks("b"), toks("c")};
  std::vector<TokenTree> ys{tree("1"), tree("2"), tree("3")};
  std::vector<TokenStream> empty;
  TokenTree one = tree("1");
  // Three entries, to match the length of `xs`. They hold one, two and no elements, so an inner
  // repetition also meets an empty list.
  std::vector<std::vector<TokenStream>> nested{{toks("p")}, {toks("q"), toks("r")}, {}};
  std::vector<TemplateValue> mixed{toks("x::y"), TokenTree::ident("z"), FakeNode{"w"}};

  // Built from the lists above, so it must stay declared after them: members are initialized in
  // declaration order.
  std::map<std::string, TemplateValue> all{{"xs", xs},     {"ys", ys},         {"empty", empty},
                                           {"one", one},   {"nested", nested}, {"mixed", mixed}};

  std::vector<TemplateArg> args(const std::vector<std::string_view>& names) const {
    std::vector<TemplateArg> out;
    for (auto name : names) out.push_back({name, all.at(std::string(name))});
    return out;
  }
};

TEST(TokenTemplate, Repetitions) {
  struct Case {
    const char* text;
    std::vector<std::string_view> names;
    const char* expected;
  };
  // A separator between `)` and `*` goes between rounds, so `#(#xs),*` gives `a, b, c`, while a
  // comma inside the body comes with each round and gives `a, b, c,`. A single value such as
  // `#one` is repeated in each round. With `#xs` and `#nested` in step, the inner repetition runs
  // over the current entry: `p` for `a`, `q, r` for `b`, nothing for `c`.
  const Case cases[] = {
      {"#(#xs)*", {"xs"}, "a b c"},
      {"#(#xs),*", {"xs"}, "a, b, c"},
      {"#(#xs);*", {"xs"}, "a; b; c"},
      {"#(#xs)|*", {"xs"}, "a | b | c"},
      {"#(#xs,)*", {"xs"}, "a, b, c,"},
      {"#(#xs: #ys),*", {"xs", "ys"}, "a: 1, b: 2, c: 3"},
      {"#(#xs = #one;)*", {"xs", "one"}, "a = 1; b = 1; c = 1;"},
      {"[#(#empty),*]", {"empty"}, "[]"},
      {"f(#one #(, #xs)*)", {"one", "xs"}, "f(1, a, b, c)"},
      {"match x { #(#ys => { #xs }),* }", {"ys", "xs"}, "match x { 1 => { a }, 2 => { b }, 3 => { c } }"},
      {"#(#xs(#(#nested),*))*", {"xs", "nested"}, "a(p) b(q, r) c()"},
      {"#(#mixed)*", {"mixed"}, "x::y z w?"},
      {"#(#[attr] #xs)* tail", {"xs"}, "#[attr] a #[attr] b #[attr] c tail"},
  };
  ListFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TOKENS(TokenTemplate(c.text).expand(f.args(c.names)), c.expected);
  }
}

TEST(TokenTemplate, PunctBeforeHoleDoesNotGlue) {
  TokenStream amp = toks("&x");
  TokenStream eq = toks("=y");
  // Written `&#amp`: the `&` is Joint with `#` in the text, but must come out
  // Alone, or it would print as `&&x`.
  TokenStream out = TokenTemplate("&#amp <#eq>").expand({{"amp", amp}, {"eq", eq}});
  EXPECT_TOKENS(out, "& &x < =y>");
  // The seven tokens are `& & x < = y >`, so index 0 is the template's `&` and index 3 its `<`.
  // The size is asserted because the indexing below depends on it.
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out[0].spacing(), Spacing::Alone);
  EXPECT_EQ(out[3].spacing(), Spacing::Alone);

  std::vector<TokenStream> refs{amp, amp};
  out = TokenTemplate("#(#refs),*").expand({{"refs", refs}});
  EXPECT_TOKENS(out, "&x, &x");
  // Index 2 is the separator. In the template text it stands right before `*`, but in the output
  // an `&` follows, so it must not come out Joint.
  EXPECT_EQ(out[2].spacing(), Spacing::Alone);

  // The template's own multi-char puncts stay joined.
  EXPECT_TOKENS(TokenTemplate("#a::#b -> #c => #a").expand({{"a", amp}, {"b", eq}, {"c", eq}}),
                "&x :: =y -> =y => &x");
}

TEST(TokenTemplate, FixedTokensTakeTheCallSiteOrTheGivenSpan) {
  const Span input{1, 10, 14};
  const Span at{2, 5, 9};
  TokenStream field = toks("field", 1);
  field[0].set_span(input);
  std::vector<TokenStream> items{field, field};
  TokenTemplate t("struct S { #f: (u8, #f) } #(#items),*");

  auto check = [&](const TokenStream& out, Span fixed) {
    // The six trees are `struct`, `S`, the braces as one, and `field , field`. Inside a lambda an
    // ASSERT leaves the lambda, not the test.
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[0].span(), fixed);  // struct
    const TokenStream& body = out[2].stream();
    EXPECT_EQ(out[2].open_span(), fixed);
    EXPECT_EQ(body[0].span(), input);  // #f keeps its span
    EXPECT_EQ(body[1].span(), fixed);
    const TokenStream& tuple = body[2].stream();  // hole inside a nested group
    EXPECT_EQ(body[2].close_span(), fixed);
    EXPECT_EQ(tuple[0].span(), fixed);
    EXPECT_EQ(tuple[2].span(), input);
    EXPECT_EQ(out[3].span(), input);
    EXPECT_EQ(out[4].span(), fixed);  // separator
  };
  check(t.expand({{"f", field}, {"items", items}}), Span::call_site());
  check(t.expand_at(at, {{"f", field}, {"items", items}}), at);

  // A group without holes is shared with the template, but still respanned.
  TokenStream out = TokenTemplate("#[a(b)] #f").expand_at(at, {{"f", field}});
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[1].open_span(), at);
  EXPECT_EQ(out[1].stream()[0].span(), at);
  // `b` lies two groups down in `[a(b)]`, so this shows that respanning goes past the outer group.
  EXPECT_EQ(out[1].stream()[1].stream()[0].span(), at);
  EXPECT_EQ(out[2].span(), input);
}

TEST(TokenTemplate, OneShotAndAppendingForms) {
  TokenStream lit = toks("1");
  std::vector<TokenStream> xs{toks("a"), toks("b")};
  EXPECT_TOKENS(expand_template("#a + #(#xs)+*", {{"a", lit}, {"xs", xs}}), "1 + a + b");

  const Span at{3, 0, 1};
  TokenStream out = expand_template_at(at, "(#a)", {{"a", lit}});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].open_span(), at);

  TokenStream acc = toks("first");
  TokenTemplate arm("#a => {},");
  arm.expand_into(acc, {{"a", lit}});
  arm.expand_into_at(acc, at, {{"a", lit}});
  EXPECT_TOKENS(acc, "first 1 => {}, 1 => {},");
  // `=>` counts as two puncts, so the trees run `first`, `1`, `=`, `>`, `{}`, `,` and then `1`,
  // `=`. Index 5 is the comma of the first arm and index 7 the `=` of the second.
  EXPECT_EQ(acc[5].span(), Span::call_site());
  EXPECT_EQ(acc[7].span(), at);
}

TEST(TokenTemplate, ReportsMisuseNamingTheHole) {
  struct Case {
    const char* text;
    std::vector<std::string_view> names;
    const char* message;
  };
  // One repetition takes off one level of list, so the entries of `#nested` are still lists inside
  // `#(#nested)*` and are refused.
  const Case cases[] = {
      {"a #x b", {}, "token template `a #x b`: no value for `#x`"},
      {"a", {"one"}, "token template `a`: `#one` is not a hole of the template"},
      {"#xs", {"xs"},
       "token template `#xs`: `#xs` is bound to a list, which needs a repetition `#(...)*` around the hole"},
      {"#(#nested)*", {"nested"},
       "token template `#(#nested)*`: `#nested` is bound to a list, which needs a repetition `#(...)*` around the "
       "hole"},
      {"#(#xs #short)*", {"xs", "short"},
       "token template `#(#xs #short)*`: lists of different lengths in one repetition: `#xs` has 3 elements, "
       "`#short` has 2"},
      {"#(#one)*", {"one"}, "token template `#(#one)*`: repetition over `#one` has no list to iterate"},
      {"#(#xs)", {"xs"},
       "token template `#(#xs)`: `#(...)` must be followed by `*`, or by one separator punct and `*`"},
      {"#(#xs)=>*", {"xs"},
       "token template `#(#xs)=>*`: `#(...)` must be followed by `*`, or by one separator punct and `*`"},
      {"x #(a)*", {}, "token template `x #(a)*`: repetition `#(...)` holds no hole"},
  };
  ListFixture f;
  std::vector<TokenStream> short_list{toks("s"), toks("t")};
  f.all.insert({"short", short_list});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(abort_message(TokenTemplate(c.text), f.args(c.names)), c.message);
  }

  TokenStream a = toks("a");
  // Both bindings hold the same value, so the repeated name alone makes this an error.
  EXPECT_EQ(abort_message(TokenTemplate("#a"), std::vector<TemplateArg>{{"a", a}, {"a", a}}),
            "token template `#a`: `#a` is bound twice");

  // Text that does not lex is reported when used, not when the template is
  // built, and the excerpt shows which template it is.
  TokenTemplate bad(R"(
      impl Foo for Bar { fn f() { (
  )");
  EXPECT_FALSE(bad.error().empty());
  std::string message = abort_message(bad, {});
  // rfind with position 0 tests for a prefix, which leaves the lexer's own wording after the last
  // colon open. The excerpt in the prefix lacks the line breaks and indentation of the raw string.
  EXPECT_EQ(message.rfind("token template `impl Foo for Bar { fn f() { (`: cannot lex the text: ", 0), 0u)
      << message;
}

TEST(Helpers, GroupsAndJoin) {
  const Span s{1, 2, 3};
  TokenTree p = paren(toks("a, b"), s);
  EXPECT_TRUE(p.is_group(Delimiter::Parenthesis));
  EXPECT_EQ(p.open_span(), s);
  EXPECT_TOKENS(TokenStream({p, brace(toks("x")), bracket({})}), "(a, b) {x} []");

  std::vector<TokenStream> items{toks("&a"), toks("b c"), toks("&d")};
  TokenStream joined = join(items, ',', s);
  EXPECT_TOKENS(joined, "&a, b c, &d");
  // The joined trees are `& a , b c , & d`, so index 2 is the first separator, which takes the
  // given span, and index 6 is the `&` of the last item.
  EXPECT_EQ(joined[2].span(), s);
  EXPECT_EQ(joined[6].spacing(), Spacing::Alone);
  EXPECT_TRUE(join(std::vector<TokenStream>{}, ',').empty());
  EXPECT_TOKENS(join(std::vector<TokenTree>{tree("x"), tree("y")}, '+'), "x + y");
  EXPECT_TOKENS(join(std::vector<TokenTree>{tree("x")}, '+'), "x");
}

TEST(TokenTemplate, WritesAGeneratorTemplate) {
  // `#impl_generics` and `#ty_generics` bring their own angle brackets, so the template writes
  // none around them, while `#enc` stands for a bare name and gets its brackets here.
  static const TokenTemplate kEncode(R"(
      impl #impl_generics ::tessoc_serialize::Encodable<#enc> for #name #ty_generics #where_clause {
          fn encode(&self, __encoder: &mut #enc,) { #![allow(unreachable_code)] #(#stmts)* }
      }
  )");
  TokenStream g = toks("<'a, T, __E: ::tessoc_serialize::Encoder>");
  TokenTree enc = TokenTree::ident("__E");
  TokenStream args = toks("<'a, T>");
  TokenStream wc = toks("where T: Clone,");
  // Each statement ends in its own `;`, so `#(#stmts)*` needs no separator.
  std::vector<TokenStream> stmts{toks("::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,);"),
                                 toks("::tessoc_serialize::Encodable::<__E>::encode(__binding_1, __encoder,);")};
  TokenStream out = kEncode.expand({{"impl_generics", g},
                                    {"enc", enc},
                                    {"name", TokenTree::ident("Foo")},
                                    {"ty_generics", args},
                                    {"where_clause", wc},
                                    {"stmts", stmts}});
  EXPECT_TOKENS(out, R"(
      impl<'a, T, __E: ::tessoc_serialize::Encoder> ::tessoc_serialize::Encodable<__E> for Foo<'a, T>
      where T: Clone, {
          fn encode(&self, __encoder: &mut __E,) {
              #![allow(unreachable_code)]
              ::tessoc_serialize::Encodable::<__E>::encode(__binding_0, __encoder,);
              ::tessoc_serialize::Encodable::<__E>::encode(__binding_1, __encoder,);
          }
      }
  )");
}

}  // namespace
}  // namespace tessoc

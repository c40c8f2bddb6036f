/*
 * Generates a `PrintAttribute` implementation by filling token templates from the item's syntax.
 * Each structure or variant yields a pattern that binds its fields and the statements that print
 * them, and both must use the same identifiers. A structure becomes a `let` followed by its
 * statements, an enumeration a `match` with one arm per variant. The finished body is set into the
 * impl template, which is expanded against the derive's shape.
 */
#include "print_attribute.h"

#include <string>
#include <utility>
#include <vector>

#include "syntax/syntax.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros {

namespace {

// The leading `true` keeps the condition valid with no fields, where only the name is printed.
// `#fields` and `#field_texts` advance together, so they need equal lengths.
const TokenTemplate kNamed(R"(
    __p.word(#name_text);
    if true #(&& !#fields.should_render())* { return; }
    __p.nbsp();
    __p.word("{");
    let mut __printed_anything = false;
    #(
        if #fields.should_render() {
            if __printed_anything { __p.word_space(","); }
            __p.word(#field_texts);
            __p.word(":");
            __p.nbsp();
            __printed_anything = true;
        }
        #fields.print_attribute(__p);
    )*
    __p.word("}");
)");
// The flag is set after the comma test: if `f0` is silent and `f1` and `f2` render, the only comma
// comes before `f2`.
const TokenTemplate kTuple(R"(
    __p.word(#name_text);
    if true #(&& !#fields.should_render())* { return; }
    __p.popen();
    let mut __printed_anything = false;
    #(
        if #fields.should_render() {
            if __printed_anything { __p.word_space(","); }
            __printed_anything = true;
        }
        #fields.print_attribute(__p);
    )*
    __p.pclose();
)");
// No semicolon is needed, as this always ends a method body or an arm.
const TokenTemplate kUnit("__p.word(#name_text)");
const TokenTemplate kStructBody("let Self #pattern = self; #printed");
const TokenTemplate kArm("Self::#variant #pattern => { #printed }");
const TokenTemplate kMatch("match self { #arms }");
// Without variants there is no arm for the reference to meet: only a match
// on the value of an empty type is exhaustive.
const TokenTemplate kEmptyMatch("match *self {}");
const TokenTemplate kImpl(R"(
    #[allow(unused)]
    gen impl PrintAttribute for @Self {
        fn should_render(&self) -> bool { true }
        fn print_attribute(&self, __p: &mut tessoc_ast_pretty::pp::Printer) { #body }
    }
)");

// The identifier as it is written, `r#` included.
TokenTree name_literal(const TokenTree& ident) {
  // `ident_text` comes without the prefix, so a raw `type` gets it back and prints as `r#type`.
  std::string_view text = ident.ident_text();
  if (!ident.is_raw()) return make_str_literal(text);
  std::string raw;
  raw.reserve(text.size() + 2);
  raw.append("r#").append(text);
  return make_str_literal(raw);
}

struct Printed {
  TokenStream pattern;
  TokenStream printed;
};

// The pattern that binds one structure's or variant's fields, and the
// statements that print them.
Printed print_fields(const TokenTree& name, const syntax::Fields& fields) {
  TokenTree name_text = name_literal(name);
  // An empty pattern leaves a bare `Self` or `Self::Variant` to match.
  if (fields.is_unit()) return {TokenStream(), kUnit.expand({{"name_text", name_text}})};
  std::vector<TokenTree> idents;
  idents.reserve(fields.fields.size());
  if (fields.is_named()) {
    std::vector<TokenTree> texts;
    texts.reserve(fields.fields.size());
    for (const auto& f : fields.fields) {
      // Named fields are bound under their own names, so the pattern needs no renaming.
      idents.push_back(*f.ident);
      texts.push_back(name_literal(*f.ident));
    }
    TokenStream printed = kNamed.expand({{"name_text", name_text}, {"fields", idents}, {"field_texts", texts}});
    return {TokenStream({brace(join(idents, ','))}), std::move(printed)};
  }
  // Positional fields get made-up names: three fields give `(f0, f1, f2)`.
  for (size_t i = 0; i < fields.fields.size(); ++i) {
    std::string n = std::to_string(i);
    n.insert(n.begin(), 'f');
    idents.push_back(TokenTree::ident(n));
  }
  TokenStream printed = kTuple.expand({{"name_text", name_text}, {"fields", idents}});
  return {TokenStream({paren(join(idents, ','))}), std::move(printed)};
}

}  // namespace

TokenStream print_attribute(shape::DeriveShape s) {
  // A reference into `s`, which therefore stays in place until the impl is expanded.
  const syntax::DeriveItem& item = shape::shape_item(s);
  TokenStream body;
  if (item.is_enum()) {
    TokenStream arms;
    for (const auto& v : item.variants) {
      Printed p = print_fields(v.ident, v.fields);
      kArm.expand_into(arms, {{"variant", v.ident}, {"pattern", std::move(p.pattern)}, {"printed", std::move(p.printed)}});
    }
    body = item.variants.empty() ? kEmptyMatch.expand({}) : kMatch.expand({{"arms", std::move(arms)}});
  } else {
    Printed p = print_fields(item.ident, item.fields);
    body = kStructBody.expand({{"pattern", std::move(p.pattern)}, {"printed", std::move(p.printed)}});
  }
  return shape::expand_impl_template(s, kImpl.expand({{"body", std::move(body)}}));
}

}  // namespace tessoc::macros

// `#[extension(pub trait FooExt)]` on an inherent-style impl block: declares
// the trait from the block's items and implements it for the block's type.
#include "extension.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "syntax/syntax.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros {

namespace {

using namespace tessoc::syntax;

// The trait is read as a Path, so `FooExt<'a>` keeps its arguments. The same tokens serve as the
// declared name with its parameters and as the trait named in the impl.
struct ExtensionAttr {
  Visibility visibility;
  Path trait_path;
};

// The parts end up in different places: attributes go on the trait alone, generics and the where
// clause on the impl alone, and items into both, reduced to declarations in the trait.
struct Impl {
  std::vector<Attribute> attributes;
  Generics generics;
  Type self_type;
  std::optional<WhereClause> where_clause;
  std::vector<ImplItem> items;
};

ExtensionAttr parse_extension_attr(ParseCursor& c) {
  ExtensionAttr attr;
  attr.visibility = parse_next<Visibility>(c);
  c.expect_keyword("trait");
  attr.trait_path = parse_next<Path>(c);
  return attr;
}

// `impl Trait for Type { .. }` is not special-cased: `Trait` becomes the
// type and the brace group is then missing where `for` stands.
Impl parse_impl(ParseCursor& c) {
  // The reads share one cursor, so they must follow the order in which an impl block is written.
  Impl impl;
  impl.attributes = parse_outer_attrs(c);
  c.expect_keyword("impl");
  impl.generics = parse_next<Generics>(c);
  impl.self_type = parse_next<Type>(c);
  impl.where_clause = parse_next<std::optional<WhereClause>>(c);
  GroupCursor body = parse_braced(c);
  while (!at_end(body)) impl.items.push_back(parse_next<ImplItem>(body));
  return impl;
}

// Only documentation and `must_use` make sense on a trait declaration.
std::vector<Attribute> scrub_attrs(const std::vector<Attribute>& attrs) {
  std::vector<Attribute> kept;
  for (const Attribute& a : attrs) {
    const Path& p = attr_path(a);
    if (p.segments.empty()) continue;
    const TokenTree& first = p.segments[0].ident;
    // Attributes such as `#[inline]` are dropped from the declaration only; the impl repeats its
    // items with their attributes intact.
    if (first.is_keyword("doc") || first.is_keyword("must_use")) kept.push_back(a);
  }
  return kept;
}

// A trait method declaration may not bind by `mut`/`ref` nor destructure.
Signature scrub_header(Signature sig) {
  for (size_t i = 0; i < sig.inputs.size(); ++i) {
    FnArg& arg = sig.inputs[i];
    if (Receiver* r = arg.receiver()) {
      // `mut self` becomes `self`, but in `&mut self` the keyword is part of the receiver's type
      // and has to stay for the trait and impl to agree.
      if (!r->by_reference()) r->mut_kw.reset();
      continue;
    }
    PatType& typed = *arg.typed();
    if (const TokenTree* name = typed.pat->ident()) {
      // Rebuilding the pattern from the name alone turns `mut x` into `x`.
      typed.pat = Pat::make_ident(*name);
    } else {
      Span span = node_span(*typed.pat);
      // The number is the position among all inputs, receiver included, so `fn f(&self, (a, b):
      // (u8, u8))` gets `__arg1`. Positions differ, so two generated names in one signature cannot
      // clash.
      typed.pat = Pat::make_ident(make_ident("__arg" + std::to_string(i), span));
    }
  }
  return sig;
}

// Keeps what a trait must declare and leaves the definition to the impl: a const loses its value,
// a method its body and an associated type its assigned type.
TokenStream trait_item(const ImplItem& item) {
  static const TokenTemplate kConst("#(#attrs)* const #name: #ty;");
  static const TokenTemplate kFn("#(#attrs)* #sig #semi");
  static const TokenTemplate kType("#(#attrs)* type #name #generics #where_clause;");
  static const TokenTemplate kMacro("#(#attrs)* #mac #semi");

  if (const ImplItemConst* k = item.const_item()) {
    std::vector<Attribute> attrs = scrub_attrs(k->attrs);
    return kConst.expand({{"attrs", attrs}, {"name", k->ident}, {"ty", k->ty}});
  }
  if (const ItemFn* f = item.fn()) {
    std::vector<Attribute> attrs = scrub_attrs(f->attrs);
    // A method with a body has no semicolon of its own, so the new one takes the span from the
    // opening to the closing brace.
    Span semi_span = f->body ? (*f->body)->open.join((*f->body)->close)
                             : (f->semi ? f->semi->span() : Span::call_site());
    TokenTree semi = TokenTree::punct(';', Spacing::Alone, semi_span);
    return kFn.expand({{"attrs", attrs}, {"sig", scrub_header(f->sig)}, {"semi", semi}});
  }
  if (const ImplItemType* t = item.type()) {
    std::vector<Attribute> attrs = scrub_attrs(t->attrs);
    return kType.expand(
        {{"attrs", attrs}, {"name", t->ident}, {"generics", t->generics}, {"where_clause", t->generics.where_clause}});
  }
  if (const ImplItemMacro* m = item.macro()) {
    std::vector<Attribute> attrs = scrub_attrs(m->attrs);
    // A macro call cannot be split into declaration and definition, so it appears whole in both
    // the trait and the impl.
    return kMacro.expand({{"attrs", attrs}, {"mac", m->mac}, {"semi", m->semi}});
  }
  // Dereferenced without a test: an item that is none of the kinds above must be verbatim, so a
  // new item kind needs its own branch before this line.
  return TokenStream(*item.verbatim());
}

}  // namespace

// With `pub trait FooExt`, the block `impl<T> Foo<T> { fn f(mut self) {} }` becomes `pub trait
// FooExt { fn f(self); }` followed by `impl<T> FooExt for Foo<T> { fn f(mut self) {} }`.
TokenStream extension(plugin::Host&, TokenStream args, TokenStream item) {
  static const TokenTemplate kOutput(R"(
      #(#attributes)* #visibility trait #trait_path { #(#trait_items)* }
      impl #generics #trait_path for #self_type #where_clause { #(#items)* }
  )");
  try {
    // The arguments first: when both are wrong only their error shows.
    ExtensionAttr attr = parse_whole_with(args, parse_extension_attr);
    Impl impl = parse_whole_with(item, parse_impl);
    std::vector<TokenStream> trait_items;
    trait_items.reserve(impl.items.size());
    for (const ImplItem& i : impl.items) trait_items.push_back(trait_item(i));
    return kOutput.expand({{"attributes", impl.attributes},
                           {"visibility", attr.visibility},
                           {"trait_path", attr.trait_path},
                           {"trait_items", trait_items},
                           {"generics", impl.generics},
                           {"self_type", impl.self_type},
                           {"where_clause", impl.where_clause},
                           {"items", impl.items}});
  } catch (const SpannedError& err) {
    // The compile error replaces the whole output, so neither the trait nor the impl block is
    // emitted after a parse failure.
    return render_compile_error(err);
  }
}

}  // namespace tessoc::macros

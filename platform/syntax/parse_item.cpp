// Items: the derive input, impl blocks, functions and every other item kind.
#include <string>

#include "syntax/internal.h"
#include "syntax/parse.h"

namespace tessoc::syntax {

using namespace detail;

namespace {

// Reads items by looking ahead at their leading keywords, then committing to one branch.
// parse_item takes the outer attributes and hands over to parse_item_after_attrs, which builds
// typed nodes for structs, enums, unions, impls and functions, and flat child lists in source
// order for the other kinds. The parse_next specialisations enter the same helpers directly, so a
// part such as one field or one signature is read by the same rules. The peek functions work on
// offsets and never move the cursor, and the order of their tests matters because several items
// begin with the same word. item_extent runs this parser with ParseState::bodies_unread set, to
// find where an item ends without reading the bodies that skip_body and parse_item_list step over.
bool peek_kw(const ParseCursor& c, size_t n, std::string_view kw) { return c.peek_keyword(kw, n); }

// Offset past `pub` / `pub(...)` at n, or n when there is none.
size_t skip_vis(const ParseCursor& c, size_t n) {
  if (!peek_kw(c, n, "pub")) return n;
  ++n;
  if (c.peek_group(Delimiter::Parenthesis, n)) {
    const TokenStream& s = c.peek(n)->stream();
    // A parenthesis after `pub` belongs to the visibility in these forms alone. `pub (crate)
    // struct` gives offset 2, but in `pub (A, B)` the group is a tuple type, so the offset stays
    // at 1.
    if ((s.size() == 1 && (s[0].is_keyword("crate") || s[0].is_keyword("self") || s[0].is_keyword("super"))) ||
        (!s.empty() && s[0].is_keyword("in")))
      ++n;
  }
  return n;
}

// Offset past the qualifiers of a function at n, if a function starts there.
bool fn_at(const ParseCursor& c, size_t n) {
  // One pass in fixed order: `const unsafe fn` is accepted, while `unsafe const fn` stops at
  // `const` and yields false. parse_signature reads the qualifiers after `default` in this same
  // order.
  for (const char* q : {"default", "const", "async", "unsafe", "safe"}) {
    // `const {` opens a const block, so that `const` is not stepped over and the final test for
    // `fn` fails.
    if (c.peek(n) && c.peek(n)->is_keyword(q) && !(std::string_view(q) == "const" && c.peek_group(Delimiter::Brace, n + 1)))
      ++n;
  }
  if (peek_kw(c, n, "extern")) {
    ++n;
    if (c.peek(n) && c.peek(n)->is_literal()) ++n;
  }
  // `extern crate` and `extern "C" { }` also pass the steps above; the missing `fn` is what rules
  // them out here.
  return peek_kw(c, n, "fn");
}

// In a read for bounds only (ParseState::bodies_unread): the group, unread.
bool skip_body(ParseCursor& c, Delimiter d, Fields* f = nullptr) {
  // False leaves the cursor where it was, and the caller then goes on to the full read.
  if (!c.state().bodies_unread) return false;
  if (!c.peek_group(d)) parse_group(c, d);  // fails with its usual message
  // The whole group is a single token, so one step passes the body. The caller gets its two spans
  // and no contents.
  const TokenTree& g = c.next();
  if (f) {
    f->open = g.open_span();
    f->close = g.close_span();
  }
  return true;
}

Fields parse_named_fields(ParseCursor& c) {
  Fields f;
  // The kind is set before the early return, so an unread body still tells named from unnamed
  // fields; item_extent depends on this.
  f.kind = Fields::Kind::Named;
  if (skip_body(c, Delimiter::Brace, &f)) return f;
  GroupCursor g = parse_braced(c);
  f.open = g.open_span();
  f.close = g.close_span();
  parse_comma_list_into(g, f.fields, [](ParseCursor& cur, Field& fld) {
    fld.attrs = parse_outer_attrs(cur);
    fld.vis = parse_visibility(cur);
    // `unsafe` counts as a qualifier when a name follows it; otherwise it is left for expect_ident
    // to deal with.
    if (cur.peek_keyword("unsafe") && cur.peek_ident(1)) fld.unsafe_kw = cur.next();
    fld.ident = cur.expect_ident();
    fld.colon = cur.expect_punct1(':');
    parse_type_into(cur, fld.ty);
    // The second test keeps the first character of `==` from being taken for the `=` of a default
    // value.
    if (cur.peek_punct("=") && !cur.peek_punct("==")) {
      fld.eq = cur.next();
      fld.default_value = Box<Expr>(parse_expr(cur));
    }
  });
  return f;
}

Fields parse_tuple_fields(ParseCursor& c) {
  Fields f;
  f.kind = Fields::Kind::Unnamed;
  if (skip_body(c, Delimiter::Parenthesis, &f)) return f;
  GroupCursor g = parse_parenthesized(c);
  f.open = g.open_span();
  f.close = g.close_span();
  // Elements have no name or colon here: attributes, visibility and a type make up the whole
  // field.
  parse_comma_list_into(g, f.fields, [](ParseCursor& cur, Field& fld) {
    fld.attrs = parse_outer_attrs(cur);
    fld.vis = parse_visibility(cur);
    parse_type_into(cur, fld.ty);
  });
  return f;
}

// Fills a variant the caller owns, so it serves both as the element callback for an enum's list
// and for a single variant. Payload and discriminant are independent: `A(u8) = 3` sets both, and a
// bare `A` leaves both at their defaults.
void parse_variant_into(ParseCursor& c, Variant& v) {
  v.attrs = parse_outer_attrs(c);
  v.vis = parse_visibility(c);
  v.ident = c.expect_ident();
  if (c.peek_group(Delimiter::Brace))
    v.fields = parse_named_fields(c);
  else if (c.peek_group(Delimiter::Parenthesis))
    v.fields = parse_tuple_fields(c);
  if (c.peek_punct("=") && !c.peek_punct("==")) {
    v.eq = c.next();
    v.discriminant = Box<Expr>(parse_expr(c));
  }
}

// Items kept as children.
void push_generics_and_where(ParseCursor& c, std::vector<Child>& ch) {
  // Adds the parameter list alone. The where clause stands at a different place in different
  // items, so callers add it with push_where.
  Generics g = parse_generics_params(c);
  // Testing `lt` as well keeps the tokens of an empty `<>`, which has no parameters.
  if (!g.params.empty() || g.lt) ch.push_back(node(std::move(g)));
}

// Adds nothing when there is no clause, so a caller may try at two places, as the type alias
// branch does.
void push_where(ParseCursor& c, std::vector<Child>& ch) {
  if (auto w = parse_where_clause_opt(c)) ch.push_back(node(std::move(*w)));
}

// Weaves bounds and separators back into source order: `A + B` gives A, `+`, B. The size test
// covers the last bound, which has a separator only when a trailing `+` was written.
void push_bounds(ParseCursor& c, std::vector<Child>& ch) {
  Bounds b = parse_bounds(c);
  for (size_t i = 0; i < b.items.size(); ++i) {
    ch.push_back(node(std::move(b.items[i])));
    if (i < b.seps.size()) ch.push_back(tok(b.seps[i]));
  }
}

// Optional `: Bounds`, on a trait's supertraits or an associated type.
void push_colon_bounds(ParseCursor& c, std::vector<Child>& ch) {
  // `::` also starts with a colon and must not open a bound list.
  if (c.peek_punct(":") && !c.peek_punct("::")) {
    ch.push_back(tok(c.next()));
    push_bounds(c, ch);
  }
}

// A name that may be `_`: `const _`, `as _`.
void push_name_or_underscore(ParseCursor& c, std::vector<Child>& ch) {
  // The underscore may arrive as an identifier or as punctuation, so both forms are tested.
  if (c.peek() && (c.peek()->is_ident("_") || c.peek()->is_punct('_')))
    ch.push_back(tok(c.next()));
  else
    ch.push_back(tok(c.expect_ident()));
}

// An optional rename, `as name` or `as _`.
void push_rename(ParseCursor& c, std::vector<Child>& ch) {
  if (auto as = c.eat_keyword("as")) {
    ch.push_back(tok(*as));
    push_name_or_underscore(c, ch);
  }
}

// The `;` after an item macro: required unless its body is braced.
void push_macro_semi(ParseCursor& c, std::vector<Child>& ch, bool braced) {
  // A `;` after a braced body is optional but still consumed; left behind, it would be where the
  // next parse_item starts, and no item begins with it.
  if (!braced)
    ch.push_back(tok(c.expect_punct1(';')));
  else if (auto semi = c.eat_punct1(';'))
    ch.push_back(tok(*semi));
}

// `a::b::{c, d as e, f::*}`
void parse_use_tree(ParseCursor& c, std::vector<Child>& ch) {
  // Each nested `{...}` calls this function again, so the guard is taken once per level of
  // nesting.
  DepthGuard guard(c);
  Toks lead;
  if (c.eat_punct("::", &lead)) push_toks(ch, lead);
  // Each pass handles one segment. For `a::b::{c}` the first two passes push a name and its `::`,
  // and the third reads the group and returns.
  for (;;) {
    const TokenTree* t = c.peek();
    // Reached on empty input and also when the tokens run out after a `::`, as in `use a::` at the
    // end of the stream.
    if (!t) c.fail("expected identifier");
    if (t->is_punct('*')) {
      ch.push_back(tok(c.next()));
      return;
    }
    if (t->is_group(Delimiter::Brace)) {
      GroupCursor g = parse_braced(c);
      CstGroup grp{Delimiter::Brace, g.open_span(), g.close_span(), {}};
      // Both `{}` and a trailing comma are allowed: after the comma in `{a, b,}` the loop
      // condition sees the end and stops.
      while (!g.at_end()) {
        parse_use_tree(g, grp.children);
        if (g.at_end()) break;
        grp.children.push_back(tok(g.expect_punct1(',')));
      }
      ch.push_back(node(std::move(grp)));
      return;
    }
    if (!peek_path_segment(c)) c.expect_ident();
    ch.push_back(tok(c.next()));
    if (c.peek_punct("::")) {
      Toks colons;
      c.eat_punct("::", &colons);
      push_toks(ch, colons);
      continue;
    }
    // A rename can follow the last segment only, because a segment followed by `::` has already
    // gone back to the top of the loop.
    push_rename(c, ch);
    return;
  }
}

// Items that hold a braced list of items (trait, mod, extern block, impl-less).
Child parse_item_list(ParseCursor& c) {
  // In a bounds-only read the body becomes one raw token instead of a group node. Without a brace,
  // parse_braced is called for its error.
  if (c.state().bodies_unread) {
    if (!c.peek_group(Delimiter::Brace)) parse_braced(c);
    return tok(c.next());
  }
  GroupCursor g = parse_braced(c);
  CstGroup grp{Delimiter::Brace, g.open_span(), g.close_span(), {}};
  // Inner attributes must be taken before the loop, since parse_item starts by reading outer ones.
  push_attrs(grp.children, parse_inner_attrs(g));
  while (!g.at_end()) grp.children.push_back(node(parse_item(g)));
  return node(std::move(grp));
}

Item other(ItemKind k, std::vector<Child> ch) { return Item{ItemOther{k, std::move(ch)}}; }

// Expects the attributes to be read already and takes no visibility; parse_item_after_attrs
// rejects one before calling. The modifiers are read in the fixed order `default unsafe impl <...>
// const !`.
ItemImpl parse_impl_rest(ParseCursor& c, std::vector<Attribute> attrs) {
  ItemImpl im;
  im.attrs = std::move(attrs);
  if (c.peek(0) && c.peek(0)->is_ident("default") && !c.peek(0)->is_raw()) im.default_kw = c.next();
  if (auto u = c.eat_keyword("unsafe")) im.unsafe_kw = *u;
  im.impl_kw = c.expect_keyword("impl");
  // `impl <T> X` has generics; `impl <T as X>::Y` has none.
  if (c.peek() && c.peek()->is_punct('<')) {
    // The second token decides, or the third after a name. `<T: X>` has a colon at 2 and is a
    // parameter list; `<T as X>::Y` has `as` there, so the `<` is left for parse_type. An empty
    // `<>`, a lifetime, an attribute or `const` settles it at once.
    bool generics = c.peek_punct(">", 1) || c.peek_lifetime(1) || c.peek_punct("#", 1) || c.peek_keyword("const", 1) ||
                    (c.peek_ident(1) && (c.peek_punct(":", 2) || c.peek_punct(",", 2) || c.peek_punct(">", 2) ||
                                         c.peek_punct("=", 2)));
    if (generics) im.generics = parse_generics_params(c);
  }
  if (c.peek_keyword("const") && !c.peek_group(Delimiter::Brace, 1)) im.const_kw = c.next();
  if (c.peek_punct("!") && !c.peek_punct("!=")) im.bang = c.next();
  // `impl X for Y` and `impl X` begin alike, so the first type is read before its role is known.
  // The `for` then makes it the trait; otherwise it is the self type.
  Type first = parse_type(c);
  if (auto for_kw = c.eat_keyword("for")) {
    // A trait passed on as `$t:ty` or `$p:path` is a path in a group.
    while (first.kind == TypeKind::Group) {
      // The inner type is owned by `first`, so it is moved to a local before `first` is
      // overwritten.
      Type inner = std::move(**first.elem);
      first = std::move(inner);
    }
    // A path with a qualified self, such as `<T as X>::Y`, names a type and not a trait, so it is
    // refused too. The error points at `impl`.
    if (first.kind != TypeKind::Path || first.qself) throw SpannedError(im.impl_kw.span(), "expected trait path");
    im.trait_path = std::move(first.path);
    im.for_kw = *for_kw;
    im.self_ty = parse_type(c);
  } else {
    // A `!` negates a trait, so it has no meaning on an impl that names none.
    if (im.bang) c.fail("expected `for`");
    im.self_ty = std::move(first);
  }
  // Must come after the parameter list, whose assignment replaces the whole `generics` value. The
  // clause is stored here even when the impl has no `<...>`.
  im.generics.where_clause = parse_where_clause_opt(c);
  Fields unread;
  // In a bounds-only read the impl keeps its header and brace spans, and its items and inner
  // attributes stay empty.
  if (skip_body(c, Delimiter::Brace, &unread)) {
    im.open = unread.open;
    im.close = unread.close;
    return im;
  }
  GroupCursor g = parse_braced(c);
  im.open = g.open_span();
  im.close = g.close_span();
  im.inner_attrs = parse_inner_attrs(g);
  while (!g.at_end()) im.items.push_back(parse_impl_item(g));
  return im;
}

}  // namespace

namespace detail {

// Visibility is not skipped here, so `pub fn f()` gives false unless the caller has already passed
// the `pub`.
bool peek_fn_start(const ParseCursor& c) { return fn_at(c, 0); }

bool peek_item_start(const ParseCursor& c) {
  size_t n = skip_vis(c, 0);
  // `pub` settles the question without looking at what follows it, so from here on n is 0.
  if (n > 0) return true;
  const TokenTree* t = c.peek(n);
  if (!t || !t->is_ident()) return false;
  if (fn_at(c, n)) return true;
  auto is = [&](size_t i, std::string_view kw) { return c.peek(i) && c.peek(i)->is_keyword(kw); };
  if (is(n, "struct") || is(n, "enum") || is(n, "trait") || is(n, "mod") || is(n, "use") || is(n, "type") ||
      is(n, "impl"))
    return true;
  // `static |x|` and `static move` open closures, which are expressions and not items.
  if (is(n, "static")) return !(c.peek_punct("|", n + 1) || is(n + 1, "move"));
  // `const` can also open a block or a closure. `const fn` has already been accepted by fn_at.
  if (is(n, "const")) return !c.peek_group(Delimiter::Brace, n + 1) && !c.peek_punct("|", n + 1) && !is(n + 1, "move");
  if (is(n, "extern")) return true;
  // `unsafe {` is a block expression, so the word after `unsafe` has to name an item.
  if (is(n, "unsafe"))
    return is(n + 1, "impl") || is(n + 1, "trait") || is(n + 1, "extern") || is(n + 1, "mod") ||
           (c.peek(n + 1) && c.peek(n + 1)->is_ident("auto"));
  // `union`, `auto`, `macro_rules` and `default` are also ordinary identifiers, so what follows
  // decides: `union U` starts an item, `union = 1` does not.
  if (t->is_ident("union") && !t->is_raw() && c.peek_ident(n + 1)) return true;
  if (t->is_ident("auto") && !t->is_raw() && is(n + 1, "trait")) return true;
  if (t->is_ident("macro_rules") && c.peek_punct("!", n + 1) && c.peek_ident(n + 2)) return true;
  if (t->is_ident("default") && !t->is_raw() && (is(n + 1, "impl") || is(n + 1, "unsafe"))) return true;
  return false;
}

// The caller has already consumed attributes, visibility and `default`, so the cursor stands at
// the first qualifier that parse_signature knows.
ItemFn parse_fn_rest(ParseCursor& c, std::vector<Attribute> attrs, Visibility vis, std::optional<TokenTree> def) {
  ItemFn f;
  f.attrs = std::move(attrs);
  f.vis = std::move(vis);
  f.default_kw = std::move(def);
  f.sig = parse_signature(c);
  // Either `semi` or `body` is set, never both. parse_impl_item uses a missing body to tell a bare
  // declaration from a definition.
  if (auto semi = c.eat_punct1(';'))
    f.semi = *semi;
  else
    f.body = Box<Block>(parse_block(c));
  return f;
}

// Attributes and visibility are passed in already read. The place of the where clause depends on
// the shape: after the parentheses of a tuple struct, before the body or `;` of the others.
DeriveItem parse_derive_rest(ParseCursor& c, std::vector<Attribute> attrs, Visibility vis) {
  DeriveItem d;
  d.attrs = std::move(attrs);
  d.vis = std::move(vis);
  const TokenTree* t = c.peek();
  if (t && t->is_keyword("struct"))
    d.kind = DeriveItem::Kind::Struct;
  else if (t && t->is_keyword("enum"))
    d.kind = DeriveItem::Kind::Enum;
  else if (t && t->is_ident("union") && !t->is_raw())
    d.kind = DeriveItem::Kind::Union;
  else
    c.fail("expected `struct`, `enum` or `union`");
  d.keyword = c.next();
  d.ident = c.expect_ident();
  d.generics = parse_generics_params(c);
  if (d.kind == DeriveItem::Kind::Struct) {
    if (c.peek_group(Delimiter::Parenthesis)) {
      d.fields = parse_tuple_fields(c);
      d.generics.where_clause = parse_where_clause_opt(c);
      // `struct A<T>(T) where T: X;` has no braces to end it, so the `;` is required.
      d.semi = c.expect_punct1(';');
      return d;
    }
    d.generics.where_clause = parse_where_clause_opt(c);
    if (auto semi = c.eat_punct1(';')) {
      d.fields.kind = Fields::Kind::Unit;
      d.semi = *semi;
      return d;
    }
    // Checked before parse_named_fields so that the message lists everything that may stand here,
    // not the brace alone.
    if (!c.peek_group(Delimiter::Brace)) c.fail("expected `where`, `{`, `(` or `;`");
    d.fields = parse_named_fields(c);
    return d;
  }
  d.generics.where_clause = parse_where_clause_opt(c);
  // A union body has the syntax of named struct fields, so the same reader serves and the brace
  // spans go into `fields`.
  if (d.kind == DeriveItem::Kind::Union) {
    d.fields = parse_named_fields(c);
    return d;
  }
  // An enum keeps its brace spans on the item itself, so this local only carries them over from
  // skip_body.
  Fields unread;
  if (skip_body(c, Delimiter::Brace, &unread)) {
    d.open = unread.open;
    d.close = unread.close;
    return d;
  }
  GroupCursor g = parse_braced(c);
  d.open = g.open_span();
  d.close = g.close_span();
  parse_comma_list_into(g, d.variants, parse_variant_into);
  return d;
}

// The order of the branches is part of the grammar: functions are tested before `const` and
// `extern` items, and macro calls last. peek_item_kind repeats these tests, so a change here needs
// the same change there.
Item parse_item_after_attrs(ParseCursor& c, std::vector<Attribute> attrs) {
  DepthGuard guard(c);
  Visibility vis = parse_visibility(c);
  const TokenTree* t = c.peek();
  if (!t) c.fail("expected item");
  auto is = [&](size_t i, std::string_view kw) { return c.peek(i) && c.peek(i)->is_keyword(kw); };
  // `weak` is for words that are keywords by position only; a raw `r#union` is always a plain
  // name.
  auto weak = [&](size_t i, std::string_view w) { return c.peek(i) && c.peek(i)->is_ident(w) && !c.peek(i)->is_raw(); };

  // `union` needs a name after it, so a call such as `union!(...)` falls through to the macro
  // branch.
  if (is(0, "struct") || is(0, "enum") || (weak(0, "union") && c.peek_ident(1)))
    return Item{parse_derive_rest(c, std::move(attrs), std::move(vis))};
  if (is(0, "impl") || (is(0, "unsafe") && is(1, "impl")) || (weak(0, "default") && (is(1, "impl") || (is(1, "unsafe") && is(2, "impl"))))) {
    // Thrown at the `pub` token rather than at the cursor, which has moved on to the impl.
    if (!vis.is_inherited()) throw SpannedError(vis.pub_kw->span(), "unnecessary visibility qualifier");
    return Item{parse_impl_rest(c, std::move(attrs))};
  }
  // Has to precede the constant branch: `const fn f()` would otherwise be read as a constant.
  if (fn_at(c, 0)) {
    std::optional<TokenTree> def;
    // parse_signature does not read `default`, so it is taken off here.
    if (weak(0, "default")) def = c.next();
    return Item{parse_fn_rest(c, std::move(attrs), std::move(vis), std::move(def))};
  }
  // From here on the item is a flat list that must hold the tokens in source order, so attributes
  // and visibility go in first.
  std::vector<Child> ch;
  push_attrs(ch, std::move(attrs));
  if (!vis.is_inherited()) ch.push_back(node(std::move(vis)));

  if (is(0, "trait") || (is(0, "unsafe") && (is(1, "trait") || (weak(1, "auto") && is(2, "trait")))) ||
      (weak(0, "auto") && is(1, "trait"))) {
    if (auto u = c.eat_keyword("unsafe")) ch.push_back(tok(*u));
    if (weak(0, "auto")) ch.push_back(tok(c.next()));
    ch.push_back(tok(c.expect_keyword("trait")));
    ch.push_back(tok(c.expect_ident()));
    push_generics_and_where(c, ch);
    // `trait A = B + C;` is an alias: it ends with `;`, has no body, and its where clause follows
    // the bounds.
    if (c.peek_punct("=") && !c.peek_punct("==")) {
      ch.push_back(tok(c.next()));
      push_bounds(c, ch);
      push_where(c, ch);
      ch.push_back(tok(c.expect_punct1(';')));
      return other(ItemKind::TraitAlias, std::move(ch));
    }
    push_colon_bounds(c, ch);
    push_where(c, ch);
    ch.push_back(parse_item_list(c));
    return other(ItemKind::Trait, std::move(ch));
  }
  if (is(0, "mod") || (is(0, "unsafe") && is(1, "mod"))) {
    if (auto u = c.eat_keyword("unsafe")) ch.push_back(tok(*u));
    ch.push_back(tok(c.next()));
    ch.push_back(tok(c.expect_ident()));
    if (auto semi = c.eat_punct1(';'))
      ch.push_back(tok(*semi));
    else
      ch.push_back(parse_item_list(c));
    return other(ItemKind::Mod, std::move(ch));
  }
  if (is(0, "use")) {
    ch.push_back(tok(c.next()));
    parse_use_tree(c, ch);
    ch.push_back(tok(c.expect_punct1(';')));
    return other(ItemKind::Use, std::move(ch));
  }
  if (is(0, "const") || is(0, "static")) {
    bool is_static = is(0, "static");
    ch.push_back(tok(c.next()));
    if (is_static) {
      if (auto m = c.eat_keyword("mut")) ch.push_back(tok(*m));
    }
    push_name_or_underscore(c, ch);
    // Generics and a where clause are read for constants but not for statics.
    if (!is_static) push_generics_and_where(c, ch);
    ch.push_back(tok(c.expect_punct1(':')));
    ch.push_back(node(parse_type(c)));
    // The value is optional, which admits the `const A: u8;` of a trait body.
    if (c.peek_punct("=") && !c.peek_punct("==")) {
      ch.push_back(tok(c.next()));
      ch.push_back(node(parse_expr(c)));
    }
    if (!is_static) push_where(c, ch);
    ch.push_back(tok(c.expect_punct1(';')));
    return other(is_static ? ItemKind::Static : ItemKind::Const, std::move(ch));
  }
  if (is(0, "type")) {
    ch.push_back(tok(c.next()));
    ch.push_back(tok(c.expect_ident()));
    push_generics_and_where(c, ch);
    push_colon_bounds(c, ch);
    push_where(c, ch);
    if (c.peek_punct("=") && !c.peek_punct("==")) {
      ch.push_back(tok(c.next()));
      ch.push_back(node(parse_type(c)));
    }
    // A type alias may carry its where clause before the `=` or after the type, so both places are
    // tried.
    push_where(c, ch);
    ch.push_back(tok(c.expect_punct1(';')));
    return other(ItemKind::TypeAlias, std::move(ch));
  }
  // Must come before the extern block branch, which also accepts a leading `extern`.
  if (is(0, "extern") && is(1, "crate")) {
    ch.push_back(tok(c.next()));
    ch.push_back(tok(c.next()));
    if (c.peek_keyword("self"))
      ch.push_back(tok(c.next()));
    else
      ch.push_back(tok(c.expect_ident()));
    push_rename(c, ch);
    ch.push_back(tok(c.expect_punct1(';')));
    return other(ItemKind::ExternCrate, std::move(ch));
  }
  // fn_at has already claimed `extern "C" fn`, so what remains is a block with an optional ABI
  // string.
  if (is(0, "extern") || (is(0, "unsafe") && is(1, "extern"))) {
    if (auto u = c.eat_keyword("unsafe")) ch.push_back(tok(*u));
    ch.push_back(tok(c.next()));
    if (c.peek() && c.peek()->is_literal()) ch.push_back(tok(c.next()));
    ch.push_back(parse_item_list(c));
    return other(ItemKind::ForeignMod, std::move(ch));
  }
  if (weak(0, "macro_rules") && c.peek_punct("!", 1) && c.peek_ident(2)) {
    ch.push_back(tok(c.next()));
    ch.push_back(tok(c.next()));
    ch.push_back(tok(c.next()));
    const TokenTree* g = c.peek();
    if (!g || !g->is_group()) c.fail("expected curly braces");
    bool braced = g->is_group(Delimiter::Brace);
    // The body is kept as one raw token group and its rules are not parsed.
    ch.push_back(tok(c.next()));
    push_macro_semi(c, ch, braced);
    return other(ItemKind::MacroRules, std::move(ch));
  }
  // Comes last because a path can start with an ordinary name, including the contextual words
  // tested above.
  if (peek_path_start(c)) {
    Path p = parse_path(c, PathStyle::Mod);
    if (!c.peek_punct("!")) c.fail("expected `!`");
    Macro m = parse_macro_after_path(c, std::move(p));
    // Read now, because the next line moves `m` away.
    bool braced = m.body.is_group(Delimiter::Brace);
    ch.push_back(node(std::move(m)));
    push_macro_semi(c, ch, braced);
    return other(ItemKind::Macro, std::move(ch));
  }
  c.fail("expected item");
}

}  // namespace detail

Item parse_item(ParseCursor& c) {
  auto attrs = parse_outer_attrs(c);
  return parse_item_after_attrs(c, std::move(attrs));
}

template <>
Item parse_next<Item>(ParseCursor& c) {
  return parse_item(c);
}

template <>
File parse_next<File>(ParseCursor& c) {
  File f;
  // Inner attributes belong to the file and must be taken before the first item, whose own
  // attributes are outer ones.
  f.inner_attrs = parse_inner_attrs(c);
  while (!c.at_end()) f.items.push_back(parse_item(c));
  return f;
}

template <>
DeriveItem parse_next<DeriveItem>(ParseCursor& c) {
  auto attrs = parse_outer_attrs(c);
  Visibility vis = parse_visibility(c);
  return parse_derive_rest(c, std::move(attrs), std::move(vis));
}

template <>
Field parse_next<Field>(ParseCursor& c) {
  Field fld;
  fld.attrs = parse_outer_attrs(c);
  fld.vis = parse_visibility(c);
  // A name followed by a single colon makes a named field. `x: u8` has one, while `std::X` is a
  // path and is read whole as the type of a tuple field.
  if (c.peek_ident() && c.peek_punct(":", 1) && !c.peek_punct("::", 1)) {
    fld.ident = c.next();
    fld.colon = c.next();
  }
  fld.ty = parse_type(c);
  return fld;
}

template <>
Variant parse_next<Variant>(ParseCursor& c) {
  Variant v;
  parse_variant_into(c, v);
  return v;
}

template <>
ItemImpl parse_next<ItemImpl>(ParseCursor& c) {
  auto attrs = parse_outer_attrs(c);
  // No visibility is read, so `pub impl` fails here. A lone `default` passes this test, and
  // parse_impl_rest then insists on the `impl`.
  if (!(c.peek_keyword("impl") || (c.peek_keyword("unsafe") && c.peek_keyword("impl", 1)) ||
        (c.peek() && c.peek()->is_ident("default"))))
    c.fail("expected `impl`");
  return parse_impl_rest(c, std::move(attrs));
}

// ---- functions -------------------------------------------------------------------

namespace {

bool peek_receiver(const ParseCursor& c) {
  size_t n = 0;
  if (c.peek_punct("&")) {
    n = 1;
    // A lifetime takes two tokens, the quote and the name. For `&'a mut self` n goes 1, 3, 4, and
    // `self` is found at 4.
    if (c.peek_lifetime(n)) n += 2;
    if (c.peek_keyword("mut", n)) ++n;
  } else if (c.peek_keyword("mut")) {
    n = 1;
  }
  // `self::X` is a path and belongs to a pattern, not to a receiver.
  return c.peek_keyword("self", n) && !c.peek_punct("::", n + 1);
}

}  // namespace

template <>
FnArg parse_next<FnArg>(ParseCursor& c) {
  auto attrs = parse_outer_attrs(c);
  if (peek_receiver(c)) {
    Receiver r;
    r.attrs = std::move(attrs);
    if (auto amp = c.eat_punct1('&')) {
      r.amp = *amp;
      if (c.peek_lifetime()) r.lifetime = parse_lifetime(c);
    }
    if (auto m = c.eat_keyword("mut")) r.mut_kw = *m;
    r.self_kw = c.next();
    // Only a receiver without `&` can have a written type, as in `self: Box<Self>`. After `&self`
    // a colon is left for the caller, which expects a comma or the end.
    if (!r.amp && c.peek_punct(":") && !c.peek_punct("::")) {
      r.colon = c.next();
      r.ty = Box<Type>(parse_type(c));
    }
    return FnArg{std::move(r)};
  }
  Pat p = parse_pat_single(c);
  TokenTree colon = c.expect_punct1(':');
  return FnArg{PatType{std::move(attrs), Box<Pat>(std::move(p)), colon, Box<Type>(parse_type(c))}};
}

// Starts after any `default`, which callers take off first. The parameters are read from a cursor
// of their own, while `c` moves past the parentheses to the return type.
Signature parse_signature(ParseCursor& c) {
  Signature s;
  if (c.peek_keyword("const")) s.const_kw = c.next();
  if (auto a = c.eat_keyword("async")) s.async_kw = *a;
  if (auto u = c.eat_keyword("unsafe")) s.unsafe_kw = *u;
  if (c.peek() && c.peek()->is_ident("safe") && !c.peek()->is_raw() && !c.peek_keyword("fn")) s.safe_kw = c.next();
  s.abi = parse_abi_opt(c);
  s.fn_kw = c.expect_keyword("fn");
  s.ident = c.expect_ident();
  s.generics = parse_generics_params(c);
  GroupCursor g = parse_parenthesized(c);
  s.open = g.open_span();
  s.close = g.close_span();
  while (!g.at_end()) {
    // A variadic `...` or `name: ...` ends the list; a probe reads ahead.
    ParseCursor probe = g;
    // The probe is a copy, so `g` has not moved. If no variadic is found, parse_next<FnArg> reads
    // these attributes again from `g`.
    auto attrs = parse_outer_attrs(probe);
    bool variadic = probe.peek_punct("...");
    std::optional<std::pair<Box<Pat>, TokenTree>> vpat;
    const TokenTree* t = probe.peek();
    // The named form needs an identifier or `_` at 0, a colon at 1 and `...` at 2, so `name: T` is
    // left to the ordinary path.
    if (!variadic && t && (probe.peek_ident() || t->is_ident("_")) && probe.peek_punct(":", 1) &&
        !probe.peek_punct("::", 1) && probe.peek_punct("...", 2)) {
      Pat p = parse_pat_single(probe);
      // After the pattern the probe stands at the colon, and next() stores it beside the pattern.
      vpat = std::make_pair(Box<Pat>(std::move(p)), probe.next());
      variadic = true;
    }
    if (variadic) {
      Variadic v;
      v.attrs = std::move(attrs);
      v.pat = std::move(vpat);
      probe.eat_punct("...", &v.dots);
      if (auto comma = probe.eat_punct1(',')) v.comma = *comma;
      // One trailing comma is allowed after the dots; another parameter is an error.
      if (!probe.at_end()) probe.fail("unexpected token");
      // The reading was done on the probe, so the real cursor is moved to its end to match.
      g.skip_rest();
      s.variadic = std::move(v);
      break;
    }
    s.inputs.items.push_back(parse_next<FnArg>(g));
    if (g.at_end()) break;
    // With a trailing comma there are as many separators as inputs, otherwise one fewer.
    s.inputs.seps.push_back(g.expect_punct1(','));
  }
  s.output = parse_return_type(c, true);
  // The clause comes after the return type in the source but is stored with the generics read
  // earlier.
  s.generics.where_clause = parse_where_clause_opt(c);
  return s;
}

template <>
Signature parse_next<Signature>(ParseCursor& c) {
  return parse_signature(c);
}

template <>
ItemFn parse_next<ItemFn>(ParseCursor& c) {
  auto attrs = parse_outer_attrs(c);
  Visibility vis = parse_visibility(c);
  std::optional<TokenTree> def;
  // `default` is taken only when a function really starts here; otherwise it is left for
  // parse_signature to reject.
  if (c.peek() && c.peek()->is_ident("default") && !c.peek()->is_raw() && fn_at(c, 0)) def = c.next();
  return parse_fn_rest(c, std::move(attrs), std::move(vis), std::move(def));
}

// ---- impl items ---------------------------------------------------------------------

ImplItem parse_impl_item(ParseCursor& c) {
  DepthGuard guard(c);
  // Marks the place before the attributes, so an item kept as raw tokens includes its attributes,
  // visibility and `default`.
  const ParseCursor start = c;
  auto attrs = parse_outer_attrs(c);
  Visibility vis = parse_visibility(c);
  std::optional<TokenTree> def;
  // `default` is a modifier only before a function, `const` or `type`, so a macro or path with
  // that name is left alone.
  if (c.peek() && c.peek()->is_ident("default") && !c.peek()->is_raw() &&
      (fn_at(c, 1) || c.peek_keyword("const", 1) || c.peek_keyword("type", 1)))
    def = c.next();
  auto verbatim = [&](ParseCursor& cur) {
    // Parse it as a general item to find its end, and keep its tokens.
    cur = start;
    parse_item(cur);
    return ImplItem{tokens_between(start, cur)};
  };
  auto rest_verbatim = [&](ParseCursor& cur) {
    // What is left of a constant or type without value: bounds, where, `;`.
    if (cur.peek_punct(":") && !cur.peek_punct("::")) {
      cur.next();
      parse_bounds(cur);
    }
    parse_where_clause_opt(cur);
    cur.expect_punct1(';');
    // The fields already moved into the half-built node do not matter, because the tokens are
    // taken from the source range.
    return ImplItem{tokens_between(start, cur)};
  };
  if (fn_at(c, 0)) {
    ItemFn f = parse_fn_rest(c, std::move(attrs), std::move(vis), std::move(def));
    // A function that ends in `;` is kept as raw tokens, and the parsed node served to find its
    // end.
    if (!f.body) return ImplItem{tokens_between(start, c)};
    return ImplItem{std::move(f)};
  }
  // fn_at was tested first, so `const fn` never gets here.
  if (c.peek_keyword("const")) {
    ImplItemConst k;
    k.attrs = std::move(attrs);
    k.vis = std::move(vis);
    k.default_kw = std::move(def);
    k.const_kw = c.next();
    if (c.peek() && (c.peek()->is_ident("_") || c.peek()->is_punct('_')))
      k.ident = c.next();
    else
      k.ident = c.expect_ident();
    k.generics = parse_generics_params(c);
    k.colon = c.expect_punct1(':');
    k.ty = parse_type(c);
    // With no `=`, the constant has no value to store and becomes raw tokens.
    if (!(c.peek_punct("=") && !c.peek_punct("=="))) return rest_verbatim(c);
    k.eq = c.next();
    Expr value = parse_expr(c);
    k.generics.where_clause = parse_where_clause_opt(c);
    k.value = Box<Expr>(std::move(value));
    k.semi = c.expect_punct1(';');
    return ImplItem{std::move(k)};
  }
  if (c.peek_keyword("type")) {
    ImplItemType t;
    t.attrs = std::move(attrs);
    t.vis = std::move(vis);
    t.default_kw = std::move(def);
    t.type_kw = c.next();
    t.ident = c.expect_ident();
    t.generics = parse_generics_params(c);
    if (c.peek_punct(":") && !c.peek_punct("::")) {
      c.next();
      // The bounds are read to move past them and are not stored, since both ways out of this
      // block return raw tokens.
      parse_bounds(c);
      if (!(c.peek_punct("=") && !c.peek_punct("=="))) return rest_verbatim(c);
      // `type X: Bound = T;` holds a value after its bounds: raw tokens too.
      c.next();
      parse_type(c);
      return rest_verbatim(c);
    }
    if (auto w = parse_where_clause_opt(c)) {
      t.generics.where_clause = std::move(w);
      // Records that the clause stood before the `=`, which also stops a second one from being
      // read after the type.
      t.where_after = false;
    }
    if (!(c.peek_punct("=") && !c.peek_punct("=="))) return rest_verbatim(c);
    t.eq = c.next();
    t.ty = parse_type(c);
    if (t.where_after) t.generics.where_clause = parse_where_clause_opt(c);
    t.semi = c.expect_punct1(';');
    return ImplItem{std::move(t)};
  }
  // A macro call takes neither visibility nor `default`; with either, the item goes to the general
  // parser below.
  if (vis.is_inherited() && !def && peek_path_start(c)) {
    ParseCursor probe = c;
    Path p = parse_path(probe, PathStyle::Mod);
    if (peek_macro_bang(probe)) {
      // The real cursor moves only once the `!` is seen. A plain path leaves it in place, and
      // verbatim then starts over.
      c = probe;
      ImplItemMacro m{std::move(attrs), parse_macro_after_path(c, std::move(p)), std::nullopt};
      if (!m.mac.body.is_group(Delimiter::Brace))
        m.semi = c.expect_punct1(';');
      else if (auto semi = c.eat_punct1(';'))
        m.semi = *semi;
      return ImplItem{std::move(m)};
    }
  }
  // Any other kind of item is accepted as raw tokens, and something that is no item makes
  // parse_item fail.
  return verbatim(c);
}

template <>
ImplItem parse_next<ImplItem>(ParseCursor& c) {
  return parse_impl_item(c);
}


// ---- item bounds ---------------------------------------------------------------------

namespace {

// The kind of item that parse_item_after_attrs would read at the cursor,
// from its leading keywords (the same tests, in the same order).
std::optional<ItemKind> peek_item_kind(const ParseCursor& c) {
  size_t n = skip_vis(c, 0);
  auto is = [&](size_t i, std::string_view kw) { return c.peek(i) && c.peek(i)->is_keyword(kw); };
  auto weak = [&](size_t i, std::string_view w) { return c.peek(i) && c.peek(i)->is_ident(w) && !c.peek(i)->is_raw(); };
  if (is(n, "struct")) return ItemKind::Struct;
  if (is(n, "enum")) return ItemKind::Enum;
  if (weak(n, "union") && c.peek_ident(n + 1)) return ItemKind::Union;
  if (is(n, "impl") || (is(n, "unsafe") && is(n + 1, "impl")) ||
      (weak(n, "default") && (is(n + 1, "impl") || (is(n + 1, "unsafe") && is(n + 2, "impl")))))
    return ItemKind::Impl;
  if (fn_at(c, n)) return ItemKind::Fn;
  if (is(n, "trait") || (is(n, "unsafe") && (is(n + 1, "trait") || (weak(n + 1, "auto") && is(n + 2, "trait")))) ||
      (weak(n, "auto") && is(n + 1, "trait")))
    return ItemKind::Trait;
  if (is(n, "mod") || (is(n, "unsafe") && is(n + 1, "mod"))) return ItemKind::Mod;
  if (is(n, "use")) return ItemKind::Use;
  // A name or `_` must follow, so `const {` gives no kind. `const fn` was matched above.
  if (is(n, "const") && (c.peek_ident(n + 1) || (c.peek(n + 1) && (c.peek(n + 1)->is_ident("_") || c.peek(n + 1)->is_punct('_')))))
    return ItemKind::Const;
  if (is(n, "static") && (c.peek_ident(n + 1) || is(n + 1, "mut"))) return ItemKind::Static;
  if (is(n, "type") && c.peek_ident(n + 1)) return ItemKind::TypeAlias;
  if (is(n, "extern") && is(n + 1, "crate")) return ItemKind::ExternCrate;
  // A plain `extern` needs its brace, directly or after the ABI string. `unsafe extern` is
  // accepted without looking further.
  if ((is(n, "extern") && (c.peek_group(Delimiter::Brace, n + 1) ||
                           (c.peek(n + 1) && c.peek(n + 1)->is_literal() && c.peek_group(Delimiter::Brace, n + 2)))) ||
      (is(n, "unsafe") && is(n + 1, "extern")))
    return ItemKind::ForeignMod;
  // These two tests require n to be 0, because a macro does not take a visibility.
  if (n == 0 && weak(0, "macro_rules") && c.peek_punct("!", 1) && c.peek_ident(2) && c.peek(3) && c.peek(3)->is_group())
    return ItemKind::MacroRules;
  if (n == 0 && peek_macro_call(c)) return ItemKind::Macro;
  return std::nullopt;
}

// Braces inside these items are part of the content, as in `use a::{b};` or `const P: Q = Q { x: 1
// };`, so item_extent must not stop at them.
bool ends_at_semi(ItemKind k) {
  return k == ItemKind::Use || k == ItemKind::Const || k == ItemKind::Static || k == ItemKind::TypeAlias ||
         k == ItemKind::ExternCrate;
}

}  // namespace

std::optional<ItemExtent> item_extent(const TokenStream& s, size_t begin) {
  ParseState state;
  state.bodies_unread = true;
  ParseCursor c(s, state);
  // `begin` is an index into `s` and must lie past the item's attributes, which neither the peek
  // nor the parse below reads.
  c.set_position(begin);
  std::optional<ItemKind> kind = peek_item_kind(c);
  if (!kind) return std::nullopt;
  // The end starts as the whole stream and stays so if the fallback scan finds no terminator.
  ItemExtent e{*kind, s.size()};
  if (*kind == ItemKind::Macro || *kind == ItemKind::MacroRules) {
    // The invocation itself, `path!(...)`; a macro definition takes its `;`.
    while (c.peek() && !c.peek()->is_group()) c.advance();
    bool braced = c.peek_group(Delimiter::Brace);
    c.advance();
    // A plain macro call leaves its `;` outside the extent.
    if (*kind == ItemKind::MacroRules && !braced && c.peek_punct(";")) c.advance();
    e.end = c.position();
    return e;
  }
  try {
    Item item = parse_item_after_attrs(c, {});
    // The parsed kind replaces the guess: `trait A = B;` is peeked as a trait but parsed as an
    // alias.
    e.kind = item.kind();
    e.end = c.position();
    // The parentheses of a tuple struct are not its last token, so they are found by their opening
    // span. In `struct A(u8);` read from index 0, the body is at 2 and the end is 4.
    if (const DeriveItem* d = item.derive_item(); d && d->fields.is_unnamed()) {
      for (size_t p = begin; p < e.end; ++p) {
        if (s[p].is_group(Delimiter::Parenthesis) && s[p].open_span() == d->fields.open) e.body = p;
      }
    } else if (e.kind != ItemKind::Macro && s[e.end - 1].is_group(Delimiter::Brace)) {
      // For an item that closes with a brace the body is the last token: `mod m { }` from index 0
      // ends at 3, with its body at 2.
      e.body = e.end - 1;
    }
    return e;
  } catch (const SpannedError&) {
    // A header the parser refuses: the item runs on to the next `;` (or
    // braced group, for items that have a body), where the macro given it
    // reports what is wrong.
    e.parsed = false;
  }
  // Resumes where the parser stopped, so tokens it has already accepted are not tested again.
  // `begin + 1` makes the extent cover at least one token.
  for (size_t p = std::max(c.position(), begin + 1); p < s.size(); ++p) {
    // A group is one token in this stream, so a `;` inside brackets or braces cannot end the item.
    if (s[p].is_punct(';')) {
      e.end = p + 1;
      break;
    }
    if (!ends_at_semi(*kind) && s[p].is_group(Delimiter::Brace)) {
      e.body = p;
      e.end = p + 1;
      break;
    }
  }
  return e;
}

}  // namespace tessoc::syntax

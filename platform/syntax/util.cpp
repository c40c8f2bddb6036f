// Parse scopes, group cursors, compile errors, attribute and path helpers.
#include <string>

#include "syntax/internal.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tokens/literal.h"

namespace tessoc::syntax {

using namespace detail;

// Collects the helpers that hand-written parsers and code generators use around syntax nodes:
// cursors into groups, rendering of errors, walks over attribute arguments, path and generics
// tools, and accessors that search a node's children. Group cursors are given their parent's parse
// state, and this check first throws a leftover recorded there, even when the cursor itself is at
// its end. Accessors that return pointers or references point into the node, so the node must
// outlive them and stay unchanged.
void finish_parse(const ParseCursor& c) {
  if (c.state().leftover) {
    const SpannedMessage& m = *c.state().leftover;
    throw SpannedError(m.span, m.message);
  }
  if (!c.at_end()) throw SpannedError(c.cursor_span(), leftover_message(c.delimiter()));
}

// The new cursor covers the contents of the next group while `c` goes on with what follows it. It
// works on the same state, so a leftover recorded there makes finish_parse fail on the outer
// cursor.
GroupCursor parse_group(ParseCursor& c, Delimiter d) {
  const TokenTree& g = expect_group(c, d);
  return GroupCursor(g, c.state());
}
GroupCursor parse_braced(ParseCursor& c) { return parse_group(c, Delimiter::Brace); }
GroupCursor parse_parenthesized(ParseCursor& c) { return parse_group(c, Delimiter::Parenthesis); }
GroupCursor parse_bracketed(ParseCursor& c) { return parse_group(c, Delimiter::Bracket); }

// Takes a word or an operator: "where" is compared with the next identifier, "->" with the next
// punctuation. An empty token matches nothing.
bool peek_next(const ParseCursor& c, std::string_view token) {
  if (token.empty()) return false;
  // isalpha is undefined for negative values, which a plain char may hold for bytes from 0x80 up.
  // Those bytes count as the start of a word, so non-ASCII identifiers work.
  unsigned char first = static_cast<unsigned char>(token[0]);
  if (std::isalpha(first) || first == '_' || first >= 0x80) {
    const TokenTree* t = c.peek();
    return t && t->is_ident(token);
  }
  return c.peek_punct(token);
}

bool peek_next(const ParseCursor& c, Delimiter d) { return c.peek_group(d); }

// Gives one `::core::compile_error! { "..." }` per message, with every token at the message's span
// so that the compiler points there. The leading `::` keeps a local module named core from being
// picked up.
TokenStream render_compile_error(const SpannedError& err) {
  TokenStream out;
  for (const auto& m : err.messages()) {
    Span s = m.span;
    out.push(TokenTree::punct(':', Spacing::Joint, s));
    out.push(TokenTree::punct(':', Spacing::Alone, s));
    out.push(TokenTree::ident("core", s));
    out.push(TokenTree::punct(':', Spacing::Joint, s));
    out.push(TokenTree::punct(':', Spacing::Alone, s));
    out.push(TokenTree::ident("compile_error", s));
    out.push(TokenTree::punct('!', Spacing::Alone, s));
    TokenStream body;
    body.push(make_str_literal(m.message, s));
    // Braces let the calls stand one after another as items without semicolons.
    out.push(TokenTree::group(Delimiter::Brace, std::move(body), s, s));
  }
  return out;
}

// ---- attributes -----------------------------------------------------------------

const Path& attr_path(const Attribute& attr) { return attr.meta.path; }

// Rust turns `/// text` into `#[doc = "text"]`. The list form `#[doc(hidden)]` is not counted.
bool is_doc_comment(const Attribute& attr) {
  return attr.meta.kind == AttrMeta::Kind::NameValue && path_equals(attr.meta.path, "doc");
}

void walk_attr_args(ParseCursor& c, const AttrArgHandler& handler) {
  while (!c.at_end()) {
    Path p = parse_path(c, PathStyle::Mod);
    // The handler must consume all that belongs to its path. For `a, b = 1` it is called at the
    // comma after `a`, and then at the `=`, where it has to take `= 1` or the comma check below
    // fails.
    handler(p, c);
    // The loop condition is tested again after a comma, so a trailing comma is accepted and an
    // empty list calls no handler.
    if (c.at_end()) break;
    c.expect_punct1(',');
  }
}

void walk_attr_args(const AttrMeta& meta, const AttrArgHandler& handler) {
  // Only a list has arguments to walk. `x = 1` is reported at its `=`, and a lone path just past
  // its end.
  if (meta.kind != AttrMeta::Kind::List) {
    if (meta.kind == AttrMeta::Kind::NameValue) throw SpannedError(meta.eq->span(), "expected parentheses");
    Span end = node_span(meta.path).end();
    throw SpannedError(end, "unexpected end of input, expected parentheses");
  }
  const TokenTree& list = *meta.list;
  ParseState state;
  ParseCursor c(list.stream(), state, list.close_span(), list.delimiter());
  walk_attr_args(c, handler);
  // The walk returns only at the end of the list, so what this can still report is a leftover
  // recorded in the state.
  finish_parse(c);
}

void walk_attr_args(const Attribute& attr, const AttrArgHandler& handler) {
  // With the whole attribute at hand, a lone path is reported at the attribute's closing span
  // instead of the path's end.
  if (attr.meta.kind == AttrMeta::Kind::Path) throw SpannedError(attr.close, "unexpected end of input, expected parentheses");
  walk_attr_args(attr.meta, handler);
}

ParseCursor& take_arg_value(ParseCursor& c) {
  // The `=` test alone would also accept the start of `==`, so that is ruled out separately.
  if (!(c.peek_punct("=") && !c.peek_punct("=="))) c.fail("expected `=`");
  c.advance();
  // Returns the same cursor, now past the `=`, so that the caller can parse the value from it
  // directly.
  return c;
}

// ---- paths ------------------------------------------------------------------------

bool path_equals(const Path& path, std::string_view ident) { return path_equals(path, {ident}); }

bool path_equals(const Path& path, std::initializer_list<std::string_view> segments) {
  // The sizes must match before the loop indexes by position. A leading `::` makes paths unequal,
  // as do arguments on a segment: neither `::a::b` nor `a::b<T>` equals {"a", "b"}.
  if (path.leading_colon || path.segments.size() != segments.size()) return false;
  size_t i = 0;
  for (auto s : segments) {
    const PathSegment& seg = path.segments[i++];
    if (!seg.args.none() || seg.ident.ident_text() != s) return false;
  }
  return true;
}

// Gives the identifier for `a`, and nothing for `::a`, `a::b` or `a<T>`.
std::optional<TokenTree> path_single_ident(const Path& path) {
  if (path.leading_colon || path.segments.size() != 1 || !path.segments[0].args.none()) return std::nullopt;
  return path.segments[0].ident;
}

Path make_path(std::initializer_list<std::string_view> segments, bool leading_colon, Span span) {
  Path p;
  auto colons = [&] {
    return Toks{TokenTree::punct(':', Spacing::Joint, span), TokenTree::punct(':', Spacing::Alone, span)};
  };
  if (leading_colon) p.leading_colon = colons();
  for (auto s : segments) {
    // A separator goes in before each segment but the first, so there is one fewer than segments.
    // {"a", "b"} with a leading colon makes `::a::b`.
    if (!p.segments.empty()) p.segments.seps.push_back(colons());
    p.segments.items.push_back(PathSegment{TokenTree::ident(s, span), {}});
  }
  return p;
}

// ---- literals -----------------------------------------------------------------------

std::string string_value(const LitStr& lit) { return tessoc::string_value(lit.token); }
std::string string_value(const Lit& lit) {
  // Tested first so that a token that is no literal gets an error at its own span.
  if (!lit.token.is_literal()) throw SpannedError(lit.token.span(), "expected string literal");
  return tessoc::string_value(lit.token);
}
Span literal_span(const LitStr& lit) { return lit.token.span(); }
Span literal_span(const Lit& lit) { return lit.token.span(); }

// ---- generics -----------------------------------------------------------------------

const TokenTree& GenericParam::name() const {
  // A parameter is a lifetime, a type or a constant. The last return relies on this and
  // dereferences without a check.
  if (auto* l = lifetime()) return l->lifetime.ident;
  if (auto* t = type()) return t->ident;
  return const_param()->ident;
}

// Writes the parameters as arguments: `<'a, T: Clone, const N: usize>` becomes `<'a, T, N>`.
// Without parameters nothing is written, not even for `<>`.
void generic_args(const Generics& g, TokenStream& out) {
  if (g.params.empty()) return;
  out.push(g.lt ? *g.lt : TokenTree::punct('<'));
  for (size_t i = 0; i < g.params.size(); ++i) {
    // Separator i - 1 stands between parameters i - 1 and i. A list built by hand may lack it and
    // gets a fresh comma; a trailing one is never reached.
    if (i > 0) out.push(i - 1 < g.params.seps.size() ? g.params.seps[i - 1] : TokenTree::punct(','));
    const GenericParam& p = g.params[i];
    if (auto* l = p.lifetime())
      to_tokens(l->lifetime, out);
    else if (auto* t = p.type())
      out.push(t->ident);
    else if (auto* c = p.const_param())
      out.push(c->ident);
  }
  out.push(g.gt ? *g.gt : TokenTree::punct('>'));
}

// Splits generics into the three pieces of `impl<..> Trait for S<..> where ..`. Defaults are left
// out, since Rust forbids them on an impl: `<T: Clone = u8, const N: usize = 3>` gives `<T: Clone,
// const N: usize>` and `<T, N>`.
SplitGenerics split_generics(const Generics& g) {
  SplitGenerics out;
  generic_args(g, out.type_args);
  if (!g.params.empty()) {
    out.impl_params.push(g.lt ? *g.lt : TokenTree::punct('<'));
    // Separators between parameters keep their spans; a trailing one is dropped.
    for (size_t i = 0; i < g.params.size(); ++i) {
      if (i > 0) out.impl_params.push(i - 1 < g.params.seps.size() ? g.params.seps[i - 1] : TokenTree::punct(','));
      const GenericParam& p = g.params[i];
      if (auto* l = p.lifetime()) {
        for (const auto& a : l->attrs) to_tokens(a, out.impl_params);
        to_tokens(l->lifetime, out.impl_params);
        // With no bounds the colon goes too, so `'a:` is written as `'a`.
        if (!l->bounds.empty()) {
          out.impl_params.push(l->colon ? *l->colon : TokenTree::punct(':'));
          for (size_t j = 0; j < l->bounds.size(); ++j) {
            if (j > 0) out.impl_params.push(j - 1 < l->bounds.seps.size() ? l->bounds.seps[j - 1] : TokenTree::punct('+'));
            to_tokens(l->bounds[j], out.impl_params);
          }
        }
      } else if (auto* t = p.type()) {
        for (const auto& a : t->attrs) to_tokens(a, out.impl_params);
        out.impl_params.push(t->ident);
        if (!t->bounds.empty()) {
          out.impl_params.push(t->colon ? *t->colon : TokenTree::punct(':'));
          // The bounds without a trailing `+`.
          const Bounds& b = t->bounds;
          for (size_t j = 0; j < b.size(); ++j) {
            if (j > 0) out.impl_params.push(j - 1 < b.seps.size() ? b.seps[j - 1] : TokenTree::punct('+'));
            to_tokens(b[j], out.impl_params);
          }
        }
      } else if (auto* c = p.const_param()) {
        for (const auto& a : c->attrs) to_tokens(a, out.impl_params);
        out.impl_params.push(c->const_kw);
        out.impl_params.push(c->ident);
        out.impl_params.push(c->colon);
        to_tokens(*c->ty, out.impl_params);
      }
    }
    out.impl_params.push(g.gt ? *g.gt : TokenTree::punct('>'));
  }
  // Stands outside the test for parameters, because a where clause is legal without any.
  if (g.where_clause) to_tokens(*g.where_clause, out.where_clause);
  return out;
}

// ---- node accessors ---------------------------------------------------------------

namespace {

const TokenTree* first_token(const std::vector<Child>& ch) {
  for (const auto& c : ch) {
    // Attributes come before the expression's own tokens. The first other child settles the
    // answer, and gives null if it is not a token.
    if (c.get<Attribute>()) continue;
    return c.token();
  }
  return nullptr;
}

}  // namespace

const Expr& Expr::ungrouped() const {
  const Expr* e = this;
  while (e->kind == ExprKind::Group) {
    const Expr* inner = nullptr;
    for (const auto& c : e->children) {
      if (const CstGroup* g = c.get<CstGroup>()) {
        // A group is looked through only if its sole child is an expression. Otherwise the walk
        // stops and the Group itself is returned. `($ ($ 0x10))` takes two steps to reach the
        // literal.
        if (g->children.size() == 1) inner = g->children[0].get<Expr>();
        break;
      }
    }
    if (!inner) break;
    e = inner;
  }
  return *e;
}

const TokenTree* Expr::literal() const {
  const Expr& e = ungrouped();
  return e.kind == ExprKind::Lit ? first_token(e.children) : nullptr;
}

const QPath* Expr::path() const {
  const Expr& e = ungrouped();
  // A struct literal has a path as well: `S` in `S { x: 1 }`. For a call the result is null, even
  // though its callee may be a path.
  if (e.kind != ExprKind::Path && e.kind != ExprKind::Struct) return nullptr;
  for (const auto& c : e.children)
    if (auto* q = c.get<QPath>()) return q;
  return nullptr;
}

const Macro* Expr::macro() const {
  const Expr& e = ungrouped();
  if (e.kind != ExprKind::Macro) return nullptr;
  for (const auto& c : e.children)
    if (auto* m = c.get<Macro>()) return m;
  return nullptr;
}

std::vector<const Attribute*> Expr::attrs() const {
  std::vector<const Attribute*> out;
  // Reads this node's own children and, unlike literal() and path(), does not look through groups.
  // Attributes come first, so the first other child ends the search.
  for (const auto& c : children) {
    auto* a = c.get<Attribute>();
    if (!a) break;
    out.push_back(a);
  }
  return out;
}

const TokenTree* Pat::ident() const {
  if (kind != PatKind::Ident) return nullptr;
  for (const auto& c : children) {
    const TokenTree* t = c.token();
    if (!t) continue;
    // The binding words precede the name, so in `ref mut x @ Some(_)` the first token that is
    // neither is `x`.
    if (t->is_keyword("ref") || t->is_keyword("mut")) continue;
    return t;
  }
  return nullptr;
}

bool Pat::has_ref() const {
  return kind == PatKind::Ident && !children.empty() && children[0].token() && children[0].token()->is_keyword("ref");
}

bool Pat::has_mut() const {
  if (kind != PatKind::Ident) return false;
  // `mut` is the first child in `mut x` and the second in `ref mut x`. Another child must follow
  // it to count.
  for (size_t i = 0; i < children.size() && i < 2; ++i)
    if (children[i].token() && children[i].token()->is_keyword("mut") && i + 1 < children.size()) return true;
  return false;
}

// For `x @ 1..=5` this is the range after the `@`; a plain binding has none.
const Pat* Pat::subpattern() const {
  if (kind != PatKind::Ident) return nullptr;
  for (const auto& c : children)
    if (auto* p = c.get<Pat>()) return p;
  return nullptr;
}

// The kind is not tested, so this serves any pattern with a path as a direct child and gives null
// for the rest.
const QPath* Pat::path() const {
  for (const auto& c : children)
    if (auto* q = c.get<QPath>()) return q;
  return nullptr;
}

const TokenTree* Pat::literal() const {
  if (kind != PatKind::Lit) return nullptr;
  const TokenTree* last = nullptr;
  // Keeps the last token, because a negative literal is `-` followed by its number. For `-1` the
  // result is `1`, and the sign has to be read from the children.
  for (const auto& c : children)
    if (c.token()) last = c.token();
  return last;
}

// Builds a plain binding whose only child is the name, with no `ref`, `mut` or subpattern.
Pat Pat::make_ident(TokenTree name) {
  Pat p{PatKind::Ident, {}};
  p.children.push_back(Child{std::move(name)});
  return p;
}

ItemKind Item::kind() const {
  if (auto* d = derive_item())
    return d->is_struct() ? ItemKind::Struct : d->is_enum() ? ItemKind::Enum : ItemKind::Union;
  if (impl()) return ItemKind::Impl;
  if (fn()) return ItemKind::Fn;
  // Relies on an item that is none of the above holding an other(), which is dereferenced
  // unchecked. A new alternative needs its own test before this line.
  return other()->kind;
}

}  // namespace tessoc::syntax

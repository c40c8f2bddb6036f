// Attributes, visibility, paths, types, bounds and generics.
#include <string>

#include "syntax/internal.h"
#include "syntax/parse.h"

namespace tessoc::syntax {

using namespace detail;

namespace detail {

std::string_view group_message(Delimiter d) {
  switch (d) {
    case Delimiter::Brace:
      return "expected curly braces";
    case Delimiter::Parenthesis:
      return "expected parentheses";
    case Delimiter::Bracket:
      return "expected square brackets";
    // An undelimited group has no message of its own and takes the generic one below.
    case Delimiter::None:
      break;
  }
  return "expected group";
}

// The check comes before next(), so the returned reference is a group with delimiter d. fail()
// does not return, here or elsewhere: parse_const_arg ends in it without a return value.
const TokenTree& expect_group(ParseCursor& c, Delimiter d) {
  if (!c.peek_group(d)) c.fail(group_message(d));
  return c.next();
}

// Tells whether the token n places ahead can be a path segment. A raw identifier passes whatever
// it spells, so `r#fn` is a segment while `fn` is not. Of the keywords, just the four named below
// pass, and `_` is refused.
bool peek_path_segment(const ParseCursor& c, size_t n) {
  const TokenTree* t = c.peek(n);
  if (!t || !t->is_ident()) return false;
  if (t->is_raw()) return true;
  if (!is_keyword(t->ident_text())) return t->ident_text() != "_";
  auto s = t->ident_text();
  return s == "self" || s == "Self" || s == "super" || s == "crate";
}

// `::` takes up two tokens, one per colon, so the token after it is at offset 2. Accepted starts
// are a segment, `::` before a segment or `<`, and a `<` that is not part of `<=`.
bool peek_path_start(const ParseCursor& c) {
  return peek_path_segment(c) || (c.peek_punct("::") && peek_path_segment(c, 2)) ||
         (c.peek_punct("::") && c.peek(2) && c.peek(2)->is_punct('<')) ||
         (c.peek() && c.peek()->is_punct('<') && !c.peek_punct("<="));
}

// `!=` cannot be the bang: a group is no `=`.
bool peek_macro_bang(const ParseCursor& c) { return c.peek_punct("!") && c.peek(1) && c.peek(1)->is_group(); }

// Returns the offset of the macro's group, or 0 if no macro call is ahead; nothing is consumed.
// For `a::b!(x)`, n starts at 0, moves to 3 past `a` and the two colons, finds `!` at 4 and the
// group at 5, and returns 5. A real result is at least 2, so 0 cannot be mistaken for one.
size_t peek_macro_call(const ParseCursor& c) {
  size_t n = c.peek_punct("::") ? 2 : 0;
  while (peek_path_segment(c, n) && c.peek_punct("::", n + 1)) n += 3;
  return peek_path_segment(c, n) && c.peek_punct("!", n + 1) && c.peek(n + 2) && c.peek(n + 2)->is_group() ? n + 2 : 0;
}

bool peek_path_goes_on(const ParseCursor& c) { return c.peek_punct("::") && peek_path_segment(c, 2); }

// The path must already hold a segment. The separator goes in first and parse_path_rest then
// appends a segment, which keeps one more segment than separators.
void continue_path(ParseCursor& c, Path& p, PathStyle style) {
  if (!peek_path_goes_on(c)) return;
  c.eat_punct("::", &p.segments.seps.emplace_back());
  parse_path_rest(c, p, style);
}

Lifetime parse_lifetime(ParseCursor& c) {
  if (!c.peek_lifetime()) c.fail("expected lifetime");
  // A lifetime is two tokens, the quote and the name, which is why other lookahead here skips it
  // with offset 2. Braced initialization evaluates left to right, so the two next() calls are
  // stored in source order; a plain function call would not promise that.
  Lifetime lt{c.next(), c.next()};
  return lt;
}

// Collects the tokens from one cursor up to another. `from` is taken by value, so the caller's
// cursor stays where it was. If `to` is never met, the copy ends with the input.
Toks tokens_between(ParseCursor from, const ParseCursor& to) {
  Toks out;
  // The subtraction is unsigned, so without the comparison a `to` that lies before `from` would
  // wrap round to a huge reservation.
  out.reserve(to.position() > from.position() ? to.position() - from.position() : 0);
  while (!from.same_position(to) && !from.at_end()) {
    if (const TokenTree* g = from.peek_invisible_group()) {
      // Kept whole unless `to` lies inside it.
      ParseCursor past = from;
      past.eat_invisible_group();
      // The probe steps through the group until it meets `to` or the position behind the group. If
      // `to` is exactly that position, the test on `past` still succeeds and the group is kept
      // whole.
      ParseCursor probe = from;
      while (!probe.same_position(past) && !probe.same_position(to)) probe.next();
      if (probe.same_position(past)) {
        out.push_back(*g);
        from = std::move(past);
      } else {
        // Only the cursor moves in here, and nothing is output for the group itself. The loop then
        // goes on with the inner tokens and treats nested invisible groups the same way.
        from.enter_invisible_group();
      }
      continue;
    }
    out.push_back(from.next());
  }
  return out;
}

// Without `extern` nothing is consumed. A bare `extern` gives an Abi with no name, which is
// different from no Abi at all.
std::optional<Abi> parse_abi_opt(ParseCursor& c) {
  auto kw = c.eat_keyword("extern");
  if (!kw) return std::nullopt;
  Abi abi{*kw, std::nullopt};
  if (c.peek() && c.peek()->is_literal()) abi.name = c.next();
  return abi;
}

// Without `->` the result keeps its defaults and nothing is consumed. Function-like callers pass
// false for allow_plus, so in `dyn Fn() -> A + Send` the output is `A` and `+ Send` is left for
// the enclosing bound list.
ReturnType parse_return_type(ParseCursor& c, bool allow_plus) {
  ReturnType r;
  Toks arrow;
  if (!c.eat_punct("->", &arrow)) return r;
  r.arrow = std::move(arrow);
  r.ty = parse_type(c, allow_plus);
  return r;
}

BoundLifetimes parse_bound_lifetimes(ParseCursor& c) {
  // The braces fix the evaluation order, so `for` is consumed before `<`. The closing token is a
  // placeholder until the loop has ended.
  BoundLifetimes bl{c.expect_keyword("for"), c.expect_punct1('<'), {}, TokenTree()};
  // Testing for `>` at the top admits both an empty `for<>` and a trailing comma; the second test
  // inside the loop lets the last parameter go without one.
  while (!c.peek_punct(">")) {
    GenericParam p{LifetimeParam{}};
    auto& lp = *p.lifetime();
    lp.attrs = parse_outer_attrs(c);
    lp.lifetime = parse_lifetime(c);
    if (auto colon = c.eat_punct1(':')) {
      lp.colon = *colon;
      // Rechecking for a lifetime after each `+` means that `'a:` with no bounds and `'a: 'b +`
      // with a trailing plus both parse.
      while (c.peek_lifetime()) {
        lp.bounds.items.push_back(parse_lifetime(c));
        if (auto plus = c.eat_punct1('+'))
          lp.bounds.seps.push_back(*plus);
        else
          break;
      }
    }
    bl.params.items.push_back(std::move(p));
    if (c.peek_punct(">")) break;
    bl.params.seps.push_back(c.expect_punct1(','));
  }
  bl.gt = c.expect_punct1('>');
  return bl;
}

// Reads the restricted expressions allowed as generic arguments: a literal or boolean, a negated
// literal, a block, or a path. Anything wider has to be written in braces, since a general
// expression parser could take the closing `>` for an operator.
Expr parse_const_arg(ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (t && (t->is_literal() || t->is_keyword("true") || t->is_keyword("false"))) return make_lit_expr(c.next());
  if (t && t->is_punct('-')) {
    // `-1` becomes a Unary expression with two children in source order: the minus token, then the
    // literal as a node. The minus must be followed directly by a literal, so `-N` fails here.
    Expr e{ExprKind::Unary, {}};
    e.children.push_back(tok(c.next()));
    const TokenTree* l = c.peek();
    if (!l || !l->is_literal()) c.fail("expected literal");
    e.children.push_back(node(make_lit_expr(c.next())));
    return e;
  }
  if (t && t->is_group(Delimiter::Brace)) {
    Expr e{ExprKind::Block, {}};
    e.children.push_back(node(parse_block(c)));
    return e;
  }
  if (peek_path_start(c)) {
    Expr e{ExprKind::Path, {}};
    e.children.push_back(node(parse_qpath(c, PathStyle::Expr)));
    return e;
  }
  c.fail("expected a const argument");
}

// Moves the cursor behind the `>` that matches the `<` it stands on and returns true. It must
// start on `<`, because depth is unsigned and a leading `>` would wrap it. For `<A<B>>` depth goes
// 1, 2, 1, 0. A `;`, a brace group or the end of input gives false, with the cursor left wherever
// it stopped, so callers pass a copy.
bool skip_angle_tokens(ParseCursor& c) {
  // Groups are single tokens, so only `<`, `>` and `->` need care.
  size_t depth = 0;
  bool after_minus = false;  // a joint `-`: `->` is no closing `>`
  for (const TokenTree* t = c.peek(); t; t = c.peek()) {
    c.advance();
    if (t->is_punct('<')) {
      ++depth;
    } else if (t->is_punct('>')) {
      // In `<fn() -> A>` the first `>` follows a joint minus and is passed over, so the second one
      // closes the list.
      if (!after_minus && --depth == 0) return true;
    } else if (t->is_punct(';') || t->is_group(Delimiter::Brace)) {
      return false;
    }
    // Recomputed for every token, so a minus affects just the token right after it.
    after_minus = t->is_punct('-') && t->spacing() == Spacing::Joint;
  }
  return false;
}

// Parses `<...>` with the cursor on `<`. The caller hands over the `::` of a turbofish if it has
// already consumed one, and nullopt otherwise. An empty list and a trailing comma are both
// accepted.
AngleBracketedArgs parse_angle_args(ParseCursor& c, std::optional<Toks> colons) {
  DepthGuard guard(c);
  AngleBracketedArgs a{std::move(colons), c.expect_punct1('<'), {}, TokenTree()};
  while (!(c.peek() && c.peek()->is_punct('>'))) {
    const TokenTree* t = c.peek();
    if (!t) c.fail("expected `>`");
    // The slot is added first and filled in place. The reference stays valid through the recursive
    // calls below because nested argument lists build their own AngleBracketedArgs and do not grow
    // this one.
    GenericArgument& arg = a.args.items.emplace_back();
    bool assoc_start = false;
    if (peek_path_segment(c)) {
      // `N = 3` and `T: Bound` start an associated item, whereas `T::Item` and `==` must not, so
      // each single character is checked against its doubled form.
      if ((c.peek_punct("=", 1) && !c.peek_punct("==", 1)) || (c.peek_punct(":", 1) && !c.peek_punct("::", 1)))
        assoc_start = true;
      else if (c.peek(1) && c.peek(1)->is_punct('<')) {
        // `Item<'a> = T` or a plain type `Vec<T>`: look past the arguments.
        ParseCursor after = c;
        // Steps over the name so that skip_angle_tokens begins on `<`. All of this runs on the
        // copy; the real cursor still stands on the name.
        after.advance();
        if (skip_angle_tokens(after) && ((after.peek_punct("=") && !after.peek_punct("==")) ||
                                         (after.peek_punct(":") && !after.peek_punct("::"))))
          assoc_start = true;
      }
    }
    if (c.peek_lifetime()) {
      arg.kind = GenericArgument::Kind::Lifetime;
      arg.lifetime = parse_lifetime(c);
    } else if (assoc_start) {
      AssocItemArg as;
      as.ident = c.next();
      if (c.peek() && c.peek()->is_punct('<')) as.generics = Box<AngleBracketedArgs>(parse_angle_args(c, std::nullopt));
      if (auto eq = c.eat_punct1('=')) {
        as.eq = *eq;
        const TokenTree* v = c.peek();
        // Only tokens that cannot begin a type select a constant. A bare name, as in `N = M`,
        // looks the same either way and is recorded as AssocType.
        if (v && (v->is_literal() || v->is_punct('-') || v->is_group(Delimiter::Brace))) {
          arg.kind = GenericArgument::Kind::AssocConst;
          as.value = Box<Expr>(parse_const_arg(c));
        } else {
          arg.kind = GenericArgument::Kind::AssocType;
          as.ty = Box<Type>(parse_type(c));
        }
      } else {
        // With no `=`, a colon is required and the bounds follow, as in `Item: Clone`.
        arg.kind = GenericArgument::Kind::Constraint;
        as.colon = c.expect_punct1(':');
        as.bounds = parse_bounds(c);
      }
      arg.assoc = std::move(as);
    } else if (t->is_literal() || t->is_punct('-') || t->is_group(Delimiter::Brace) || t->is_keyword("true") ||
               t->is_keyword("false")) {
      arg.kind = GenericArgument::Kind::Const;
      arg.expr = Box<Expr>(parse_const_arg(c));
    } else {
      // A bare name such as `N` lands here even if it names a constant, because syntax alone
      // cannot tell the two apart. Later stages must not take Kind::Type as proof that the
      // argument is a type.
      arg.kind = GenericArgument::Kind::Type;
      parse_type_into(c, *arg.ty.emplace());
    }
    if (c.peek() && c.peek()->is_punct('>')) break;
    if (!c.peek() || !c.peek()->is_punct(',')) c.fail("expected `,` or `>`");
    a.args.seps.push_back(c.next());
  }
  // Both ways out of the loop leave the cursor on `>`, so it can be taken unchecked.
  a.gt = c.next();
  return a;
}

// Appends segments to p, starting at an identifier; any leading `::` is the caller's business. Mod
// style takes any identifier and no arguments, Expr style takes arguments only behind `::`, and
// Type style also takes a direct `<` or a parenthesized list.
void parse_path_rest(ParseCursor& c, Path& p, PathStyle style) {
  // Most paths have one or two segments (`T`, `I::Ty`).
  p.segments.items.reserve(2);
  for (;;) {
    PathSegment& seg = p.segments.items.emplace_back();
    if (style == PathStyle::Mod) {
      seg.ident = c.expect_any_ident();
    } else {
      if (!peek_path_segment(c)) {
        // A keyword in segment position is passed to expect_ident for its more specific message;
        // the general failure below covers whatever is not an identifier.
        if (c.peek() && c.peek()->is_ident()) c.expect_ident();  // keyword message
        c.fail("expected identifier");
      }
      seg.ident = c.next();
    }
    if (style != PathStyle::Mod) {
      // The turbofish is tested before a plain `<` and is accepted in Type style as well, so
      // `Vec::<T>` and `Vec<T>` both work there, and the presence of the colons records which was
      // written.
      bool turbofish = c.peek_punct("::") && c.peek(2) && c.peek(2)->is_punct('<');
      if (turbofish) {
        Toks colons;
        c.eat_punct("::", &colons);
        seg.args.v = Box<AngleBracketedArgs>(parse_angle_args(c, std::move(colons)));
      } else if (style == PathStyle::Type && c.peek() && c.peek()->is_punct('<') && !c.peek_punct("<=")) {
        seg.args.v = Box<AngleBracketedArgs>(parse_angle_args(c, std::nullopt));
      } else if (style == PathStyle::Type && c.peek_group(Delimiter::Parenthesis)) {
        ParenthesizedArgs pa;
        GroupCursor g = parse_parenthesized(c);
        pa.open = g.open_span();
        pa.close = g.close_span();
        pa.inputs = parse_comma_list<Type>(g, [](ParseCursor& cur) { return parse_type(cur); });
        // This is the `Fn(A) -> B` form. Plus is disallowed in the output so that a following `+
        // Send` belongs to the bound list around the path.
        pa.output = parse_return_type(c, false);
        seg.args.v = Box<ParenthesizedArgs>(std::move(pa));
      }
    }
    // A `::` not followed by a usable segment is left unread, so after `a` in `a::*` the cursor
    // still stands on the `::` and the caller can go on from there.
    if ((c.peek_punct("::") && peek_path_segment(c, 2)) ||
        (style == PathStyle::Mod && c.peek_punct("::") && c.peek(2) && c.peek(2)->is_ident())) {
      c.eat_punct("::", &p.segments.seps.emplace_back());
      continue;
    }
    break;
  }
}

// Counts commas at the top level, as a nested group is one token: `A, (B, C), D` gives 2. Commas
// between angle brackets do count, so `Map<K, V>, A` also gives 2 although it has two elements.
// The result suits a reservation, not an element count.
size_t count_commas(const TokenStream& s) {
  size_t n = 0;
  for (const TokenTree& t : s) n += t.is_punct(',');
  return n;
}

// A cheap test of the first token, not a promise that a type will parse: a single `:` passes
// without a look at the next one. Groups other than braces pass, invisible ones included.
bool can_start_type(const ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (t->is_group()) return !t->is_group(Delimiter::Brace);
  if (t->is_punct()) {
    char ch = t->punct_char();
    return ch == '&' || ch == '*' || ch == '!' || ch == '<' || ch == ':' || ch == '_';
  }
  if (t->is_ident()) {
    if (peek_path_segment(c)) return true;
    auto s = t->ident_text();
    return s == "fn" || s == "unsafe" || s == "extern" || s == "for" || s == "impl" || s == "dyn" || s == "_";
  }
  return false;
}

}  // namespace detail

// ---- attributes -----------------------------------------------------------

namespace {

// Covers the three shapes `path`, `path(...)` and `path = expr`. The list group is stored as one
// unparsed token, and with neither a group nor `=` the kind keeps its default.
void parse_meta_into(ParseCursor& c, AttrMeta& m) {
  parse_path_into(c, m.path, PathStyle::Mod);
  const TokenTree* t = c.peek();
  if (t && t->is_group()) {
    m.kind = AttrMeta::Kind::List;
    m.list = c.next();
  } else if (t && t->is_punct('=') && !c.peek_punct("==")) {
    m.kind = AttrMeta::Kind::NameValue;
    m.eq = c.next();
    m.value = Box<Expr>(parse_expr(c));
  }
}

}  // namespace

void detail::parse_attribute_into(ParseCursor& c, Attribute& a, bool inner) {
  a.pound = c.expect_punct1('#');
  if (inner) a.bang = c.expect_punct1('!');
  const TokenTree& group = expect_group(c, Delimiter::Bracket);
  a.open = group.open_span();
  a.close = group.close_span();
  // The bracket contents get a cursor of their own, so parsing cannot run past the `]`, and
  // whatever remains after the meta item is an error.
  GroupCursor g(group, c.state());
  parse_meta_into(g, a.meta);
  if (!g.at_end()) g.fail("unexpected token");
}

Attribute parse_attribute(ParseCursor& c, bool inner) {
  Attribute a;
  parse_attribute_into(c, a, inner);
  return a;
}

template <>
AttrMeta parse_next<AttrMeta>(ParseCursor& c) {
  AttrMeta m;
  parse_meta_into(c, m);
  return m;
}

template <>
Attribute parse_next<Attribute>(ParseCursor& c) {
  return parse_attribute(c, false);
}

std::vector<Attribute> parse_outer_attrs(ParseCursor& c) {
  std::vector<Attribute> out;
  // Each attribute is two tokens, `#` and a bracket group, so attribute n starts at offset 2 * n.
  // With two attributes the scan looks at offsets 0 to 3, stops at n = 2, and the vector is
  // reserved once.
  size_t n = 0;
  while (c.peek(2 * n) && c.peek(2 * n)->is_punct('#') && c.peek_group(Delimiter::Bracket, 2 * n + 1)) ++n;
  out.reserve(n);
  while (c.peek() && c.peek()->is_punct('#')) parse_attribute_into(c, out.emplace_back(), false);
  // The loop before this goes by `#` alone, so a `#` without brackets is reported and not skipped.
  // That includes `#![...]`, so inner attributes must be read first wherever they may occur.
  return out;
}

// Here the full `#![` shape is required before anything is consumed, so a following `#[...]` stays
// in place for parse_outer_attrs.
std::vector<Attribute> parse_inner_attrs(ParseCursor& c) {
  std::vector<Attribute> out;
  while (c.peek() && c.peek()->is_punct('#') && c.peek(1) && c.peek(1)->is_punct('!') &&
         c.peek_group(Delimiter::Bracket, 2))
    out.push_back(parse_attribute(c, true));
  return out;
}

// ---- visibility -------------------------------------------------------------

Visibility parse_visibility(ParseCursor& c) {
  Visibility v;
  auto pub = c.eat_keyword("pub");
  if (!pub) return v;
  v.kind = Visibility::Kind::Public;
  v.pub_kw = *pub;
  const TokenTree* g = c.peek();
  // The parenthesis may belong to what follows, as in the tuple field `pub (A, B)`. It is consumed
  // only once its contents prove to be a restriction.
  if (!g || !g->is_group(Delimiter::Parenthesis)) return v;
  const TokenStream& s = g->stream();
  bool restricted = false;
  // The size test matters: `pub (crate)` is a restriction, but `pub (crate::A)` holds a type that
  // merely begins with the same keyword.
  if (s.size() == 1 && (s[0].is_keyword("crate") || s[0].is_keyword("self") || s[0].is_keyword("super")))
    restricted = true;
  else if (!s.empty() && s[0].is_keyword("in"))
    restricted = true;
  if (!restricted) return v;
  v.kind = Visibility::Kind::Restricted;
  v.group = c.next();
  GroupCursor inner(*v.group, c.state());
  // Optional, since both `pub(crate)` and `pub(in a::b)` reach this point; in each case the rest
  // must be exactly one path.
  inner.eat_keyword("in");
  parse_path_into(inner, v.path.emplace(), PathStyle::Mod);
  if (!inner.at_end()) inner.fail("unexpected token");
  return v;
}

template <>
Visibility parse_next<Visibility>(ParseCursor& c) {
  return parse_visibility(c);
}

// ---- identifiers, lifetimes, literals -----------------------------------------

template <>
Ident parse_next<Ident>(ParseCursor& c) {
  return Ident{c.expect_ident()};
}

template <>
Lifetime parse_next<Lifetime>(ParseCursor& c) {
  return parse_lifetime(c);
}

template <>
Lit parse_next<Lit>(ParseCursor& c) {
  const TokenTree* t = c.peek();
  // `true` and `false` arrive as identifier tokens, so is_literal() alone would miss them.
  if (!t || !(t->is_literal() || t->is_keyword("true") || t->is_keyword("false"))) c.fail("expected literal");
  return Lit{c.next()};
}

template <>
LitStr parse_next<LitStr>(ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (!t || !t->is_literal() || !(t->lit_kind() == LitKind::Str || t->lit_kind() == LitKind::RawStr))
    c.fail("expected string literal");
  return LitStr{c.next()};
}

// ---- paths ------------------------------------------------------------------------

void detail::parse_path_into(ParseCursor& c, Path& p, PathStyle style) {
  if (c.peek_punct("::")) c.eat_punct("::", &p.leading_colon.emplace());
  parse_path_rest(c, p, style);
}

Path parse_path(ParseCursor& c, PathStyle style) {
  Path p;
  parse_path_into(c, p, style);
  return p;
}

// For `<T as Trait>::Item`, qself receives `T` and `Trait`, and path receives the `::` as its
// leading colon plus `Item`. For a plain path qself is left untouched, which callers use to tell
// the forms apart.
void detail::parse_qpath_into(ParseCursor& c, PathStyle style, std::optional<QSelf>& qself, Path& path) {
  if (!(c.peek() && c.peek()->is_punct('<'))) {
    parse_path_into(c, path, style);
    return;
  }
  DepthGuard guard(c);
  QSelf& qs = qself.emplace();
  qs.lt = c.next();
  parse_type_into(c, *qs.ty);
  if (auto as = c.eat_keyword("as")) {
    qs.as_kw = *as;
    parse_path_into(c, qs.trait_path.emplace(), PathStyle::Type);
  }
  qs.gt = c.expect_punct1('>');
  // Mandatory: `<T>` alone is not a path, so something must follow the closing bracket.
  path.leading_colon = c.expect_punct("::");
  parse_path_rest(c, path, style);
}

QPath parse_qpath(ParseCursor& c, PathStyle style) {
  QPath q;
  parse_qpath_into(c, style, q.qself, q.path);
  return q;
}

template <>
Path parse_next<Path>(ParseCursor& c) {
  return parse_path(c, PathStyle::Type);
}

template <>
QPath parse_next<QPath>(ParseCursor& c) {
  return parse_qpath(c, PathStyle::Type);
}

template <>
AngleBracketedArgs parse_next<AngleBracketedArgs>(ParseCursor& c) {
  if (!c.peek() || !c.peek()->is_punct('<')) c.fail("expected `<`");
  return parse_angle_args(c, std::nullopt);
}

// The path must already have been read. The group is stored as a single token without looking
// inside, because its contents follow the macro's own grammar.
Macro detail::parse_macro_after_path(ParseCursor& c, Path path) {
  Macro m{std::move(path), c.expect_punct1('!'), TokenTree()};
  const TokenTree* g = c.peek();
  if (!g || !g->is_group()) c.fail("expected parentheses");
  m.body = c.next();
  return m;
}

template <>
Macro parse_next<Macro>(ParseCursor& c) {
  // In Expr style a `<` directly after the name is not taken as generic arguments.
  Path p = parse_path(c, PathStyle::Expr);
  return parse_macro_after_path(c, std::move(p));
}

// ---- bounds -----------------------------------------------------------------------

namespace {

// Decides whether the bound loops go on, so it has to accept every token that parse_bound can
// start with. A false answer ends the list quietly instead of raising an error.
bool can_start_bound(const ParseCursor& c) {
  const TokenTree* t = c.peek();
  if (!t) return false;
  if (c.peek_lifetime()) return true;
  if (t->is_punct('?') || t->is_punct('~') || c.peek_punct("::")) return true;
  if (t->is_group(Delimiter::Parenthesis)) return true;
  if (t->is_keyword("for") || t->is_keyword("const") || t->is_keyword("async") || t->is_keyword("use")) return true;
  return peek_path_segment(c);
}

// Modifiers are read in a fixed order: `for<...>`, then `~const` or `const`, `async`, `?`, and
// finally the path. Another order fails when the path is parsed.
TraitBound parse_trait_bound(ParseCursor& c) {
  TraitBound b;
  if (c.peek_keyword("for")) b.lifetimes = parse_bound_lifetimes(c);
  if (c.peek_punct("~") && c.peek_keyword("const", 1)) {
    Toks t{c.next(), c.next()};
    b.tilde_const = std::move(t);
  } else if (c.peek_keyword("const")) {
    b.const_kw = c.next();
  }
  if (auto a = c.eat_keyword("async")) b.async_kw = *a;
  if (auto q = c.eat_punct1('?')) b.question = *q;
  // `?for<'a> Trait` puts the lifetimes behind the question mark. The flag keeps that position,
  // since the lifetimes field is the same for both spellings.
  if (!b.lifetimes && c.peek_keyword("for")) {
    b.lifetimes = parse_bound_lifetimes(c);
    b.lifetimes_after_question = true;
  }
  b.path = parse_path(c, PathStyle::Type);
  return b;
}

TypeParamBound parse_bound(ParseCursor& c) {
  TypeParamBound b;
  if (c.peek_lifetime()) {
    b.kind = TypeParamBound::Kind::Lifetime;
    b.lifetime = parse_lifetime(c);
    return b;
  }
  if (c.peek_keyword("use") && c.peek(1) && c.peek(1)->is_punct('<')) {
    // `use<...>` is kept as raw tokens, with both angle brackets included. It ends at the first
    // `>`.
    b.kind = TypeParamBound::Kind::Verbatim;
    b.verbatim.push_back(c.next());
    b.verbatim.push_back(c.next());
    while (!c.at_end() && !c.peek()->is_punct('>')) b.verbatim.push_back(c.next());
    b.verbatim.push_back(c.expect_punct1('>'));
    return b;
  }
  if (c.peek_group(Delimiter::Parenthesis)) {
    GroupCursor g = parse_parenthesized(c);
    DepthGuard guard(c);
    TraitBound tb = parse_trait_bound(g);
    // Parentheses hold exactly one trait bound, so `(A + B)` fails at the plus.
    if (!g.at_end()) g.fail("unexpected token");
    tb.parens = std::make_pair(g.open_span(), g.close_span());
    b.trait = std::move(tb);
    return b;
  }
  b.trait = parse_trait_bound(c);
  return b;
}

}  // namespace

// May return an empty list, as for `T:`, and keeps a trailing plus, so `A +` yields one item and
// one separator. Callers that need at least one bound must check for it themselves.
Bounds parse_bounds(ParseCursor& c) {
  Bounds out;
  while (can_start_bound(c)) {
    out.items.push_back(parse_bound(c));
    auto plus = c.eat_punct1('+');
    if (!plus) break;
    out.seps.push_back(*plus);
  }
  return out;
}

template <>
TypeParamBound parse_next<TypeParamBound>(ParseCursor& c) {
  if (!can_start_bound(c)) c.fail("expected trait or lifetime");
  return parse_bound(c);
}

template <>
Bounds parse_next<Bounds>(ParseCursor& c) {
  return parse_bounds(c);
}

template <>
BoundLifetimes parse_next<BoundLifetimes>(ParseCursor& c) {
  return parse_bound_lifetimes(c);
}

// ---- types ------------------------------------------------------------------------

namespace {

// The caller passes any `for<...>` it has already consumed, because it has to read past the
// lifetimes to see that a function type follows.
Type parse_bare_fn(ParseCursor& c, std::optional<BoundLifetimes> lifetimes) {
  TypeBareFn f;
  f.lifetimes = std::move(lifetimes);
  if (auto u = c.eat_keyword("unsafe")) f.unsafe_kw = *u;
  f.abi = parse_abi_opt(c);
  f.fn_kw = c.expect_keyword("fn");
  GroupCursor g = parse_parenthesized(c);
  f.open = g.open_span();
  f.close = g.close_span();
  while (!g.at_end()) {
    auto attrs = parse_outer_attrs(g);
    std::optional<std::pair<TokenTree, TokenTree>> name;
    const TokenTree* t = g.peek();
    // A name counts only before a single colon, so `x: T` and `_: T` have one while `a::B` is a
    // type. Keywords are refused, apart from `self`.
    if (t && (t->is_ident() || t->is_punct('_')) && g.peek_punct(":", 1) && !g.peek_punct("::", 1) &&
        !(t->is_ident() && !t->is_raw() && is_keyword(t->ident_text()) && !t->is_keyword("self"))) {
      // Taken in a separate statement because the order in which make_pair's arguments are
      // evaluated is unspecified; two next() calls there could swap the name and the colon.
      TokenTree n = g.next();
      name = std::make_pair(n, g.next());
    }
    if (g.peek_punct("...")) {
      BareVariadic v;
      v.attrs = std::move(attrs);
      v.name = std::move(name);
      g.eat_punct("...", &v.dots);
      if (auto comma = g.eat_punct1(',')) v.comma = *comma;
      // The variadic must come last; one trailing comma after the dots is allowed.
      if (!g.at_end()) g.fail("unexpected token");
      f.variadic = std::move(v);
      break;
    }
    f.inputs.items.push_back(BareFnArg{std::move(attrs), std::move(name), Box<Type>(parse_type(g))});
    if (g.at_end()) break;
    f.inputs.seps.push_back(g.expect_punct1(','));
  }
  f.output = parse_return_type(c, false);
  Type ty;
  ty.kind = TypeKind::BareFn;
  ty.bare_fn = Box<TypeBareFn>(std::move(f));
  return ty;
}

// Serves `dyn`, `impl` and bare trait objects; kind tells which, and kw is empty for the bare
// form. Without allow_plus it reads exactly one bound, so `&dyn A + B` leaves `+ B` unread.
Type parse_trait_object(ParseCursor& c, std::optional<TokenTree> kw, TypeKind kind, bool allow_plus) {
  Type ty;
  ty.kind = kind;
  ty.tok = std::move(kw);
  if (allow_plus) {
    ty.bounds = parse_bounds(c);
  } else {
    if (!can_start_bound(c)) c.fail("expected trait or lifetime");
    ty.bounds.items.push_back(parse_bound(c));
  }
  if (ty.bounds.empty()) c.fail("expected trait or lifetime");
  return ty;
}

}  // namespace

// Fills ty in place and chooses the form from the first tokens. It expects a freshly constructed
// Type, since most branches set only their own fields. The order of the tests counts: the keyword
// forms must come before the path case at the end.
void detail::parse_type_into(ParseCursor& c, Type& ty, bool allow_plus) {
  DepthGuard guard(c);
  if (const TokenTree* group = c.eat_invisible_group()) {
    GroupCursor g(*group, c.state());
    Box<Type> inner;
    parse_type_into(g, *inner);
    if (!g.at_end()) g.fail("unexpected token");
    // Only a plain path can be extended this way. In that case the group is dropped and its path
    // becomes this node; otherwise the node is a Group wrapping the inner type.
    if (inner->kind == TypeKind::Path && !inner->qself && peek_path_goes_on(c)) {
      // `$p::Assoc`: the path goes on past the group.
      ty = std::move(*inner);
      continue_path(c, ty.path, PathStyle::Type);
      return;
    }
    ty.kind = TypeKind::Group;
    ty.open = g.open_span();
    ty.close = g.close_span();
    ty.elem = std::move(inner);
    return;
  }
  const TokenTree* t = c.peek();
  if (!t) c.fail("expected type");
  if (t->is_group(Delimiter::Parenthesis)) {
    GroupCursor g = parse_parenthesized(c);
    ty.open = g.open_span();
    ty.close = g.close_span();
    if (g.at_end()) {
      ty.kind = TypeKind::Tuple;
      return;
    }
    Box<Type> first;
    parse_type_into(g, *first);
    // The comma decides: `()` is an empty tuple, `(A)` is a Paren, and `(A,)` is a tuple with one
    // element and one separator.
    if (g.at_end()) {
      ty.kind = TypeKind::Paren;
      ty.elem = std::move(first);
      return;
    }
    ty.kind = TypeKind::Tuple;
    size_t commas = count_commas(g.stream());
    ty.elems.items.reserve(commas + 1);
    ty.elems.seps.reserve(commas);
    ty.elems.items.push_back(std::move(*first));
    ty.elems.seps.push_back(g.expect_punct1(','));
    while (!g.at_end()) {
      parse_type_into(g, ty.elems.items.emplace_back());
      if (g.at_end()) break;
      ty.elems.seps.push_back(g.expect_punct1(','));
    }
    return;
  }
  if (t->is_group(Delimiter::Bracket)) {
    GroupCursor g = parse_bracketed(c);
    ty.open = g.open_span();
    ty.close = g.close_span();
    parse_type_into(g, *ty.elem.emplace());
    if (auto semi = g.eat_punct1(';')) {
      ty.kind = TypeKind::Array;
      ty.semi = *semi;
      ty.len = Box<Expr>(parse_expr(g));
    } else {
      ty.kind = TypeKind::Slice;
    }
    // If no `;` was found, leftover tokens mean the array length was not introduced properly,
    // hence the different message.
    if (!g.at_end()) g.fail(ty.kind == TypeKind::Array ? "unexpected token" : "expected `;`");
    return;
  }
  if (t->is_punct('&')) {
    ty.kind = TypeKind::Reference;
    ty.tok = c.next();
    if (c.peek_lifetime()) ty.lifetime = parse_lifetime(c);
    if (auto m = c.eat_keyword("mut")) ty.mut_kw = *m;
    // Plus is switched off for the target, so in `&A + B` the reference covers just `A`. Pointers
    // below do the same.
    parse_type_into(c, *ty.elem.emplace(), false);
    return;
  }
  if (t->is_punct('*')) {
    ty.kind = TypeKind::Ptr;
    ty.tok = c.next();
    // A raw pointer must state its mutability, and mut_kw holds whichever keyword was written, so
    // for pointers its presence does not imply `mut`.
    if (c.peek_keyword("const") || c.peek_keyword("mut"))
      ty.mut_kw = c.next();
    else
      c.fail("expected `mut` or `const`");
    parse_type_into(c, *ty.elem.emplace(), false);
    return;
  }
  if (t->is_punct('!')) {
    ty.kind = TypeKind::Never;
    ty.tok = c.next();
    return;
  }
  if (t->is_ident("_") || t->is_punct('_')) {
    ty.kind = TypeKind::Infer;
    ty.tok = c.next();
    return;
  }
  if (t->is_keyword("fn") || t->is_keyword("unsafe") || t->is_keyword("extern")) {
    ty = parse_bare_fn(c, std::nullopt);
    return;
  }
  if (t->is_keyword("for")) {
    BoundLifetimes bl = parse_bound_lifetimes(c);
    // `for<'a>` can open a function type or a trait object, and only the token behind the
    // lifetimes tells which.
    if (c.peek_keyword("fn") || c.peek_keyword("unsafe") || c.peek_keyword("extern")) {
      ty = parse_bare_fn(c, std::move(bl));
      return;
    }
    ty.kind = TypeKind::TraitObject;
    TypeParamBound b;
    b.trait = TraitBound{};
    // The first bound is assembled by hand because its lifetimes are already consumed; parse_bound
    // would look for them again.
    b.trait->lifetimes = std::move(bl);
    b.trait->path = parse_path(c, PathStyle::Type);
    ty.bounds.items.push_back(std::move(b));
    while (allow_plus && c.peek_punct("+")) {
      ty.bounds.seps.push_back(c.next());
      if (!can_start_bound(c)) break;
      ty.bounds.items.push_back(parse_bound(c));
    }
    return;
  }
  if (t->is_keyword("impl")) {
    TokenTree kw = c.next();
    ty = parse_trait_object(c, kw, TypeKind::ImplTrait, allow_plus);
    return;
  }
  if (t->is_keyword("dyn") && !c.peek_punct("::", 1)) {
    TokenTree kw = c.next();
    ty = parse_trait_object(c, kw, TypeKind::TraitObject, allow_plus);
    return;
  }
  // The lifetime takes two tokens, so the plus is looked for at offset 2.
  if (c.peek_lifetime() && allow_plus && c.peek_punct("+", 2)) {
    // A bare trait object starting with a lifetime: `'a + Trait`; a lone
    // lifetime is no type.
    ty = parse_trait_object(c, std::nullopt, TypeKind::TraitObject, true);
    return;
  }
  if (peek_path_start(c)) {
    // Read straight into the node: nearly every type is a plain path.
    parse_qpath_into(c, PathStyle::Type, ty.qself, ty.path);
    if (!ty.qself && peek_macro_bang(c)) {
      ty.kind = TypeKind::Macro;
      ty.mac = Box<Macro>(parse_macro_after_path(c, std::move(ty.path)));
      // The path was moved into the macro, so it is reset to a definite empty value.
      ty.path = Path();
      return;
    }
    if (!ty.qself && allow_plus && c.peek_punct("+") && !c.peek_punct("+=")) {
      ty.kind = TypeKind::TraitObject;
      TypeParamBound b;
      b.trait = TraitBound{};
      // `A + B` shows itself as a trait object only after `A` has been read, so the parsed path is
      // reused as the first bound and no backtracking is needed.
      b.trait->path = std::move(ty.path);
      ty.path = Path();
      ty.bounds.items.push_back(std::move(b));
      while (c.peek_punct("+")) {
        ty.bounds.seps.push_back(c.next());
        if (!can_start_bound(c)) break;
        ty.bounds.items.push_back(parse_bound(c));
      }
      return;
    }
    ty.kind = TypeKind::Path;
    return;
  }
  if (t->is_ident() && !t->is_raw() && is_keyword(t->ident_text())) c.expect_ident();
  c.fail("expected type");
}

Type parse_type(ParseCursor& c, bool allow_plus) {
  Type ty;
  parse_type_into(c, ty, allow_plus);
  return ty;
}

template <>
Type parse_next<Type>(ParseCursor& c) {
  return parse_type(c);
}

template <>
ReturnType parse_next<ReturnType>(ParseCursor& c) {
  // Plus is allowed here, unlike in function types and `Fn(A)` arguments, where an outer list may
  // claim it.
  return parse_return_type(c, true);
}

// ---- generics -----------------------------------------------------------------------

template <>
GenericParam parse_next<GenericParam>(ParseCursor& c) {
  // Attributes may precede any kind of parameter, so they are read before the kind is known and
  // then moved into the chosen one.
  auto attrs = parse_outer_attrs(c);
  if (c.peek_lifetime()) {
    LifetimeParam lp;
    lp.attrs = std::move(attrs);
    lp.lifetime = parse_lifetime(c);
    if (auto colon = c.eat_punct1(':')) {
      lp.colon = *colon;
      while (c.peek_lifetime()) {
        lp.bounds.items.push_back(parse_lifetime(c));
        auto plus = c.eat_punct1('+');
        if (!plus) break;
        lp.bounds.seps.push_back(*plus);
      }
    }
    return GenericParam{std::move(lp)};
  }
  if (c.peek_keyword("const")) {
    TokenTree kw = c.next();
    TokenTree name = c.expect_ident();
    TokenTree colon = c.expect_punct1(':');
    ConstParam cp{std::move(attrs), kw, name, colon, Box<Type>(parse_type(c)), std::nullopt, std::nullopt};
    if (auto eq = c.eat_punct1('=')) {
      cp.eq = *eq;
      cp.default_value = Box<Expr>(parse_const_arg(c));
    }
    return GenericParam{std::move(cp)};
  }
  TypeParam tp;
  tp.attrs = std::move(attrs);
  tp.ident = c.expect_ident();
  if (auto colon = c.eat_punct1(':')) {
    // eat_punct1 takes one colon even if it is the first half of `::`. A joint colon with another
    // behind it is therefore rejected, so that `T::A` is not read as `T` with bounds.
    if (colon->spacing() == Spacing::Joint && c.peek_punct(":")) c.fail("expected trait or lifetime");
    tp.colon = *colon;
    tp.bounds = parse_bounds(c);
  }
  if (auto eq = c.eat_punct1('=')) {
    tp.eq = *eq;
    tp.default_type = Box<Type>(parse_type(c));
  }
  return GenericParam{std::move(tp)};
}

// Without `<` it returns empty generics and consumes nothing, so it can be called wherever
// generics are optional. The where clause is parsed separately.
Generics parse_generics_params(ParseCursor& c) {
  Generics g;
  if (!c.peek() || !c.peek()->is_punct('<')) return g;
  g.lt = c.next();
  while (!(c.peek() && c.peek()->is_punct('>'))) {
    if (c.at_end()) c.fail("expected `>`");
    g.params.items.push_back(parse_next<GenericParam>(c));
    if (c.peek() && c.peek()->is_punct('>')) break;
    if (!c.peek() || !c.peek()->is_punct(',')) c.fail("expected `,` or `>`");
    g.params.seps.push_back(c.next());
  }
  g.gt = c.next();
  return g;
}

template <>
Generics parse_next<Generics>(ParseCursor& c) {
  return parse_generics_params(c);
}

template <>
WherePredicate parse_next<WherePredicate>(ParseCursor& c) {
  WherePredicate p;
  // `'a + Send: B` bounds a type.
  if (c.peek_lifetime() && !c.peek_punct("+", 2)) {
    p.kind = WherePredicate::Kind::Lifetime;
    p.lifetime = parse_lifetime(c);
    p.colon = c.expect_punct1(':');
    // As with lifetime parameters, the bound list may be empty or end in a plus.
    while (c.peek_lifetime()) {
      p.lifetime_bounds.items.push_back(parse_lifetime(c));
      auto plus = c.eat_punct1('+');
      if (!plus) break;
      p.lifetime_bounds.seps.push_back(*plus);
    }
    return p;
  }
  // Read before the type, so in `for<'a> F: Fn(&'a T)` the lifetimes belong to the predicate. Left
  // to parse_type, they would make the bounded type a trait object.
  if (c.peek_keyword("for")) p.for_lifetimes = parse_bound_lifetimes(c);
  // Any type, bare trait objects with `+` included (`dyn A + Send: B`), as
  // field types are: derives bound field types as written.
  p.bounded_ty = Box<Type>(parse_type(c));
  p.colon = c.expect_punct1(':');
  p.bounds = parse_bounds(c);
  return p;
}

std::optional<WhereClause> parse_where_clause_opt(ParseCursor& c) {
  auto kw = c.eat_keyword("where");
  if (!kw) return std::nullopt;
  WhereClause w{*kw, {}};
  for (;;) {
    const TokenTree* t = c.peek();
    // These tokens end the clause without being consumed: a body, a `;`, or the `=` of an alias.
    // As the test runs before each predicate, an empty `where` and a trailing comma are both
    // accepted.
    if (!t || t->is_group(Delimiter::Brace) || t->is_punct(';') || (t->is_punct('=') && !c.peek_punct("=="))) break;
    w.predicates.items.push_back(parse_next<WherePredicate>(c));
    auto comma = c.eat_punct1(',');
    if (!comma) break;
    w.predicates.seps.push_back(*comma);
  }
  return w;
}

template <>
std::optional<WhereClause> parse_next<std::optional<WhereClause>>(ParseCursor& c) {
  return parse_where_clause_opt(c);
}

template <>
WhereClause parse_next<WhereClause>(ParseCursor& c) {
  if (!c.peek_keyword("where")) c.fail("expected `where`");
  // The check above guarantees the keyword, so the optional holds a value and can be dereferenced.
  return *parse_where_clause_opt(c);
}

}  // namespace tessoc::syntax

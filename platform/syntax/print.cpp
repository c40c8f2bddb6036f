#include "syntax/print.h"

namespace tessoc::syntax {

namespace {

void put(TokenStream& out, const TokenTree& t) { out.push(t); }
// An absent token is simply left out, which suits optional words such as `mut`. Where the syntax
// would break without the token, put_or is used, which makes one.
void put(TokenStream& out, const std::optional<TokenTree>& t) {
  if (t) out.push(*t);
}
// For operators kept as several tokens, such as `->` or `::`; each token is pushed as stored, so
// its spacing stays as it was.
void puts(TokenStream& out, const Toks& ts) {
  for (const auto& t : ts) out.push(t);
}
void put_or(TokenStream& out, const std::optional<TokenTree>& t, char c) {
  out.push(t ? *t : TokenTree::punct(c));
}
// The first colon is Joint so that the pair reads as one `::` and not as two separate colons.
void colons(TokenStream& out) {
  out.push(TokenTree::punct(':', Spacing::Joint));
  out.push(TokenTree::punct(':'));
}

// The callback fills a fresh stream, which then moves into one group tree. The caller's stream
// gains exactly one token, after the callback has returned, so a callback must write to its own
// parameter and not to the outer stream.
template <class F>
void group(TokenStream& out, Delimiter d, Span open, Span close, F&& inner) {
  TokenStream s;
  inner(s);
  out.push(TokenTree::group(d, std::move(s), open, close));
}

void sep_default(TokenStream& out, char c) { out.push(TokenTree::punct(c)); }

// seps[i] is the separator after items[i], so a trailing one is kept: two items with two commas
// print `a, b,`. Gaps with no stored separator are filled with sep. For items a, b, c and one
// stored comma, the comma follows a, nothing stored follows b, and at i = 2 the test 1 >= 1 makes
// the second comma: `a, b, c`.
template <class T>
void list(TokenStream& out, const SeparatedList<T>& l, char sep) {
  for (size_t i = 0; i < l.items.size(); ++i) {
    // The gap before item i belongs to seps[i - 1]. Testing i > 0 first keeps the unsigned i - 1
    // from wrapping around.
    if (i > 0 && i - 1 >= l.seps.size()) sep_default(out, sep);
    to_tokens(l.items[i], out);
    if (i < l.seps.size()) out.push(l.seps[i]);
  }
}

void attrs(TokenStream& out, const std::vector<Attribute>& a) {
  for (const auto& x : a) to_tokens(x, out);
}

// `<T as Trait>` before a type or expression path; `as` made if missing.
void qself(TokenStream& out, const std::optional<QSelf>& q) {
  // No `::` is written after the closing `>`. In `<T as Trait>::Name` it has to come from the
  // leading_colon of the path printed next.
  if (!q) return;
  put(out, q->lt);
  to_tokens(*q->ty, out);
  if (q->trait_path) {
    out.push(q->as_kw ? *q->as_kw : TokenTree::ident("as"));
    to_tokens(*q->trait_path, out);
  }
  put(out, q->gt);
}

}  // namespace

Span span_of(const TokenStream& tokens) {
  // Has to come first: on an empty stream size() - 1 would wrap around and index out of range.
  if (tokens.empty()) return Span::call_site();
  return tokens[0].span().join(tokens[tokens.size() - 1].span());
}

void to_tokens(const Lifetime& n, TokenStream& out) {
  put(out, n.apostrophe);
  put(out, n.ident);
}
void to_tokens(const Ident& n, TokenStream& out) { put(out, n.token); }
void to_tokens(const Lit& n, TokenStream& out) { put(out, n.token); }
void to_tokens(const LitStr& n, TokenStream& out) { put(out, n.token); }

// Follows the same gap rule as list, but a path separator is a run of tokens, so it goes through
// puts, and a missing one through colons.
void to_tokens(const Path& n, TokenStream& out) {
  if (n.leading_colon) puts(out, *n.leading_colon);
  for (size_t i = 0; i < n.segments.items.size(); ++i) {
    if (i > 0 && i - 1 >= n.segments.seps.size()) colons(out);
    to_tokens(n.segments.items[i], out);
    if (i < n.segments.seps.size()) puts(out, n.segments.seps[i]);
  }
}

void to_tokens(const PathSegment& n, TokenStream& out) {
  put(out, n.ident);
  to_tokens(n.args, out);
}

// A plain segment such as `a` in `a::b` has neither form and adds nothing here.
void to_tokens(const PathArguments& n, TokenStream& out) {
  if (auto* a = n.angle()) to_tokens(*a, out);
  if (auto* p = n.paren()) to_tokens(*p, out);
}

// Angle brackets are ordinary punctuation in a token stream, not a group delimiter, so the
// arguments go straight into out. The optional colons are the `::` of `Vec::<u8>`.
void to_tokens(const AngleBracketedArgs& n, TokenStream& out) {
  if (n.colons) puts(out, *n.colons);
  put(out, n.lt);
  list(out, n.args, ',');
  put(out, n.gt);
}

// In `Fn(A, B) -> C` the group holds the inputs alone; the return type follows it.
void to_tokens(const ParenthesizedArgs& n, TokenStream& out) {
  group(out, Delimiter::Parenthesis, n.open, n.close, [&](TokenStream& s) { list(s, n.inputs, ','); });
  to_tokens(n.output, out);
}

// The kind decides which member is dereferenced, so the two must agree whenever an argument is
// built or changed.
void to_tokens(const GenericArgument& n, TokenStream& out) {
  switch (n.kind) {
    case GenericArgument::Kind::Lifetime:
      to_tokens(*n.lifetime, out);
      return;
    case GenericArgument::Kind::Type:
      to_tokens(**n.ty, out);
      return;
    case GenericArgument::Kind::Const:
      to_tokens(**n.expr, out);
      return;
    // These three kinds share one struct and print whichever parts are set: `Item = u8` uses eq
    // and ty, `N = 3` uses eq and value, `Item: Copy` uses colon and bounds.
    case GenericArgument::Kind::AssocType:
    case GenericArgument::Kind::AssocConst:
    case GenericArgument::Kind::Constraint: {
      const AssocItemArg& a = *n.assoc;
      put(out, a.ident);
      if (a.generics) to_tokens(**a.generics, out);
      if (a.eq) put(out, *a.eq);
      if (a.ty) to_tokens(**a.ty, out);
      if (a.value) to_tokens(**a.value, out);
      if (a.colon) {
        put(out, *a.colon);
        to_tokens(a.bounds, out);
      }
      return;
    }
  }
}

void to_tokens(const QPath& n, TokenStream& out) {
  qself(out, n.qself);
  to_tokens(n.path, out);
}

void to_tokens(const ReturnType& n, TokenStream& out) {
  // The type decides: without one, even a stored arrow is not printed.
  if (!n.ty) return;
  if (n.arrow) {
    puts(out, *n.arrow);
  } else {
    // Joint ties `-` to the `>` after it, so the two read as one arrow.
    out.push(TokenTree::punct('-', Spacing::Joint));
    out.push(TokenTree::punct('>'));
  }
  to_tokens(**n.ty, out);
}

// Covers the three attribute shapes: `path`, `path(...)`, whose group is pushed whole, and `path =
// value`.
void to_tokens(const AttrMeta& n, TokenStream& out) {
  to_tokens(n.path, out);
  if (n.list) put(out, *n.list);
  if (n.value) {
    put_or(out, n.eq, '=');
    to_tokens(**n.value, out);
  }
}

// A `!` between the `#` and the bracket group marks an inner attribute, `#![...]`.
void to_tokens(const Attribute& n, TokenStream& out) {
  put(out, n.pound);
  put(out, n.bang);
  group(out, Delimiter::Bracket, n.open, n.close, [&](TokenStream& s) { to_tokens(n.meta, s); });
}

void to_tokens(const std::vector<Attribute>& n, TokenStream& out) { attrs(out, n); }

// The `(crate)` of `pub(crate)` is held as one ready token tree, so it needs no call to the group
// helper.
void to_tokens(const Visibility& n, TokenStream& out) {
  put(out, n.pub_kw);
  put(out, n.group);
}

void to_tokens(const BoundLifetimes& n, TokenStream& out) {
  put(out, n.for_kw);
  put(out, n.lt);
  list(out, n.params, ',');
  put(out, n.gt);
}

void to_tokens(const TraitBound& n, TokenStream& out) {
  auto body = [&](TokenStream& s) {
    // The binder stays where it was written: before the modifiers or after `?`.
    if (n.lifetimes && !n.lifetimes_after_question) to_tokens(*n.lifetimes, s);
    if (n.tilde_const) puts(s, *n.tilde_const);
    put(s, n.const_kw);
    put(s, n.async_kw);
    put(s, n.question);
    if (n.lifetimes && n.lifetimes_after_question) to_tokens(*n.lifetimes, s);
    to_tokens(n.path, s);
  };
  if (n.parens)
    group(out, Delimiter::Parenthesis, n.parens->first, n.parens->second, body);
  else
    body(out);
}

void to_tokens(const TypeParamBound& n, TokenStream& out) {
  switch (n.kind) {
    case TypeParamBound::Kind::Trait:
      to_tokens(*n.trait, out);
      return;
    case TypeParamBound::Kind::Lifetime:
      to_tokens(*n.lifetime, out);
      return;
    case TypeParamBound::Kind::Verbatim:
      puts(out, n.verbatim);
      return;
  }
}

void to_tokens(const Bounds& n, TokenStream& out) { list(out, n, '+'); }

void to_tokens(const GenericParam& n, TokenStream& out) {
  if (auto* l = n.lifetime()) {
    attrs(out, l->attrs);
    to_tokens(l->lifetime, out);
    // The colon is tied to the bounds: `'a:` with no bounds keeps its stored colon, bounds added
    // to a bare `'a` get a made one, and a bare `'a` gets none. Type parameters below follow the
    // same rule.
    if (l->colon || !l->bounds.empty()) {
      put_or(out, l->colon, ':');
      list(out, l->bounds, '+');
    }
  } else if (auto* t = n.type()) {
    attrs(out, t->attrs);
    put(out, t->ident);
    if (t->colon || !t->bounds.empty()) {
      put_or(out, t->colon, ':');
      to_tokens(t->bounds, out);
    }
    if (t->default_type) {
      put_or(out, t->eq, '=');
      to_tokens(**t->default_type, out);
    }
  } else if (auto* c = n.const_param()) {
    attrs(out, c->attrs);
    put(out, c->const_kw);
    put(out, c->ident);
    put(out, c->colon);
    to_tokens(*c->ty, out);
    if (c->default_value) {
      put_or(out, c->eq, '=');
      to_tokens(**c->default_value, out);
    }
  }
}

void to_tokens(const Generics& n, TokenStream& out) {
  // An empty list that was written out as `<>` still has its `<` and is printed. Only when both
  // parameters and `<` are missing is nothing written.
  if (n.params.empty() && !n.lt) return;
  put_or(out, n.lt, '<');
  list(out, n.params, ',');
  put_or(out, n.gt, '>');
}

void to_tokens(const WherePredicate& n, TokenStream& out) {
  // A lifetime predicate, `'a: 'b + 'c`, has its own bound list. Each branch dereferences its own
  // subject, so lifetime must be set for this kind and bounded_ty for the others.
  if (n.kind == WherePredicate::Kind::Lifetime) {
    to_tokens(*n.lifetime, out);
    put(out, n.colon);
    list(out, n.lifetime_bounds, '+');
    return;
  }
  if (n.for_lifetimes) to_tokens(*n.for_lifetimes, out);
  to_tokens(**n.bounded_ty, out);
  put(out, n.colon);
  to_tokens(n.bounds, out);
}

// The keyword does not depend on the list: a clause whose predicates are empty still prints
// `where`.
void to_tokens(const WhereClause& n, TokenStream& out) {
  put(out, n.where_kw);
  list(out, n.predicates, ',');
}

void to_tokens(const std::optional<WhereClause>& n, TokenStream& out) {
  if (n) to_tokens(*n, out);
}

void to_tokens(const Macro& n, TokenStream& out) {
  to_tokens(n.path, out);
  put(out, n.bang);
  put(out, n.body);
}

void to_tokens(const Abi& n, TokenStream& out) {
  put(out, n.extern_kw);
  put(out, n.name);
}

// Kinds share fields, and each reads just its own. tok is the leading token whatever the kind
// (`&`, `*`, `!`, `_`, `dyn` or `impl`), and elem is the inner type. Changing a node's kind
// therefore means setting tok and the other fields to match, or a stale token is printed.
void to_tokens(const Type& n, TokenStream& out) {
  switch (n.kind) {
    case TypeKind::Path:
      qself(out, n.qself);
      to_tokens(n.path, out);
      return;
    case TypeKind::Reference:
      put_or(out, n.tok, '&');
      if (n.lifetime) to_tokens(*n.lifetime, out);
      put(out, n.mut_kw);
      to_tokens(**n.elem, out);
      return;
    case TypeKind::Ptr:
      put_or(out, n.tok, '*');
      // A raw pointer type must have a qualifier, so a missing keyword becomes `const`, giving
      // `*const T`. A reference just leaves `mut` out.
      out.push(n.mut_kw ? *n.mut_kw : TokenTree::ident("const"));
      to_tokens(**n.elem, out);
      return;
    case TypeKind::Slice:
      group(out, Delimiter::Bracket, n.open, n.close, [&](TokenStream& s) { to_tokens(**n.elem, s); });
      return;
    case TypeKind::Array:
      group(out, Delimiter::Bracket, n.open, n.close, [&](TokenStream& s) {
        to_tokens(**n.elem, s);
        put_or(s, n.semi, ';');
        to_tokens(**n.len, s);
      });
      return;
    case TypeKind::Tuple:
      group(out, Delimiter::Parenthesis, n.open, n.close, [&](TokenStream& s) {
        list(s, n.elems, ',');
        // `(T)` is a parenthesized type, while a tuple of one needs `(T,)`. With one element and
        // no stored comma, list writes none, so it is added here; a stored trailing comma has
        // already been printed by list.
        if (n.elems.size() == 1 && n.elems.seps.empty()) sep_default(s, ',');
      });
      return;
    case TypeKind::Paren:
      group(out, Delimiter::Parenthesis, n.open, n.close, [&](TokenStream& s) { to_tokens(**n.elem, s); });
      return;
    case TypeKind::Group:
      // A group without visible delimiters keeps the inner type together as one unit, so nearby
      // tokens cannot regroup with it.
      group(out, Delimiter::None, n.open, n.close, [&](TokenStream& s) { to_tokens(**n.elem, s); });
      return;
    case TypeKind::Never:
      put_or(out, n.tok, '!');
      return;
    case TypeKind::Infer:
      // The underscore is made as an identifier, not as punctuation, in line with how Rust token
      // streams represent it.
      out.push(n.tok ? *n.tok : TokenTree::ident("_"));
      return;
    case TypeKind::BareFn: {
      const TypeBareFn& f = **n.bare_fn;
      if (f.lifetimes) to_tokens(*f.lifetimes, out);
      put(out, f.unsafe_kw);
      if (f.abi) to_tokens(*f.abi, out);
      put(out, f.fn_kw);
      group(out, Delimiter::Parenthesis, f.open, f.close, [&](TokenStream& s) {
        // The gap rule of list written out by hand, since each input prints its attributes, its
        // optional name with the token after it, and its type in place.
        for (size_t i = 0; i < f.inputs.items.size(); ++i) {
          if (i > 0 && i - 1 >= f.inputs.seps.size()) sep_default(s, ',');
          const BareFnArg& a = f.inputs.items[i];
          attrs(s, a.attrs);
          if (a.name) {
            put(s, a.name->first);
            put(s, a.name->second);
          }
          to_tokens(*a.ty, s);
          if (i < f.inputs.seps.size()) put(s, f.inputs.seps[i]);
        }
        if (f.variadic) {
          // The `...` needs a comma before it unless the last input brought its own. Two inputs
          // with one stored comma give 1 < 2, so one is made; with two stored commas, or with no
          // inputs, none is.
          if (!f.inputs.empty() && f.inputs.seps.size() < f.inputs.size()) sep_default(s, ',');
          attrs(s, f.variadic->attrs);
          if (f.variadic->name) {
            put(s, f.variadic->name->first);
            put(s, f.variadic->name->second);
          }
          puts(s, f.variadic->dots);
          put(s, f.variadic->comma);
        }
      });
      to_tokens(f.output, out);
      return;
    }
    case TypeKind::TraitObject:
      // A missing `dyn` stays missing, so a bare `A + B` object type prints as it was, whereas
      // `impl` below is made when absent.
      put(out, n.tok);
      to_tokens(n.bounds, out);
      return;
    case TypeKind::ImplTrait:
      out.push(n.tok ? *n.tok : TokenTree::ident("impl"));
      to_tokens(n.bounds, out);
      return;
    case TypeKind::Macro:
      to_tokens(**n.mac, out);
      return;
  }
}

void to_tokens(const CstGroup& n, TokenStream& out) {
  group(out, n.delim, n.open, n.close, [&](TokenStream& s) {
    for (const auto& c : n.children) to_tokens(c, s);
  });
}

// A child is either a bare token or a handle to a node, which is dereferenced to pick the overload
// for its type. Every node type the variant can hold needs a to_tokens overload, or this does not
// compile.
void to_tokens(const Child& n, TokenStream& out) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // v is a const reference, so the type must be decayed first; otherwise the comparison with
        // TokenTree would never hold.
        if constexpr (std::is_same_v<V, TokenTree>)
          out.push(v);
        else
          to_tokens(*v, out);
      },
      n.v);
}

// Only children is read, in stored order, so a change to an expression shows in the output only if
// it is made there. Patterns, statements and ItemOther work the same way.
void to_tokens(const Expr& n, TokenStream& out) {
  for (const auto& c : n.children) to_tokens(c, out);
}
void to_tokens(const Pat& n, TokenStream& out) {
  for (const auto& c : n.children) to_tokens(c, out);
}
void to_tokens(const SinglePat& n, TokenStream& out) { to_tokens(n.pat, out); }
void to_tokens(const Stmt& n, TokenStream& out) {
  for (const auto& c : n.children) to_tokens(c, out);
}

// Inner attributes belong inside the braces, ahead of the statements. No separators are added
// between statements, so each must carry its own `;`.
void to_tokens(const Block& n, TokenStream& out) {
  group(out, Delimiter::Brace, n.open, n.close, [&](TokenStream& s) {
    attrs(s, n.inner_attrs);
    for (const auto& st : n.stmts) to_tokens(st, s);
  });
}

// Handles both the short form `&'a mut self` and the typed form `self: Box<Self>`; the colon is
// made if a type was set without one.
void to_tokens(const Receiver& n, TokenStream& out) {
  attrs(out, n.attrs);
  put(out, n.amp);
  if (n.lifetime) to_tokens(*n.lifetime, out);
  put(out, n.mut_kw);
  put(out, n.self_kw);
  if (n.ty) {
    put_or(out, n.colon, ':');
    to_tokens(**n.ty, out);
  }
}

void to_tokens(const PatType& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(*n.pat, out);
  put(out, n.colon);
  to_tokens(*n.ty, out);
}

// An argument that is not a receiver is taken to be typed, and typed() is dereferenced on that
// basis.
void to_tokens(const FnArg& n, TokenStream& out) {
  if (auto* r = n.receiver())
    to_tokens(*r, out);
  else
    to_tokens(*n.typed(), out);
}

// The optional pair is a pattern and the token after it, as in `args: ...`. A comma after the dots
// is held here, not among the separators of the inputs.
void to_tokens(const Variadic& n, TokenStream& out) {
  attrs(out, n.attrs);
  if (n.pat) {
    to_tokens(*n.pat->first, out);
    put(out, n.pat->second);
  }
  puts(out, n.dots);
  put(out, n.comma);
}

// The qualifiers follow the order Rust's grammar demands, as in `const unsafe extern "C" fn`, so
// these lines cannot be swapped freely.
void to_tokens(const Signature& n, TokenStream& out) {
  put(out, n.const_kw);
  put(out, n.async_kw);
  put(out, n.unsafe_kw);
  put(out, n.safe_kw);
  if (n.abi) to_tokens(*n.abi, out);
  put(out, n.fn_kw);
  put(out, n.ident);
  to_tokens(n.generics, out);
  group(out, Delimiter::Parenthesis, n.open, n.close, [&](TokenStream& s) {
    list(s, n.inputs, ',');
    if (n.variadic) {
      // Same rule as for bare function types: a comma is made only if the last input has none
      // stored.
      if (!n.inputs.empty() && n.inputs.seps.size() < n.inputs.size()) sep_default(s, ',');
      to_tokens(*n.variadic, s);
    }
  });
  to_tokens(n.output, out);
  // Printing the generics leaves out the where clause, since its place is here, after the return
  // type.
  to_tokens(n.generics.where_clause, out);
}

void to_tokens(const ItemFn& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(n.vis, out);
  put(out, n.default_kw);
  to_tokens(n.sig, out);
  // Without a body the function is a bare declaration and must end in `;`.
  if (n.body)
    to_tokens(**n.body, out);
  else
    put_or(out, n.semi, ';');
}

void to_tokens(const Field& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(n.vis, out);
  put(out, n.unsafe_kw);
  // Tuple fields have no name, so they print neither name nor colon: `u8` against `x: u8`.
  if (n.ident) {
    put(out, *n.ident);
    put_or(out, n.colon, ':');
  }
  to_tokens(n.ty, out);
  if (n.default_value) {
    put_or(out, n.eq, '=');
    to_tokens(**n.default_value, out);
  }
}

void to_tokens(const Fields& n, TokenStream& out) {
  // Unit fields produce no group at all, unlike an empty named or unnamed list, which still prints
  // `{}` or `()`.
  if (n.kind == Fields::Kind::Unit) return;
  group(out, n.kind == Fields::Kind::Named ? Delimiter::Brace : Delimiter::Parenthesis, n.open, n.close,
        [&](TokenStream& s) { list(s, n.fields, ','); });
}

void to_tokens(const Variant& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(n.vis, out);
  put(out, n.ident);
  to_tokens(n.fields, out);
  if (n.discriminant) {
    put_or(out, n.eq, '=');
    to_tokens(**n.discriminant, out);
  }
}

void to_tokens(const DeriveItem& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(n.vis, out);
  put(out, n.keyword);
  put(out, n.ident);
  to_tokens(n.generics, out);
  if (n.kind == DeriveItem::Kind::Enum) {
    to_tokens(n.generics.where_clause, out);
    group(out, Delimiter::Brace, n.open, n.close, [&](TokenStream& s) { list(s, n.variants, ','); });
    return;
  }
  // The where clause moves with the shape: a tuple struct has it after the fields, `struct S<T>(T)
  // where T: Copy;`, while a braced one has it before, `struct S<T> where T: Copy { .. }`. Tuple
  // and unit forms end in `;`, the braced form does not.
  if (n.fields.kind == Fields::Kind::Unnamed) {
    to_tokens(n.fields, out);
    to_tokens(n.generics.where_clause, out);
    put_or(out, n.semi, ';');
    return;
  }
  to_tokens(n.generics.where_clause, out);
  if (n.fields.kind == Fields::Kind::Unit)
    put_or(out, n.semi, ';');
  else
    to_tokens(n.fields, out);
}

void to_tokens(const ImplItemConst& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(n.vis, out);
  put(out, n.default_kw);
  put(out, n.const_kw);
  put(out, n.ident);
  to_tokens(n.generics, out);
  put(out, n.colon);
  to_tokens(n.ty, out);
  put(out, n.eq);
  to_tokens(*n.value, out);
  // For a constant the where clause comes after the value, just ahead of the `;`.
  to_tokens(n.generics.where_clause, out);
  put(out, n.semi);
}

void to_tokens(const ImplItemType& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(n.vis, out);
  put(out, n.default_kw);
  put(out, n.type_kw);
  put(out, n.ident);
  to_tokens(n.generics, out);
  // where_after tells on which side of `= Type` the clause stood. The two opposite tests print it
  // once, in its own place.
  if (!n.where_after) to_tokens(n.generics.where_clause, out);
  put(out, n.eq);
  to_tokens(n.ty, out);
  if (n.where_after) to_tokens(n.generics.where_clause, out);
  put(out, n.semi);
}

void to_tokens(const ImplItemMacro& n, TokenStream& out) {
  attrs(out, n.attrs);
  to_tokens(n.mac, out);
  put(out, n.semi);
}

void to_tokens(const ImplItem& n, TokenStream& out) {
  std::visit(
      [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // Raw tokens have no to_tokens overload and go through puts. Unlike in Child, the nodes
        // are held directly, so v is not dereferenced.
        if constexpr (std::is_same_v<V, Toks>)
          puts(out, v);
        else
          to_tokens(v, out);
      },
      n.v);
}

void to_tokens(const ItemImpl& n, TokenStream& out) {
  attrs(out, n.attrs);
  put(out, n.default_kw);
  put(out, n.unsafe_kw);
  put(out, n.impl_kw);
  to_tokens(n.generics, out);
  put(out, n.const_kw);
  // The `!` of `impl !Send for T` makes sense only with a trait, so it is skipped without one.
  // Giving a trait path to a plain `impl T` is enough to turn it into a trait impl, as `for` is
  // made when missing.
  if (n.trait_path) {
    put(out, n.bang);
    to_tokens(*n.trait_path, out);
    out.push(n.for_kw ? *n.for_kw : TokenTree::ident("for"));
  }
  to_tokens(n.self_ty, out);
  to_tokens(n.generics.where_clause, out);
  group(out, Delimiter::Brace, n.open, n.close, [&](TokenStream& s) {
    attrs(s, n.inner_attrs);
    for (const auto& it : n.items) to_tokens(it, s);
  });
}

void to_tokens(const ItemOther& n, TokenStream& out) {
  for (const auto& c : n.children) to_tokens(c, out);
}

void to_tokens(const Item& n, TokenStream& out) {
  // The overload is picked by the type held, so a new kind of item needs its own to_tokens.
  std::visit([&](const auto& v) { to_tokens(v, out); }, n.v);
}

// Inner attributes such as `#![no_std]` must come before the first item.
void to_tokens(const File& n, TokenStream& out) {
  attrs(out, n.inner_attrs);
  for (const auto& it : n.items) to_tokens(it, out);
}

}  // namespace tessoc::syntax

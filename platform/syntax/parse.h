// Parse operations over ParseCursor. See syntax/syntax.h for the overview.
#pragma once

#include <functional>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "syntax/ast.h"
#include "syntax/cursor.h"
#include "tokens/error.h"
#include "tokens/template.h"
#include "tokens/token.h"

namespace tessoc::syntax {

// A string literal (any string kind).
struct LitStr {
  TokenTree token;
  Span span() const { return token.span(); }
};

// Tag types for parse_next: a pattern without top-level `|`, and an optional
// where clause.
struct SinglePat {
  Pat pat;
};

// Parses one node of type T at the cursor and advances past it. Defined for
// Ident, Lifetime, Lit, LitStr, Attribute (outer), AttrMeta, Visibility, Path
// (type style), QPath, Type, GenericParam, Generics (parameters only),
// std::optional<WhereClause>, WhereClause, WherePredicate, TypeParamBound,
// Bounds, BoundLifetimes, ReturnType, AngleBracketedArgs, Expr, Pat (with
// top-level `|`), SinglePat, Block, Stmt, Item, File, DeriveItem, Field,
// Variant, ItemImpl, ImplItem, ItemFn, Signature, FnArg, Macro.
template <class T>
T parse_next(ParseCursor& c);
template <>
Ident parse_next<Ident>(ParseCursor& c);
template <>
Lifetime parse_next<Lifetime>(ParseCursor& c);
template <>
Lit parse_next<Lit>(ParseCursor& c);
template <>
LitStr parse_next<LitStr>(ParseCursor& c);
template <>
Attribute parse_next<Attribute>(ParseCursor& c);
template <>
AttrMeta parse_next<AttrMeta>(ParseCursor& c);
template <>
Visibility parse_next<Visibility>(ParseCursor& c);
template <>
Path parse_next<Path>(ParseCursor& c);
template <>
QPath parse_next<QPath>(ParseCursor& c);
template <>
Type parse_next<Type>(ParseCursor& c);
template <>
GenericParam parse_next<GenericParam>(ParseCursor& c);
template <>
Generics parse_next<Generics>(ParseCursor& c);
template <>
std::optional<WhereClause> parse_next<std::optional<WhereClause>>(ParseCursor& c);
template <>
WhereClause parse_next<WhereClause>(ParseCursor& c);
template <>
WherePredicate parse_next<WherePredicate>(ParseCursor& c);
template <>
TypeParamBound parse_next<TypeParamBound>(ParseCursor& c);
template <>
Bounds parse_next<Bounds>(ParseCursor& c);
template <>
BoundLifetimes parse_next<BoundLifetimes>(ParseCursor& c);
template <>
ReturnType parse_next<ReturnType>(ParseCursor& c);
template <>
AngleBracketedArgs parse_next<AngleBracketedArgs>(ParseCursor& c);
template <>
Expr parse_next<Expr>(ParseCursor& c);
template <>
Pat parse_next<Pat>(ParseCursor& c);
template <>
SinglePat parse_next<SinglePat>(ParseCursor& c);
template <>
Block parse_next<Block>(ParseCursor& c);
template <>
Stmt parse_next<Stmt>(ParseCursor& c);
template <>
Item parse_next<Item>(ParseCursor& c);
template <>
File parse_next<File>(ParseCursor& c);
template <>
DeriveItem parse_next<DeriveItem>(ParseCursor& c);
template <>
Field parse_next<Field>(ParseCursor& c);
template <>
Variant parse_next<Variant>(ParseCursor& c);
template <>
ItemImpl parse_next<ItemImpl>(ParseCursor& c);
template <>
ImplItem parse_next<ImplItem>(ParseCursor& c);
template <>
ItemFn parse_next<ItemFn>(ParseCursor& c);
template <>
Signature parse_next<Signature>(ParseCursor& c);
template <>
FnArg parse_next<FnArg>(ParseCursor& c);
template <>
Macro parse_next<Macro>(ParseCursor& c);

// Parses the whole stream as a T: no token may be left ("unexpected token"
// at the first leftover), and no group left partly read.
template <class T>
T parse_whole(const TokenStream& stream);

// The general form: runs `fn` on a cursor over the stream, then applies the
// end and leftover checks.
template <class F>
auto parse_whole_with(const TokenStream& stream, F&& fn) -> decltype(fn(std::declval<ParseCursor&>()));

// Checks that end a parse scope: the recorded leftover, then tokens left at
// `c`. Throws on failure.
void finish_parse(const ParseCursor& c);

std::vector<Attribute> parse_outer_attrs(ParseCursor& c);
std::vector<Attribute> parse_inner_attrs(ParseCursor& c);

// A cursor over the contents of the next group; "expected curly braces",
// "expected parentheses", "expected square brackets" otherwise.
GroupCursor parse_braced(ParseCursor& c);
GroupCursor parse_parenthesized(ParseCursor& c);
GroupCursor parse_bracketed(ParseCursor& c);
GroupCursor parse_group(ParseCursor& c, Delimiter d);

// Is the next token this punctuation (`,`, `::`, `->`), this keyword or
// identifier (text starting with a letter or `_`), or a group?
bool peek_next(const ParseCursor& c, std::string_view token);
bool peek_next(const ParseCursor& c, Delimiter d);
inline bool at_end(const ParseCursor& c) { return c.at_end(); }
inline Span cursor_span(const ParseCursor& c) { return c.cursor_span(); }
inline void skip_rest(ParseCursor& c) { c.skip_rest(); }
inline SpannedError make_error(const ParseCursor& c, std::string_view message) { return c.make_error(message); }

// Items separated by commas up to the end of the cursor; a trailing comma is
// optional.
template <class T, class F>
SeparatedList<T> parse_comma_list(ParseCursor& c, F&& parse_item) {
  SeparatedList<T> list;
  while (!c.at_end()) {
    list.items.push_back(parse_item(c));
    if (c.at_end()) break;
    list.seps.push_back(c.expect_punct1(','));
  }
  return list;
}
template <class T>
SeparatedList<T> parse_comma_list(ParseCursor& c) {
  return parse_comma_list<T>(c, [](ParseCursor& cur) { return parse_next<T>(cur); });
}

// One compile-error invocation per message, `::core::compile_error! { "m" }`,
// every token at the message's span.
TokenStream render_compile_error(const SpannedError& err);

// ---- attribute helpers ----------------------------------------------------

const Path& attr_path(const Attribute& attr);
bool is_doc_comment(const Attribute& attr);  // path `doc`, `= value` form

// `handler(path, cursor)` is called for each item of the list with the
// cursor right after the item's path; it may consume what follows. After
// it, the item must be followed by `,` or the end of the list, else the walk
// fails ("expected `,`"). The attribute must have a delimited list (any
// delimiter); `#[name]` and `#[name = v]` fail with "expected parentheses".
// Group contents the handler left unread fail the walk once it has ended.
using AttrArgHandler = std::function<void(const Path& path, ParseCursor& cursor)>;
void walk_attr_args(const Attribute& attr, const AttrArgHandler& handler);
void walk_attr_args(const AttrMeta& meta, const AttrArgHandler& handler);
// Walks the items of a list that a handler opened itself: `cursor` is a
// group cursor (parse_parenthesized) and is read to its end.
void walk_attr_args(ParseCursor& list, const AttrArgHandler& handler);
// Inside a handler: consumes `=` ("expected `=`" otherwise) and returns the
// cursor, positioned at the value, for parse_next.
ParseCursor& take_arg_value(ParseCursor& c);

// Paths.
bool path_equals(const Path& path, std::string_view ident);
bool path_equals(const Path& path, std::initializer_list<std::string_view> segments);
// The identifier of a path of one segment without arguments nor leading `::`.
std::optional<TokenTree> path_single_ident(const Path& path);
Path make_path(std::initializer_list<std::string_view> segments, bool leading_colon = false,
               Span span = Span::call_site());

// Literals.
std::string string_value(const LitStr& lit);
std::string string_value(const Lit& lit);  // throws "expected string literal"
Span literal_span(const LitStr& lit);
Span literal_span(const Lit& lit);

// ---- generics -----------------------------------------------------------------

struct SplitGenerics {
  TokenStream impl_params;   // `<'a, T: Bound, const N: usize>` without defaults, or nothing
  TokenStream type_args;     // `<'a, T, N>`, or nothing
  TokenStream where_clause;  // `where ...`, or nothing
};
SplitGenerics split_generics(const Generics& g);
// Appends split_generics(g).type_args alone.
void generic_args(const Generics& g, TokenStream& out);

// ---- templates ----------------------------------------------------------------

// Expands the template and parses the result as a whole T.
template <class T>
T parse_template(const TokenTemplate& tpl, std::initializer_list<TemplateArg> args) {
  return parse_whole<T>(tpl.expand(args));
}
template <class T>
T parse_template(std::string_view text, std::initializer_list<TemplateArg> args = {}) {
  return parse_whole<T>(expand_template(text, args));
}

// ---- lower-level entry points ------------------------------------------------

enum class PathStyle { Type, Expr, Mod };
Path parse_path(ParseCursor& c, PathStyle style);
QPath parse_qpath(ParseCursor& c, PathStyle style);
// Types: `allow_plus` false where `A + B` would be ambiguous (after `&`, `as`).
Type parse_type(ParseCursor& c, bool allow_plus = true);
Bounds parse_bounds(ParseCursor& c);
std::optional<WhereClause> parse_where_clause_opt(ParseCursor& c);
Generics parse_generics_params(ParseCursor& c);  // optional `<...>`, no where clause
// Expressions: `allow_struct` false in `if`/`while`/`match`/`for` heads.
Expr parse_expr(ParseCursor& c, bool allow_struct = true);
Pat parse_pat_multi(ParseCursor& c);   // allows a leading `|` and alternatives
Pat parse_pat_single(ParseCursor& c);  // no top-level `|`
Block parse_block(ParseCursor& c);
Item parse_item(ParseCursor& c);
ImplItem parse_impl_item(ParseCursor& c);
Signature parse_signature(ParseCursor& c);
Visibility parse_visibility(ParseCursor& c);
Attribute parse_attribute(ParseCursor& c, bool inner);

// ---- bounds, for a host that walks items itself -----------------------------

// Where the item at `begin` (after its outer attributes) ends, read as
// parse_item reads it but with every body taken as one unread group, so
// that the cost is the header's. Nothing when no item starts there. An
// invocation `path!(...)` ends after its group (its `;` is the caller's).
struct ItemExtent {
  ItemKind kind;
  size_t end;              // index past the item
  size_t body = SIZE_MAX;  // its fields, variants, items or block, if any
  // False when the parser refused the header: the item is then taken to
  // run to the next `;` (or braced group, for kinds with a body).
  bool parsed = true;
};
std::optional<ItemExtent> item_extent(const TokenStream& s, size_t begin);
// Index past the statement at `begin` (after its outer attributes), read
// the same way; nothing when the parser refuses it.
std::optional<size_t> statement_end(const TokenStream& s, size_t begin);

// ---- template definitions ---------------------------------------------------

template <class T>
T parse_whole(const TokenStream& stream) {
  return parse_whole_with(stream, [](ParseCursor& c) { return parse_next<T>(c); });
}

template <class F>
auto parse_whole_with(const TokenStream& stream, F&& fn) -> decltype(fn(std::declval<ParseCursor&>())) {
  ParseState state;
  ParseCursor c(stream, state);
  auto result = fn(c);
  finish_parse(c);
  return result;
}

}  // namespace tessoc::syntax

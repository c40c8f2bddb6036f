// Helpers shared by the parser files; not part of the public API.
#pragma once

#include <optional>
#include <vector>

#include "syntax/ast.h"
#include "syntax/cursor.h"
#include "syntax/parse.h"

namespace tessoc::syntax::detail {

inline Child tok(const TokenTree& t) { return Child{t}; }
template <class T>
Child node(T value) {
  return Child{Box<T>(std::move(value))};
}
inline void push_toks(std::vector<Child>& out, const Toks& ts) {
  for (const auto& t : ts) out.push_back(tok(t));
}
inline void push_attrs(std::vector<Child>& out, std::vector<Attribute> attrs) {
  for (auto& a : attrs) out.push_back(node(std::move(a)));
}

// The next token, which must be a group of this delimiter.
const TokenTree& expect_group(ParseCursor& c, Delimiter d);
std::string_view group_message(Delimiter d);

// The identifier that a path segment may hold: an identifier or one of the
// path keywords `self`, `Self`, `super`, `crate`.
bool peek_path_segment(const ParseCursor& c, size_t n = 0);
bool peek_path_start(const ParseCursor& c);
// `!` and a group after a path: a macro call.
bool peek_macro_bang(const ParseCursor& c);
// The offset of the group of a macro call `path!(..)` at the cursor, or 0
// when none starts there. Macro paths have no generic arguments, so a token
// scan finds them.
size_t peek_macro_call(const ParseCursor& c);
// `::` and a segment: a path read so far (one an invisible group held)
// goes on past it.
bool peek_path_goes_on(const ParseCursor& c);
// When it goes on, reads the `::` and the segments after it onto `p`.
void continue_path(ParseCursor& c, Path& p, PathStyle style);
Lifetime parse_lifetime(ParseCursor& c);
ReturnType parse_return_type(ParseCursor& c, bool allow_plus);
std::optional<Abi> parse_abi_opt(ParseCursor& c);
BoundLifetimes parse_bound_lifetimes(ParseCursor& c);
// Moves `c` from a `<` to just past its matching `>`; false when a `;` or
// a braced group comes first, or the end.
bool skip_angle_tokens(ParseCursor& c);
AngleBracketedArgs parse_angle_args(ParseCursor& c, std::optional<Toks> colons);
Macro parse_macro_after_path(ParseCursor& c, Path path);
// A const argument or default: literal, `-literal`, block, or a path.
Expr parse_const_arg(ParseCursor& c);
// Reads segments into `p`, which holds the leading colon (if any) and no
// segment yet. Filling in place spares moving paths up through the callers.
void parse_path_rest(ParseCursor& c, Path& p, PathStyle style);
// A path with its optional leading `::`, into `p` (empty).
void parse_path_into(ParseCursor& c, Path& p, PathStyle style);
// The qualified self (if any) and the path of a QPath, into the given parts.
void parse_qpath_into(ParseCursor& c, PathStyle style, std::optional<QSelf>& qself, Path& path);
// parse_type into a default-constructed node.
void parse_type_into(ParseCursor& c, Type& ty, bool allow_plus = true);
// The top-level commas of `s`: a comma-separated list in it has at most one
// item more. Reserving from this spares regrowing vectors of large nodes.
size_t count_commas(const TokenStream& s);

// parse_comma_list over a whole group's cursor, each item parsed in place by
// `parse_item(cursor, item)`.
template <class T, class F>
void parse_comma_list_into(ParseCursor& c, SeparatedList<T>& list, F&& parse_item) {
  size_t commas = count_commas(c.stream());
  if (!c.at_end()) list.items.reserve(commas + 1);
  list.seps.reserve(commas);
  while (!c.at_end()) {
    parse_item(c, list.items.emplace_back());
    if (c.at_end()) break;
    list.seps.push_back(c.expect_punct1(','));
  }
}

// An attribute into `a` (default-constructed).
void parse_attribute_into(ParseCursor& c, Attribute& a, bool inner);

bool can_start_expr(const ParseCursor& c);
bool can_start_type(const ParseCursor& c);
// An expression in statement position: a block-like expression ends at its
// closing brace unless `.` or `?` continues it.
Expr parse_expr_stmt_like(ParseCursor& c, std::vector<Attribute> attrs);
bool is_block_like(const Expr& e);
Expr make_lit_expr(const TokenTree& t);

bool peek_item_start(const ParseCursor& c);
Item parse_item_after_attrs(ParseCursor& c, std::vector<Attribute> attrs);
DeriveItem parse_derive_rest(ParseCursor& c, std::vector<Attribute> attrs, Visibility vis);
ItemFn parse_fn_rest(ParseCursor& c, std::vector<Attribute> attrs, Visibility vis, std::optional<TokenTree> def);
bool peek_fn_start(const ParseCursor& c);

// The tokens that `from` reads before it reaches `to`, a later position of
// the same stream; an invisible group read whole between them is kept whole.
Toks tokens_between(ParseCursor from, const ParseCursor& to);

}  // namespace tessoc::syntax::detail

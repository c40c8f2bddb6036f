/*
 * Parser results become token indices here. The two lookups ask the syntax layer for an end and
 * check it against the caller's limit, while body_elements drives a parser cursor itself and
 * rescans the same tokens by index. No state outlives a call, and refusals come back as nullopt.
 */
#include "host/items.h"

#include "host/token_scan.h"
#include "syntax/parse.h"

namespace tessoc::host {

std::optional<ItemInfo> item_at(const TokenStream& in, size_t j, size_t end) {
  if (j >= end) return std::nullopt;
  std::optional<syntax::ItemExtent> e = syntax::item_extent(in, j);
  if (!e) return std::nullopt;
  if (e->end > end) {
    // Read past the range the caller walks: it cannot be an item of it.
    if (e->parsed) return std::nullopt;
    // An extent that was not parsed is clipped to the range instead, and a body outside it is
    // dropped.
    e->end = end;
    if (e->body >= end) e->body = SIZE_MAX;
  }
  return ItemInfo{e->kind, j, e->end, e->body};
}

std::optional<size_t> statement_end_at(const TokenStream& in, size_t j, size_t end) {
  std::optional<size_t> e = syntax::statement_end(in, j);
  // An empty statement is refused too, so a returned index is past `j`.
  if (!e || *e > end || *e == j) return std::nullopt;
  return e;
}

std::optional<std::vector<Element>> body_elements(const TokenTree& body, bool variants) {
  const TokenStream& s = body.stream();
  syntax::ParseState state;
  state.bodies_unread = true;
  syntax::ParseCursor c(s, state, body.close_span(), body.delimiter());
  std::vector<Element> out;
  try {
    while (!c.at_end()) {
      Element e{c.position(), 0, 0, 0};
      size_t p = e.begin;
      while (is_outer_attr(s, p, s.size())) p += 2;
      e.attrs_end = p;
      if (variants) {
        syntax::parse_next<syntax::Variant>(c);
        // The cursor is already past the variant; `p` retraces it to the name. In `B(u8) = 2`, `p`
        // stays on `B` and `fields` becomes `p + 1`.
        if (p < s.size() && s[p].is_keyword("pub")) {
          ++p;
          if (p + 1 < s.size() && s[p].is_group(Delimiter::Parenthesis) && s[p + 1].is_ident()) ++p;
        }
        if (p + 1 < c.position() && (s[p + 1].is_group(Delimiter::Parenthesis) || s[p + 1].is_group(Delimiter::Brace)))
          e.fields = p + 1;
      } else {
        syntax::parse_next<syntax::Field>(c);
        if (c.peek_punct("=") && !c.peek_punct("==")) {  // a default value
          c.next();
          syntax::parse_next<syntax::Expr>(c);
        }
      }
      e.end = c.position();
      // The last element may lack a comma, leaving `next` equal to `end`.
      if (!c.at_end()) c.expect_punct1(',');
      e.next = c.position();
      out.push_back(e);
    }
  } catch (const SpannedError&) {
    return std::nullopt;  // see above
  }
  return out;
}

}  // namespace tessoc::host

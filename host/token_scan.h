// Token-level tests that the host's files share: attributes, paths and
// delimiter groups, as the walk meets them.
#pragma once

#include <optional>
#include <string_view>

#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc::host {

inline bool is_outer_attr(const TokenStream& in, size_t i, size_t end) {
  return i + 1 < end && in[i].is_punct('#') && in[i + 1].is_group(Delimiter::Bracket);
}

inline bool is_inner_attr(const TokenStream& in, size_t i, size_t end) {
  return i + 2 < end && in[i].is_punct('#') && in[i + 1].is_punct('!') && in[i + 2].is_group(Delimiter::Bracket);
}

inline bool is_path_sep(const TokenStream& in, size_t i, size_t end) {
  return i + 1 < end && in[i].is_punct(':') && in[i].spacing() == Spacing::Joint && in[i + 1].is_punct(':');
}

// A path at `i` (`a::b`, `::a`): the index after it and that of its last
// segment.
struct PathAt {
  size_t end;
  size_t last;
};
inline std::optional<PathAt> path_at(const TokenStream& in, size_t i, size_t end) {
  size_t p = i;
  if (is_path_sep(in, p, end)) p += 2;
  if (p >= end || !in[p].is_ident()) return std::nullopt;
  size_t last = p++;
  while (is_path_sep(in, p, end) && p + 2 < end && in[p + 2].is_ident()) {
    last = p + 2;
    p += 3;
  }
  return PathAt{p, last};
}

// The attribute's path inside its brackets: its last segment's name and
// where the path ends. Empty name when the attribute has no path.
struct AttrPath {
  std::string_view name;
  size_t end = 0;
  bool single = false;  // one plain segment
};
inline AttrPath attr_path(const TokenTree& bracket) {
  const TokenStream& s = bracket.stream();
  auto p = path_at(s, 0, s.size());
  if (!p) return {};
  return {s[p->last].ident_text(), p->end, p->end == 1};
}

// `#[name(...)]` with a single-segment path: its parenthesised list.
inline const TokenTree* attr_list(const TokenTree& bracket, std::string_view name) {
  AttrPath p = attr_path(bracket);
  const TokenStream& s = bracket.stream();
  if (!p.single || p.name != name || s.size() != 2 || !s[1].is_group(Delimiter::Parenthesis)) return nullptr;
  return &s[1];
}

inline bool is_derive_attr(const TokenTree& bracket) { return attr_list(bracket, "derive") != nullptr; }

// The first `,` of s[begin, end), or `end`.
inline size_t comma_at(const TokenStream& s, size_t begin, size_t end) {
  while (begin < end && !s[begin].is_punct(',')) ++begin;
  return begin;
}

// Calls `f(begin, end)` for each comma-separated element of s[begin, end):
// a derive list, a cfg_attr's attributes, all/any's predicates.
template <class F>
void for_each_element(const TokenStream& s, size_t begin, size_t end, F&& f) {
  size_t k = begin;
  while (k < end) {
    size_t e = comma_at(s, k, end);
    f(k, e);
    k = e < end ? e + 1 : e;
  }
}

inline Span join_or_first(Span a, Span b) { return a.file == b.file ? a.join(b) : a; }

inline TokenTree rebuild(const TokenTree& group, TokenStream stream) {
  return TokenTree::group(group.delimiter(), std::move(stream), group.open_span(), group.close_span());
}

}  // namespace tessoc::host

/*
 * Changes, frees and compares token trees whose groups are shared by reference count. A group is
 * edited in place only while a single tree holds it; otherwise the span setters build a new
 * GroupData and leave the old one to its other holders. Dead groups are chained through their own
 * next_dead field, so freeing needs no extra memory. The two same_tokens overloads call each other
 * to walk nested streams.
 */
#include "tokens/token.h"

#include <algorithm>

namespace tessoc {

TokenTree TokenTree::group(Delimiter delim, TokenStream stream, Span span) {
  TokenTree t = group(delim, std::move(stream), span, span);
  // The four-argument overload stores open.join(close); this puts back exactly the span given.
  t.span_ = span;
  return t;
}

// Freeing a group frees the groups only it held, and theirs: a list of the
// dead instead of recursion, so a deep nest cannot exhaust the stack.
void TokenTree::free_groups(GroupData* g) noexcept {
  g->next_dead = nullptr;
  while (g) {
    GroupData* next = g->next_dead;
    for (TokenTree& t : g->stream.trees_) {
      if (t.kind_ != TokenKind::Group) continue;
      GroupData* inner = t.group_;
      // The tree becomes an empty punct before the delete below destroys it, or ~TokenTree would
      // drop the same reference a second time.
      t.kind_ = TokenKind::Punct;
      ::new (&t.text_) TokenText();
      if (drop_ref(inner)) {
        inner->next_dead = next;
        next = inner;
      }
    }
    delete g;
    g = next;
  }
}

void TokenTree::set_span(Span span) {
  span_ = span;
  if (kind_ != TokenKind::Group) return;
  // Only a group nobody else sees may change in place.
  if (is_unique(group_)) {
    group_->open = span;
    group_->close = span;
    return;
  }
  GroupData* shared = group_;
  group_ = new GroupData{shared->delim, span, span, shared->stream};
  release(shared);
}

void TokenStream::extend(TokenStream&& other) {
  // An empty stream takes over the other's vector whole, so no tree is moved one by one.
  if (trees_.empty()) {
    trees_ = std::move(other.trees_);
    return;
  }
  trees_.insert(trees_.end(), std::make_move_iterator(other.trees_.begin()),
                std::make_move_iterator(other.trees_.end()));
}

void TokenStream::set_spans(Span span) {
  for (auto& t : trees_) {
    if (t.is_group() && TokenTree::is_unique(t.group_)) {
      // Ours alone: no copy needed.
      GroupData& g = *t.group_;
      g.stream.set_spans(span);
      g.open = span;
      g.close = span;
      t.span_ = span;
    } else if (t.is_group()) {
      // The copy adds a reference to each nested group, so those count as shared too and are
      // rebuilt in turn, while the other holders keep their spans.
      TokenStream inner = t.stream();
      inner.set_spans(span);
      t = TokenTree::group(t.delimiter(), std::move(inner), span);
    } else {
      t.set_span(span);
    }
  }
}

bool same_tokens(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case TokenKind::Ident:
      return a.is_raw() == b.is_raw() && a.ident_text() == b.ident_text();
    case TokenKind::Punct:
      // Spacing is left to the stream overload, which can see whether another punct follows.
      return a.punct_char() == b.punct_char();
    case TokenKind::Literal:
      return a.literal_text() == b.literal_text();
    case TokenKind::Group:
      return a.delimiter() == b.delimiter() && same_tokens(a.stream(), b.stream());
  }
  return false;
}

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_tokens(a[i], b[i])) return false;
    // Spacing only matters between two puncts: `->` is not `- >`.
    if (a[i].is_punct() && i + 1 < a.size() && a[i + 1].is_punct() && a[i].spacing() != b[i].spacing())
      return false;
  }
  return true;
}

void abort_expansion(std::string message) { throw AbortExpansion{std::move(message)}; }

}  // namespace tessoc

// Finding items and their parts in a token stream. Where an item ends
// comes from the syntax layer (item_extent); this file only turns that
// into indices and reads the elements of a struct, union or enum body.
#pragma once

#include <optional>
#include <vector>

#include "syntax/ast.h"
#include "tokens/token.h"

namespace tessoc::host {

using syntax::ItemKind;

// An item, as indices into its stream.
struct ItemInfo {
  ItemKind kind;
  size_t start;  // first token after the attributes
  size_t end;
  size_t body = SIZE_MAX;  // the body group, if any
};

// The item starting at `j`, if the tokens there start one that ends by
// `end`.
std::optional<ItemInfo> item_at(const TokenStream& in, size_t j, size_t end);

// Index past the statement starting at `j` (after its attributes), if the
// parser reads one there that ends by `end`.
std::optional<size_t> statement_end_at(const TokenStream& in, size_t j, size_t end);

// One comma-separated element of a body: a field, or a variant.
struct Element {
  size_t begin;      // its first attribute
  size_t attrs_end;  // the first token after its attributes
  size_t end;        // past its last token, before the `,`
  size_t next;       // past the `,`, or `end`
  size_t fields = SIZE_MAX;  // a variant's field group
};
// The elements of a body group (`{ a: u8, b: T }`, `(u8, T)`, or an enum's
// `{ A, B(u8) = 2 }` when `variants`), read by the parser; nothing when it
// refuses them (the derive given the item reports why).
std::optional<std::vector<Element>> body_elements(const TokenTree& body, bool variants);

}  // namespace tessoc::host

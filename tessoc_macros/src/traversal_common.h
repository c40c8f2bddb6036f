// Field attribute readers shared by the fold, visit, lift and walk derives.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "shape/attr_flags.h"
#include "shape/shape.h"
#include "syntax/ast.h"
#include "tokens/token.h"

namespace tessoc::macros {

// `#[name(key)]` on a field, read leniently (shape/attr_flags.h).
using shape::has_ignore_attr;

// Adds the impl lifetime `'tcx` unless the item has a lifetime parameter of
// that name (other parameters named `tcx` do not count).
void add_tcx_unless_declared(shape::DeriveShape& s);

// `#[visitable(key)]` on the binding's field, read as has_ignore_attr reads.
bool visitable_flag(const shape::FieldBinding& binding, std::string_view key);

// The tokens of `#[visitable(key = tokens)]` on the binding's field: the
// value runs to the end of the list, commas included. The last value read
// wins; malformed lists are read as far as they go, without a report.
std::optional<TokenStream> visitable_value(const shape::FieldBinding& binding, std::string_view key);

}  // namespace tessoc::macros

// The interner parameter that every generated implementation is generic over.
#pragma once

#include <string_view>

#include "shape/shape.h"
#include "syntax/syntax.h"
#include "tokens/token.h"

namespace tessoc::type_ir_macros {

// `I` or `r#I`, the same name.
bool is_interner_name(const TokenTree& ident);

// Whether the item declares a type parameter `I`, its interner. A lifetime
// `'I` or a `const I` is no interner.
bool has_interner_param(const syntax::DeriveItem& item);

// A name for a parameter added to the impl that the item does not use:
// `base` itself, else `base` followed by the first number that is free
// (`J`, `J1`, `J2`, ...). Used means declared as a parameter, or able to
// start a path in what the impl keeps of the item (bounds, the where
// clause, field types), where the added parameter would shadow it.
TokenTree fresh_param_name(const syntax::DeriveItem& item, std::string_view base);

// The impl's interner: the item's `I`, or else an added parameter with a
// fresh name (`I` unless the item uses it). Returns its name.
TokenTree add_interner_param(shape::DeriveShape& shape);

// Adds the predicate `interner: Interner`, even when the item's own `I`
// has it.
void add_interner_predicate(shape::DeriveShape& shape, const TokenTree& interner);

}  // namespace tessoc::type_ir_macros

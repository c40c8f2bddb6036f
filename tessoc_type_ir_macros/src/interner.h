// The interner parameter that every generated implementation is generic over.
#pragma once

#include "shape/shape.h"

namespace tessoc::type_ir_macros {

// Adds the impl parameter `I` unless the item has a type parameter `I`.
void add_interner_param(shape::DeriveShape& shape);

// Adds the predicate `I: Interner`, even when the item's own `I` has it.
void add_interner_predicate(shape::DeriveShape& shape);

}  // namespace tessoc::type_ir_macros

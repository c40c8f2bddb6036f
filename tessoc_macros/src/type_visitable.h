// The TypeVisitable derive.
#pragma once

#include "shape/shape.h"
#include "tokens/token.h"

namespace tessoc::macros {

TokenStream type_visitable_derive(shape::DeriveShape s);

}  // namespace tessoc::macros

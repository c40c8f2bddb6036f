// The Walkable derive.
#pragma once

#include "shape/shape.h"
#include "tokens/token.h"

namespace tessoc::macros {

TokenStream visitable_derive(shape::DeriveShape s);

}  // namespace tessoc::macros

// The Lift derive.
#pragma once

#include "shape/shape.h"
#include "tokens/token.h"

namespace tessoc::macros {

TokenStream lift_derive(shape::DeriveShape s);

}  // namespace tessoc::macros

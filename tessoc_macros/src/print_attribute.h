// The PrintAttribute derive.
#pragma once

#include "shape/shape.h"
#include "tokens/token.h"

namespace tessoc::macros {

TokenStream print_attribute(shape::DeriveShape s);

}  // namespace tessoc::macros

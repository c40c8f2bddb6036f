// `current_tessoc_version!()`: the compiler version as a `Self { .. }` expression.
#pragma once

#include "plugin/host.h"
#include "tokens/token.h"

namespace tessoc::macros {

TokenStream current_version(plugin::Host& host, TokenStream input);

}  // namespace tessoc::macros

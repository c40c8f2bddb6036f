// `tessoc_queries!`: the query declarations as a higher-order macro.
#pragma once

#include "tokens/token.h"

namespace tessoc::macros::query {

TokenStream tessoc_queries(TokenStream input);

}  // namespace tessoc::macros::query

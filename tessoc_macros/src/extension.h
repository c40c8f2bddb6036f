// The `extension` attribute: an extension trait from an impl block.
#pragma once

#include "plugin/host.h"
#include "tokens/token.h"

namespace tessoc::macros {

TokenStream extension(plugin::Host& host, TokenStream args, TokenStream item);

}  // namespace tessoc::macros

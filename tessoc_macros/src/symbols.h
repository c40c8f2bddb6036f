// `symbols!`: the table of predefined symbols.
#pragma once

#include "plugin/host.h"
#include "tokens/token.h"

namespace tessoc::macros::symbols {

// Reads the variables named by `env` values through the host.
TokenStream symbols(plugin::Host& host, TokenStream input);

}  // namespace tessoc::macros::symbols

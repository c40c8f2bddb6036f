// `symbols!`: the table of predefined symbols.
#pragma once

#include <utility>
#include <vector>

#include "plugin/host.h"
#include "tokens/error.h"
#include "tokens/token.h"

namespace tessoc::macros::symbols {

// The generated items followed by one compile error per problem found.
// Reads the variables named by `env` values through the host.
TokenStream symbols(plugin::Host& host, TokenStream input);

// The generated items and the problems, in the order they were found.
std::pair<TokenStream, std::vector<SpannedError>> symbols_with_errors(plugin::Host& host, TokenStream input);

}  // namespace tessoc::macros::symbols

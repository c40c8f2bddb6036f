// The entry frame every derive runs: parse the item, build its shape, call
// the derive's generating function, return what it gives.
//
//   TokenStream HashStable(plugin::Host&, TokenStream input) {
//     return shape::run_derive(std::move(input), &hash_stable_derive);
//   }
//   TokenStream Diagnostic(plugin::Host& host, TokenStream input) {
//     return shape::run_derive(host, std::move(input), &diagnostic_derive);  // needs the Host
//   }
//
// A syntax error or a union gives `render_compile_error` of the error as the
// whole output, and the generating function is not called. The generating
// function's stream is returned unchanged (an empty one included); what it
// throws is not caught here.
#pragma once

#include "plugin/host.h"
#include "shape/shape.h"
#include "tokens/token.h"

namespace tessoc::shape {

using DeriveFn = TokenStream (*)(DeriveShape);
using HostDeriveFn = TokenStream (*)(plugin::Host&, DeriveShape);

TokenStream run_derive(TokenStream input, DeriveFn generate);
TokenStream run_derive(plugin::Host& host, TokenStream input, HostDeriveFn generate);
// The same for a derive that does not use the Host: given one, the frame
// reports its parse and shape times when the host collects phase times.
TokenStream run_derive(plugin::Host& host, TokenStream input, DeriveFn generate);

}  // namespace tessoc::shape

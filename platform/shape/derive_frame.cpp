#include "shape/derive_frame.h"

#include <optional>
#include <utility>

#include "syntax/syntax.h"

namespace tessoc::shape {

namespace {

// The shape of the input, or the compile error that replaces the output.
std::optional<DeriveShape> shape_or_error(const TokenStream& input, TokenStream& error) {
  try {
    return make_shape(syntax::parse_whole<DeriveItem>(input));
  } catch (const SpannedError& e) {
    error = syntax::render_compile_error(e);
    return std::nullopt;
  }
}

}  // namespace

TokenStream run_derive(TokenStream input, DeriveFn generate) {
  TokenStream error;
  std::optional<DeriveShape> shape = shape_or_error(input, error);
  if (!shape) return error;
  return generate(std::move(*shape));
}

TokenStream run_derive(plugin::Host& host, TokenStream input, HostDeriveFn generate) {
  TokenStream error;
  std::optional<DeriveShape> shape = shape_or_error(input, error);
  if (!shape) return error;
  return generate(host, std::move(*shape));
}

}  // namespace tessoc::shape

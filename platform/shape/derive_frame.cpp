/*
 * Puts parsing and shape building behind one place that catches a SpannedError and turns it into
 * output tokens. The three `run_derive` forms differ only in whether they have a host to report
 * times to and whether they pass it on to `generate`.
 */
#include "shape/derive_frame.h"

#include <optional>
#include <utility>

#include "plugin/tessoc_plugin.h"
#include "syntax/syntax.h"

namespace tessoc::shape {

namespace {

// The shape of the input, or the compile error that replaces the output.
std::optional<DeriveShape> shape_or_error(const TokenStream& input, TokenStream& error, plugin::Host* host) {
  try {
    if (!host || !host->times_phases()) return make_shape(syntax::parse_whole<DeriveItem>(input));
    plugin::PhaseTimer parsing(*host, TESSOC_PHASE_PARSE);
    DeriveItem item = syntax::parse_whole<DeriveItem>(input);
    // Stopped before the next timer starts, so the two phases do not overlap.
    parsing.stop();
    plugin::PhaseTimer shaping(*host, TESSOC_PHASE_SHAPE);
    return make_shape(std::move(item));
  } catch (const SpannedError& e) {
    error = syntax::render_compile_error(e);
    return std::nullopt;
  }
}

}  // namespace

TokenStream run_derive(TokenStream input, DeriveFn generate) {
  TokenStream error;
  std::optional<DeriveShape> shape = shape_or_error(input, error, nullptr);
  // No shape means that `error` has been filled.
  if (!shape) return error;
  return generate(std::move(*shape));
}

TokenStream run_derive(plugin::Host& host, TokenStream input, DeriveFn generate) {
  TokenStream error;
  std::optional<DeriveShape> shape = shape_or_error(input, error, &host);
  if (!shape) return error;
  return generate(std::move(*shape));
}

TokenStream run_derive(plugin::Host& host, TokenStream input, HostDeriveFn generate) {
  TokenStream error;
  std::optional<DeriveShape> shape = shape_or_error(input, error, &host);
  if (!shape) return error;
  return generate(host, std::move(*shape));
}

}  // namespace tessoc::shape

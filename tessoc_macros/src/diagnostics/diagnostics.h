// The diagnostic derives; they report misuse through the host.
#pragma once

#include "plugin/host.h"
#include "shape/shape.h"
#include "tokens/token.h"

namespace tessoc::macros::diagnostics {

TokenStream diagnostic_derive(plugin::Host& host, shape::DeriveShape s);
TokenStream lint_diagnostic_derive(plugin::Host& host, shape::DeriveShape s);
TokenStream subdiagnostic_derive(plugin::Host& host, shape::DeriveShape s);

}  // namespace tessoc::macros::diagnostics

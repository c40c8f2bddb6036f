// Registration table of the tessoc_type_ir_macros plug-in.
#include "plugin/runtime.h"
#include "shape/derive_frame.h"
#include "type_ir.h"

namespace {

using tessoc::TokenStream;
using tessoc::plugin::Host;

// Like its two siblings below, passes the host and the raw input to run_derive along with the
// generator to use; the generator itself works on a DeriveShape and not on tokens.
TokenStream TypeVisitable_Generic(Host& host, TokenStream input) {
  return tessoc::shape::run_derive(host, std::move(input), &tessoc::type_ir_macros::type_visitable_derive);
}

TokenStream TypeFoldable_Generic(Host& host, TokenStream input) {
  return tessoc::shape::run_derive(host, std::move(input), &tessoc::type_ir_macros::type_foldable_derive);
}

TokenStream Lift_Generic(Host& host, TokenStream input) {
  return tessoc::shape::run_derive(host, std::move(input), &tessoc::type_ir_macros::lift_derive);
}

// The derive exists so that the host accepts it; its input is not even parsed.
TokenStream customizable_type_visitable_derive(Host&, TokenStream) { return TokenStream(); }

}  // namespace

TESSOC_PLUGIN_TABLE(tessoc::plugin::derive<"TypeVisitable_Generic", &TypeVisitable_Generic, "type_visitable">(),
                    tessoc::plugin::derive<"TypeFoldable_Generic", &TypeFoldable_Generic, "type_foldable">(),
                    tessoc::plugin::derive<"Lift_Generic", &Lift_Generic>(),
                    tessoc::plugin::derive<"GenericTypeVisitable", &customizable_type_visitable_derive>());

// Registration table of the tessoc_index_macros plug-in.
#include "newtype.h"
#include "plugin/runtime.h"

namespace {

tessoc::TokenStream newtype_index(tessoc::plugin::Host&, tessoc::TokenStream input) {
  return tessoc::index_macros::newtype(std::move(input));
}

}  // namespace

TESSOC_PLUGIN_TABLE(tessoc::plugin::function_like<"newtype_index", &newtype_index>());

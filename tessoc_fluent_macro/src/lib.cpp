// Registration table of the tessoc_fluent_macro plug-in.
#include "fluent.h"
#include "plugin/runtime.h"

namespace {

tessoc::TokenStream fluent_messages(tessoc::plugin::Host& host, tessoc::TokenStream input) {
  return tessoc::fluent_macro::fluent_messages(host, std::move(input));
}

}  // namespace

TESSOC_PLUGIN_TABLE(tessoc::plugin::function_like<"fluent_messages", &fluent_messages>());

// Temporary definitions of the generating functions that are not written
// yet: each fails the invocation saying so. When you add a real definition
// in its own file, delete its line here (a duplicate fails the link).
#include "current_version.h"
#include "diagnostics/diagnostics.h"
#include "extension.h"
#include "hash_stable.h"
#include "lift.h"
#include "print_attribute.h"
#include "query.h"
#include "serialize.h"
#include "symbols.h"
#include "type_foldable.h"
#include "type_visitable.h"
#include "visitable.h"

namespace tessoc::macros {

namespace {
[[noreturn]] void unavailable(const char* name) {
  abort_expansion(std::string("`") + name + "` is not available yet");
}
}  // namespace

TokenStream hash_stable_derive(shape::DeriveShape) { unavailable("HashStable"); }
TokenStream hash_stable_generic_derive(shape::DeriveShape) { unavailable("HashStable_Generic"); }
TokenStream hash_stable_no_context_derive(shape::DeriveShape) { unavailable("HashStable_NoContext"); }
TokenStream decodable_derive(shape::DeriveShape) { unavailable("Decodable"); }
TokenStream encodable_derive(shape::DeriveShape) { unavailable("Encodable"); }
TokenStream blob_decodable_derive(shape::DeriveShape) { unavailable("BlobDecodable"); }
TokenStream lazy_decodable_derive(shape::DeriveShape) { unavailable("LazyDecodable"); }
TokenStream meta_encodable_derive(shape::DeriveShape) { unavailable("MetadataEncodable"); }
TokenStream type_decodable_derive(shape::DeriveShape) { unavailable("TyDecodable"); }
TokenStream type_encodable_derive(shape::DeriveShape) { unavailable("TyEncodable"); }
TokenStream decodable_nocontext_derive(shape::DeriveShape) { unavailable("Decodable_NoContext"); }
TokenStream encodable_nocontext_derive(shape::DeriveShape) { unavailable("Encodable_NoContext"); }

}  // namespace tessoc::macros

// Built in a later round.
namespace tessoc::macros::query {
TokenStream tessoc_queries(TokenStream) { unavailable("tessoc_queries"); }
}  // namespace tessoc::macros::query

namespace tessoc::macros::symbols {
TokenStream symbols(plugin::Host&, TokenStream) { unavailable("symbols"); }
}  // namespace tessoc::macros::symbols

namespace tessoc::macros::diagnostics {
TokenStream diagnostic_derive(plugin::Host&, shape::DeriveShape) { unavailable("Diagnostic"); }
TokenStream lint_diagnostic_derive(plugin::Host&, shape::DeriveShape) { unavailable("LintDiagnostic"); }
TokenStream subdiagnostic_derive(plugin::Host&, shape::DeriveShape) { unavailable("Subdiagnostic"); }
}  // namespace tessoc::macros::diagnostics

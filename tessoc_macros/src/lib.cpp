// Registration table of the tessoc_macros plug-in and one entry per macro.
#include "current_version.h"
#include "diagnostics/diagnostics.h"
#include "extension.h"
#include "hash_stable.h"
#include "lift.h"
#include "plugin/runtime.h"
#include "print_attribute.h"
#include "query.h"
#include "serialize.h"
#include "shape/derive_frame.h"
#include "symbols.h"
#include "type_foldable.h"
#include "type_visitable.h"
#include "visitable.h"

namespace {

using tessoc::TokenStream;
using tessoc::plugin::Host;
using tessoc::shape::run_derive;
namespace m = tessoc::macros;

// The table below takes each entry's address as a template argument, so these thin functions give
// the generators one signature per kind of macro. This generator needs the host as well as the
// tokens, so both are passed on.
TokenStream current_tessoc_version(Host& host, TokenStream input) { return m::current_version(host, std::move(input)); }
// The query generator works from its tokens alone; the host parameter stays, unnamed, so that the
// signature matches the other function-like entries.
TokenStream tessoc_queries(Host&, TokenStream input) { return m::query::tessoc_queries(std::move(input)); }
// The platform stream is already the library kind that works offline, so
// both conversions are the identity here.
TokenStream symbols(Host& host, TokenStream input) { return m::symbols::symbols(host, std::move(input)); }
// An attribute entry gets two streams, the attribute's own arguments first and then the item it
// stands on. Both are `TokenStream`, so exchanging them would still compile.
TokenStream extension(Host& host, TokenStream args, TokenStream item) {
  // The `m::` is needed: an unqualified `extension` would find this wrapper itself and recurse
  // without end.
  return m::extension(host, std::move(args), std::move(item));
}

// The derive entries hand their raw tokens and a generator's address to `run_derive`. The hash
// generators take a `shape::DeriveShape`, not tokens, so the shape is made in between. They also
// share one function type, which means that a pointer to the wrong generator compiles and shows
// only in the expansion.
TokenStream HashStable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::hash_stable_derive); }
TokenStream HashStable_Generic(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::hash_stable_generic_derive); }
// Registered without a helper attribute, while the two hash derives above declare `stable_hasher`.
TokenStream HashStable_NoContext(Host& h, TokenStream in) {
  return run_derive(h, std::move(in), &m::hash_stable_no_context_derive);
}
// The serializing entries run from here to `MetadataEncodable`. Encoding and decoding generators
// have the same function type, so check the direction by eye when adding or copying a line.
TokenStream Decodable_NoContext(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::decodable_nocontext_derive); }
TokenStream Encodable_NoContext(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::encodable_nocontext_derive); }
TokenStream Decodable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::decodable_derive); }
TokenStream Encodable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::encodable_derive); }
// From here on, macro and generator names can differ: `TyDecodable` runs `type_decodable_derive`,
// and `MetadataEncodable` runs `meta_encodable_derive`.
TokenStream TyDecodable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::type_decodable_derive); }
TokenStream TyEncodable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::type_encodable_derive); }
TokenStream LazyDecodable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::lazy_decodable_derive); }
TokenStream BlobDecodable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::blob_decodable_derive); }
TokenStream MetadataEncodable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::meta_encodable_derive); }
// Folding and visiting declare separate helpers, `type_foldable` here and `type_visitable` for the
// next entry; deriving one does not declare the other's.
TokenStream TypeFoldable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::type_foldable_derive); }
TokenStream TypeVisitable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::type_visitable_derive); }
// The host knows this derive as `Walkable`, but both its generator and its helper attribute are
// called `visitable`.
TokenStream Walkable(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::visitable_derive); }
// The generated method consumes the value and lifts field by field with `?`, so one field that
// fails to lift makes the whole result `None`.
TokenStream Lift(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::lift_derive); }
// Shares its helper list with `LintDiagnostic`, spelled out twice in the table; a helper meant for
// both has to be added to both.
TokenStream Diagnostic(Host& host, TokenStream in) {
  return run_derive(host, std::move(in), &m::diagnostics::diagnostic_derive);
}
TokenStream LintDiagnostic(Host& host, TokenStream in) {
  return run_derive(host, std::move(in), &m::diagnostics::lint_diagnostic_derive);
}
// Has its own helper list: `diag` is absent, while the `multipart_suggestion` family,
// `suggestion_part` and `applicability` appear only here.
TokenStream Subdiagnostic(Host& host, TokenStream in) {
  return run_derive(host, std::move(in), &m::diagnostics::subdiagnostic_derive);
}
TokenStream PrintAttribute(Host& h, TokenStream in) { return run_derive(h, std::move(in), &m::print_attribute); }

}  // namespace

namespace tp = tessoc::plugin;

// Order, names and helper attributes are what the host sees; keep them fixed.
TESSOC_PLUGIN_TABLE(
    tp::function_like<"current_tessoc_version", &current_tessoc_version>(),
    tp::function_like<"tessoc_queries", &tessoc_queries>(),
    tp::function_like<"symbols", &symbols>(),
    tp::attribute<"extension", &extension>(),
    tp::derive<"HashStable", &HashStable, "stable_hasher">(),
    tp::derive<"HashStable_Generic", &HashStable_Generic, "stable_hasher">(),
    tp::derive<"HashStable_NoContext", &HashStable_NoContext>(),
    tp::derive<"Decodable_NoContext", &Decodable_NoContext>(),
    tp::derive<"Encodable_NoContext", &Encodable_NoContext>(),
    tp::derive<"Decodable", &Decodable>(),
    tp::derive<"Encodable", &Encodable>(),
    tp::derive<"TyDecodable", &TyDecodable>(),
    tp::derive<"TyEncodable", &TyEncodable>(),
    tp::derive<"LazyDecodable", &LazyDecodable>(),
    tp::derive<"BlobDecodable", &BlobDecodable>(),
    tp::derive<"MetadataEncodable", &MetadataEncodable>(),
    tp::derive<"TypeFoldable", &TypeFoldable, "type_foldable">(),
    tp::derive<"TypeVisitable", &TypeVisitable, "type_visitable">(),
    tp::derive<"Walkable", &Walkable, "visitable">(),
    tp::derive<"Lift", &Lift, "lift">(),
    tp::derive<"Diagnostic", &Diagnostic, "diag", "help", "help_once", "note", "note_once", "warning", "skip_arg",
               "primary_span", "label", "subdiagnostic", "suggestion", "suggestion_short", "suggestion_hidden",
               "suggestion_verbose">(),
    tp::derive<"LintDiagnostic", &LintDiagnostic, "diag", "help", "help_once", "note", "note_once", "warning",
               "skip_arg", "primary_span", "label", "subdiagnostic", "suggestion", "suggestion_short",
               "suggestion_hidden", "suggestion_verbose">(),
    tp::derive<"Subdiagnostic", &Subdiagnostic, "label", "help", "help_once", "note", "note_once", "warning",
               "subdiagnostic", "suggestion", "suggestion_short", "suggestion_hidden", "suggestion_verbose",
               "multipart_suggestion", "multipart_suggestion_short", "multipart_suggestion_hidden",
               "multipart_suggestion_verbose", "skip_arg", "primary_span", "suggestion_part", "applicability">(),
    tp::derive<"PrintAttribute", &PrintAttribute>());

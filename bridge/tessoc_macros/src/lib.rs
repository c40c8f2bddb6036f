//! The tessoc_macros plug-in, run by the compiler. The table must match the
//! plug-in's (bridge/tests/tables.sh checks it).
tessoc_bridge::plugin! {
    function current_tessoc_version;
    function tessoc_queries;
    function symbols;
    attribute extension;
    derive HashStable(stable_hasher);
    derive HashStable_Generic(stable_hasher);
    derive HashStable_NoContext;
    derive Decodable_NoContext;
    derive Encodable_NoContext;
    derive Decodable;
    derive Encodable;
    derive TyDecodable;
    derive TyEncodable;
    derive LazyDecodable;
    derive BlobDecodable;
    derive MetadataEncodable;
    derive TypeFoldable(type_foldable);
    derive TypeVisitable(type_visitable);
    derive Walkable(visitable);
    derive Lift(lift);
    derive Diagnostic(diag, help, help_once, note, note_once, warning, skip_arg, primary_span, label, subdiagnostic,
                      suggestion, suggestion_short, suggestion_hidden, suggestion_verbose);
    derive LintDiagnostic(diag, help, help_once, note, note_once, warning, skip_arg, primary_span, label, subdiagnostic,
                          suggestion, suggestion_short, suggestion_hidden, suggestion_verbose);
    derive Subdiagnostic(label, help, help_once, note, note_once, warning, subdiagnostic, suggestion, suggestion_short,
                         suggestion_hidden, suggestion_verbose, multipart_suggestion, multipart_suggestion_short,
                         multipart_suggestion_hidden, multipart_suggestion_verbose, skip_arg, primary_span,
                         suggestion_part, applicability);
    derive PrintAttribute;
}

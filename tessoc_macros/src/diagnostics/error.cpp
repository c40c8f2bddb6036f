/*
 * Holds what the derives share for reporting misuse and for translating between attribute text,
 * enum values and generated paths. Reports are built first and emitted separately, so callers can
 * add help before passing them to `_throw_err`. The enum translations run on two tables that are
 * searched by text when parsing and indexed by enum value when generating.
 */
#include "diagnostics/error.h"

#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros::diagnostics {

// An error without a stored parser error has already been emitted through the host, so a block
// that compiles takes the failed code's place and adds no second message.
TokenStream DiagnosticDeriveError::to_compile_error() const {
  if (syntax_) return syntax::render_compile_error(*syntax_);
  static const TokenTemplate kBlock("{ unreachable!(); }");
  return kBlock.expand({});
}

Diagnostic span_err(Span span, std::string_view message) {
  return Diagnostic::spanned(span, plugin::Level::Error, "derive(Diagnostic): " + std::string(message));
}

std::string path_to_string(const syntax::Path& path) {
  std::string out;
  bool first = true;
  for (const auto& seg : path.segments) {
    // The separator precedes each segment but the first, and precedes the first too if the path
    // starts with a colon pair: `a::b` stays `a::b`, and `::a::b` keeps its lead.
    if (!first || path.has_leading_colon()) out += "::";
    first = false;
    out += seg.ident.ident_text();
  }
  return out;
}

Diagnostic invalid_attr(const syntax::Attribute& attr) {
  std::string name = path_to_string(attr.meta.path);
  std::string msg;
  switch (attr.meta.kind) {
    case syntax::AttrMeta::Kind::Path: msg = "`#[" + name + "]` is not a valid attribute"; break;
    case syntax::AttrMeta::Kind::List: msg = "`#[" + name + "(...)]` is not a valid attribute"; break;
    case syntax::AttrMeta::Kind::NameValue: msg = "`#[" + name + " = ...]` is not a valid attribute"; break;
  }
  return span_err(syntax::node_span(attr), msg);
}

DiagnosticDeriveError _throw_err(Host& host, const Diagnostic& diag) {
  host.emit(diag);
  return DiagnosticDeriveError::already_reported();
}

namespace {
struct StyleRow {
  SuggestionKind kind;
  std::string_view name;
  std::string_view path_value;
};
// Rows must stay in the order of `SuggestionKind`, because the enum value is used as the index
// without a range check. `Hidden` has value 2 and so reads the third row, `HideCodeAlways`. A new
// enumerator needs its row at the same position.
constexpr StyleRow kStyles[] = {
    {SuggestionKind::Normal, "normal", "ShowCode"},
    {SuggestionKind::Short, "short", "HideCodeInline"},
    {SuggestionKind::Hidden, "hidden", "HideCodeAlways"},
    {SuggestionKind::Verbose, "verbose", "ShowAlways"},
    {SuggestionKind::ToolOnly, "tool-only", "CompletelyHidden"},
};
struct ApplicabilityRow {
  Applicability value;
  std::string_view text;
  std::string_view name;
};
// Also indexed by enum value in `to_tokens`, so the order must match `Applicability`.
constexpr ApplicabilityRow kApplicabilities[] = {
    {Applicability::MachineApplicable, "machine-applicable", "MachineApplicable"},
    {Applicability::MaybeIncorrect, "maybe-incorrect", "MaybeIncorrect"},
    {Applicability::HasPlaceholders, "has-placeholders", "HasPlaceholders"},
    {Applicability::Unspecified, "unspecified", "Unspecified"},
};

// `tessoc_errors::TYPE::VALUE` at the call site.
void host_path(std::string_view type, std::string_view value, TokenStream& out) {
  out.push(TokenTree::ident("tessoc_errors"));
  // Joint spacing ties this colon to the next one, so the pair reads as a single `::`.
  out.push(TokenTree::punct(':', Spacing::Joint));
  out.push(TokenTree::punct(':'));
  out.push(TokenTree::ident(type));
  out.push(TokenTree::punct(':', Spacing::Joint));
  out.push(TokenTree::punct(':'));
  out.push(TokenTree::ident(value));
}
}  // namespace

// Takes what follows the base name of the attribute, with its underscore, so `_short` matches and
// `short` does not. There is no suffix for `ToolOnly`, which can be had only from the text form
// `tool-only`.
std::optional<SuggestionKind> suggestion_kind_from_suffix(std::string_view suffix) {
  if (suffix.empty()) return SuggestionKind::Normal;
  if (suffix == "_short") return SuggestionKind::Short;
  if (suffix == "_hidden") return SuggestionKind::Hidden;
  if (suffix == "_verbose") return SuggestionKind::Verbose;
  return std::nullopt;
}

// Matches the whole text exactly and is case-sensitive. Unknown text gives an empty optional,
// leaving the report to the caller.
std::optional<SuggestionKind> parse_suggestion_kind(std::string_view text) {
  for (const auto& r : kStyles)
    if (r.name == text) return r.kind;
  return std::nullopt;
}

std::string_view suggestion_kind_name(SuggestionKind k) { return kStyles[static_cast<int>(k)].name; }

TokenStream to_suggestion_style(SuggestionKind k) {
  TokenStream out;
  host_path("SuggestionStyle", kStyles[static_cast<int>(k)].path_value, out);
  return out;
}

std::optional<Applicability> parse_applicability(std::string_view text) {
  for (const auto& r : kApplicabilities)
    if (r.text == text) return r.value;
  return std::nullopt;
}

void to_tokens(Applicability a, TokenStream& out) {
  host_path("Applicability", kApplicabilities[static_cast<int>(a)].name, out);
}

TokenStream applicability_tokens(Applicability a) {
  TokenStream out;
  to_tokens(a, out);
  return out;
}

// Callers put `span_` before the stem where a span is passed, so the suggestion stem gives
// `span_suggestions_with_style`. The last return is reached only by a value outside the enum.
std::string_view SubdiagnosticKind::method_stem() const {
  switch (tag) {
    case Tag::Label: return "label";
    case Tag::Note: return "note";
    case Tag::NoteOnce: return "note_once";
    case Tag::Help: return "help";
    case Tag::HelpOnce: return "help_once";
    case Tag::Warn: return "warn";
    case Tag::Suggestion: return "suggestions_with_style";
    case Tag::MultipartSuggestion: return "multipart_suggestion_with_style";
  }
  return "note";
}

}  // namespace tessoc::macros::diagnostics

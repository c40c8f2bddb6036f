// Errors of the diagnostic derives: host diagnostics with the common prefix,
// thrown errors that leave a placeholder block in the output, and the slot
// that reports a value given twice.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "plugin/diagnostic.h"
#include "plugin/host.h"
#include "syntax/syntax.h"
#include "tokens/error.h"
#include "tokens/token.h"

namespace tessoc::macros::diagnostics {

using plugin::Diagnostic;
using plugin::Host;

// What a failed step leaves behind: a parser error to render, or a problem
// already emitted through the host. Thrown as an exception by the steps.
class DiagnosticDeriveError {
 public:
  static DiagnosticDeriveError already_reported() { return DiagnosticDeriveError(); }
  DiagnosticDeriveError(SpannedError e) : syntax_(std::move(e)) {}  // NOLINT: parser errors convert implicitly

  bool is_syntax_error() const { return syntax_.has_value(); }
  // The parser's compile errors, or `{ unreachable!(); }` where the failed
  // code would have stood.
  TokenStream to_compile_error() const;

 private:
  DiagnosticDeriveError() = default;
  std::optional<SpannedError> syntax_;
};

// An error at `span` reading "derive(Diagnostic): " + message; not emitted.
Diagnostic span_err(Span span, std::string_view message);
// "`#[name]` is not a valid attribute" in the attribute's form; not emitted.
Diagnostic invalid_attr(const syntax::Attribute& attr);
std::string path_to_string(const syntax::Path& path);
// Emits the (already decorated) diagnostic; the caller throws the result.
DiagnosticDeriveError _throw_err(Host& host, const Diagnostic& diag);

// Runs `f`, turning a thrown derive or parser error into its compile-error
// tokens, so that only the failed piece is replaced.
template <class F>
TokenStream or_compile_error(F&& f) {
  try {
    return f();
  } catch (const DiagnosticDeriveError& e) {
    return e.to_compile_error();
  } catch (const SpannedError& e) {
    return syntax::render_compile_error(e);
  }
}

// A value given by an attribute, with where it was given; a second setting
// is reported against the first and dropped.
template <class T>
class SpannedSlot {
 public:
  void set_once(Host& host, T value, Span span) {
    if (!slot_) {
      slot_.emplace(std::move(value), span);
      return;
    }
    Diagnostic d = span_err(span, "attribute specified multiple times");
    d.span_note(slot_->second, "previously specified here");
    host.emit(d);
  }
  bool has_value() const { return slot_.has_value(); }
  std::optional<T> value() const {
    if (!slot_) return std::nullopt;
    return slot_->first;
  }
  const T* value_ref() const { return slot_ ? &slot_->first : nullptr; }
  Span span() const { return slot_ ? slot_->second : Span::call_site(); }
  // Empties the slot, giving what it held.
  std::optional<T> take() {
    std::optional<T> v;
    if (slot_) v.emplace(std::move(slot_->first));
    slot_.reset();
    return v;
  }

 private:
  std::optional<std::pair<T, Span>> slot_;
};

// Display style of a suggestion.
enum class SuggestionKind { Normal, Short, Hidden, Verbose, ToolOnly };
std::optional<SuggestionKind> suggestion_kind_from_suffix(std::string_view suffix);
std::optional<SuggestionKind> parse_suggestion_kind(std::string_view text);
std::string_view suggestion_kind_name(SuggestionKind k);
TokenStream to_suggestion_style(SuggestionKind k);

enum class Applicability { MachineApplicable, MaybeIncorrect, HasPlaceholders, Unspecified };
std::optional<Applicability> parse_applicability(std::string_view text);
void to_tokens(Applicability a, TokenStream& out);
TokenStream applicability_tokens(Applicability a);

// The kind of one sub-diagnostic attribute; the suggestion kinds carry what
// their attribute set.
struct SubdiagnosticKind {
  enum class Tag { Label, Note, NoteOnce, Help, HelpOnce, Warn, Suggestion, MultipartSuggestion };
  Tag tag = Tag::Note;
  // Suggestion and MultipartSuggestion.
  SuggestionKind style_kind = SuggestionKind::Normal;
  SpannedSlot<Applicability> static_applicability;
  // Suggestion only: `__code_N` and the `let` that binds it.
  std::optional<TokenTree> code_ident;
  TokenStream code_setup;

  bool is_suggestion() const { return tag == Tag::Suggestion; }
  bool is_multipart() const { return tag == Tag::MultipartSuggestion; }
  // The text the host method names are made from (`warn` for `warning`).
  std::string_view method_stem() const;
};

// One parsed sub-diagnostic attribute.
struct SubdiagnosticVariant {
  SubdiagnosticKind kind;
  std::optional<syntax::Path> slug;
  bool no_span = false;
};

}  // namespace tessoc::macros::diagnostics

// The per-variant code of the Diagnostic and LintDiagnostic derives: the
// statements that fill `diag` from the type, variant and field attributes.
#pragma once

#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "diagnostics/error.h"
#include "diagnostics/utils.h"
#include "shape/shape.h"

namespace tessoc::macros::diagnostics {

enum class DiagnosticDeriveKind { Diagnostic, LintDiagnostic };

// A parsed sub-diagnostic attribute with its slug filled in.
struct SubdiagAttr {
  SubdiagnosticKind kind;
  syntax::Path slug;
  bool no_span = false;
};

class DiagnosticDeriveVariantBuilder final : public HasFieldMap {
 public:
  // `span`: the whole item for a structure, the variant's name otherwise.
  DiagnosticDeriveVariantBuilder(Host& host, DiagnosticDeriveKind kind, const shape::VariantView& variant, Span span);

  // Type or variant attributes, then a closing `;`.
  TokenStream preamble(const shape::VariantView& variant);
  // Argument statements of plain fields, then the code of attributed fields.
  TokenStream body(const shape::VariantView& variant);

  TokenStream generate_structure_code_for_attr(const syntax::Attribute& attr);
  std::optional<SubdiagAttr> parse_subdiag_attribute(const syntax::Attribute& attr) const;
  TokenStream generate_field_code(const shape::FieldBinding& binding) const;
  TokenStream generate_field_attrs_code(const shape::FieldBinding& binding);
  TokenStream generate_inner_field_code(const syntax::Attribute& attr, const FieldAttrContext& cx,
                                        const TokenStream& binding);
  std::pair<TokenStream, SpannedSlot<TokenStream>> span_and_applicability_of_ty(const FieldAttrContext& cx) const;
  TokenStream add_subdiagnostic(const TokenTree& kind, const syntax::Path& slug) const;
  TokenStream add_spanned_subdiagnostic(const TokenStream& field_binding, const TokenTree& kind,
                                        const syntax::Path& slug) const;

  std::optional<TokenStream> get_field_binding(std::string_view name) const override;

  Host& host;
  DiagnosticDeriveKind kind;
  TokenStream code_inits;
  Span span;
  FieldMap field_map;
  SpannedSlot<syntax::Path> slug;
  SpannedSlot<std::monostate> code;

 private:
  TokenStream suggestion_code(const syntax::Attribute& attr, const FieldAttrContext& cx, const SubdiagAttr& sub);
};

}  // namespace tessoc::macros::diagnostics

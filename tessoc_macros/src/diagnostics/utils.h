// Field views, field-type tests and the sub-diagnostic attribute grammar
// shared by the two variant builders.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "diagnostics/error.h"
#include "shape/shape.h"
#include "syntax/syntax.h"
#include "tokens/token.h"

namespace tessoc::macros::diagnostics {

// A field type seen as `Option<T>`, `Vec<T>` or a plain type.
class FieldInnerTy {
 public:
  enum class Kind { Option, Vec, Plain };
  // Aborts the expansion on an `Option`/`Vec` without one type argument.
  static FieldInnerTy from_type(const syntax::Type& ty);

  Kind kind() const { return kind_; }
  bool is_plain() const { return kind_ == Kind::Plain; }
  bool will_iterate() const { return kind_ == Kind::Vec; }
  const syntax::Type& inner_type() const { return *inner_; }
  Span span() const { return syntax::node_span(*inner_); }
  // Code for one value turned into code for the field: a loop over a Vec,
  // a test of an Option or of a plain bool.
  TokenStream with(const TokenStream& binding, TokenStream inner) const;
  TokenStream with(const TokenTree& binding, TokenStream inner) const;

 private:
  FieldInnerTy(Kind k, const syntax::Type* t) : kind_(k), inner_(t) {}
  Kind kind_;
  const syntax::Type* inner_;
};

bool type_matches_path(const syntax::Type& ty, std::initializer_list<std::string_view> names);
bool type_is_bool(const syntax::Type& ty);
bool type_is_unit(const syntax::Type& ty);

// What the code of one field attribute gets.
struct FieldAttrContext {
  const shape::FieldBinding& binding;
  const FieldInnerTy& ty;
  Span span;  // the whole field
};

// Emits "the `#[name]` attribute can only be applied to fields of type ...".
DiagnosticDeriveError report_type_error(Host& host, const syntax::Attribute& attr, std::string_view ty_name);
void report_error_if_not_applied_to_ty(Host& host, const syntax::Attribute& attr, const FieldAttrContext& cx,
                                       std::initializer_list<std::string_view> path, std::string_view ty_name);
void report_error_if_not_applied_to_span(Host& host, const syntax::Attribute& attr, const FieldAttrContext& cx);
void report_error_if_not_applied_to_applicability(Host& host, const syntax::Attribute& attr,
                                                  const FieldAttrContext& cx);

// Field name as written (`r#` kept) to its binding tokens.
using FieldMap = std::unordered_map<std::string, TokenStream>;
FieldMap build_field_mapping(const shape::VariantView& v);
std::string field_name_text(const TokenTree& ident);

bool is_doc_comment(const syntax::Attribute& attr);
bool should_generate_arg(const syntax::Field& field);
// The last segment's text of an attribute's path.
std::string_view attr_name(const syntax::Attribute& attr);

// `__code_N` from the calling thread's counter.
TokenTree new_code_ident();

// A builder whose fields code strings may refer to.
class HasFieldMap {
 public:
  virtual ~HasFieldMap() = default;
  virtual std::optional<TokenStream> get_field_binding(std::string_view name) const = 0;
  // `format!("...", name = binding, ...)` for one code string.
  TokenStream build_format(Host& host, std::string_view code, Span span) const;
};

enum class CodeAlternatives { Allowed, NotAllowed };

// Reads one sub-diagnostic attribute; none for a doc comment. Throws
// DiagnosticDeriveError.
std::optional<SubdiagnosticVariant> from_attr(Host& host, const syntax::Attribute& attr, const HasFieldMap& builder);

// The `let #code_ident = ...;` of a `code` argument being walked (cursor
// after its path), or the parser's compile errors.
TokenStream build_suggestion_code(Host& host, const TokenTree& code_ident, syntax::ParseCursor& item,
                                  const HasFieldMap& builder, CodeAlternatives alternatives);
// Throws SpannedError.
std::vector<syntax::LitStr> parse_suggestion_values(Host& host, syntax::ParseCursor& item,
                                                    CodeAlternatives alternatives);

}  // namespace tessoc::macros::diagnostics

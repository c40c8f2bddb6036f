/*
 * Turns the attributes and fields of one variant into the statements that fill `diag`. Control
 * enters through `preamble` for the variant's own attributes and through `body` for its fields.
 * Both hand one attribute at a time to a generator and catch its thrown error there, so a mistake
 * replaces only that attribute's statements. Besides the returned tokens the generators leave
 * results in shared members: the slug, the fact that a code was given, and in `code_inits` the
 * `let` statements that suggestion calls refer to. Those members are complete only after both
 * passes have run.
 */
#include "diagnostics/diagnostic_builder.h"

#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros::diagnostics {

using syntax::Attribute;
using syntax::AttrMeta;
using syntax::ParseCursor;
using syntax::Path;
using Tag = SubdiagnosticKind::Tag;

namespace {

const TokenTemplate kPreamble("#(#pieces)*;");
const TokenTemplate kCode("diag.code(#expr);");
// `stringify!` makes the field's own name the key under which the argument is stored, so renaming
// a field also renames the argument that messages refer to.
const TokenTemplate kArg("diag.arg(stringify!(#name), #binding);");
const TokenTemplate kSpan("diag.span(#binding);");
const TokenTemplate kSubdiagnostic("diag.subdiagnostic(#binding);");
const TokenTemplate kAdd("diag.#kind(crate::fluent_generated::#slug);");
const TokenTemplate kAddSpanned("diag.#method(#binding, crate::fluent_generated::#slug);");
const TokenTemplate kSuggestion(
    "diag.span_suggestions_with_style(#span, crate::fluent_generated::#slug, #code, #applicability, #style);");

TokenStream one(const TokenTree& t) {
  TokenStream s;
  s.push(t);
  return s;
}

// Stands in when an attribute names no slug, so a bare `#[help]` uses `_subdiag::help`. The
// multipart tag leaves the switch for the final return only to complete it, since
// `parse_subdiag_attribute` throws on that tag before asking for a default.
const char* default_slug(Tag tag) {
  switch (tag) {
    case Tag::Label: return "_subdiag::label";
    case Tag::Note: return "_subdiag::note";
    case Tag::NoteOnce: return "_subdiag::note_once";
    case Tag::Help: return "_subdiag::help";
    case Tag::HelpOnce: return "_subdiag::help_once";
    case Tag::Warn: return "_subdiag::warn";
    case Tag::Suggestion: return "_subdiag::suggestion";
    case Tag::MultipartSuggestion: break;
  }
  return "_subdiag::suggestion";
}

}  // namespace

// The host is kept by reference and must outlive the builder, while the field map is built once
// here and answers each later `get_field_binding` call.
DiagnosticDeriveVariantBuilder::DiagnosticDeriveVariantBuilder(Host& h, DiagnosticDeriveKind k,
                                                               const shape::VariantView& variant, Span s)
    : host(h), kind(k), span(s), field_map(build_field_mapping(variant)) {}

// Gives attribute parsing, which receives this builder through `HasFieldMap`, the binding for a
// field name. An unknown name gives an empty optional and no report, which leaves the reaction to
// the caller.
std::optional<TokenStream> DiagnosticDeriveVariantBuilder::get_field_binding(std::string_view name) const {
  auto it = field_map.find(std::string(name));
  if (it == field_map.end()) return std::nullopt;
  return it->second;
}

TokenStream DiagnosticDeriveVariantBuilder::preamble(const shape::VariantView& variant) {
  std::vector<TokenStream> pieces;
  for (const Attribute& attr : variant.attrs()) {
    // Each attribute gets its own `or_compile_error`, so one that throws does not stop the
    // following ones from recording their slug or code.
    pieces.push_back(or_compile_error([&] { return generate_structure_code_for_attr(attr); }));
  }
  return kPreamble.expand({{"pieces", pieces}});
}

// The two loops test opposite conditions, so a field is handled either as a plain argument or
// through its attributes. A field sent to the second loop gets no `diag.arg` statement from here.
TokenStream DiagnosticDeriveVariantBuilder::body(const shape::VariantView& variant) {
  TokenStream out;
  for (const shape::FieldBinding& b : variant.bindings())
    if (should_generate_arg(b.field())) out.extend(generate_field_code(b));
  for (const shape::FieldBinding& b : variant.bindings())
    if (!should_generate_arg(b.field())) out.extend(generate_field_attrs_code(b));
  return out;
}

// A `diag` attribute mostly records state and returns tokens only for `code`. Other attributes go
// to the sub-diagnostic parser and yield nothing if it does not recognise them.
TokenStream DiagnosticDeriveVariantBuilder::generate_structure_code_for_attr(const Attribute& attr) {
  if (diagnostics::is_doc_comment(attr)) return {};
  if (attr_name(attr) == "diag") {
    TokenStream out;
    bool first = true;
    syntax::walk_attr_args(attr, [&](const Path& p, ParseCursor& c) {
      // Only a bare path in first position is the slug. In `#[diag(my_slug, code = X)]`, `my_slug`
      // is followed by a comma and lands in the slot, then `code` takes the path below. In
      // `#[diag(code = X)]` the first path is followed by a value, so the slug slot stays empty
      // and no error is raised at this point.
      if (first && (c.at_end() || syntax::peek_next(c, ","))) {
        slug.set_once(host, p, syntax::node_span(p));
        first = false;
        return;
      }
      first = false;
      ParseCursor* value = nullptr;
      // A parser error while reaching for the value is turned into the message about the slug's
      // position, so it does not escape the walk and discard the statements gathered in `out`.
      try {
        value = &syntax::take_arg_value(c);
      } catch (const SpannedError&) {
        host.emit(span_err(c.cursor_span(), "diagnostic slug must be the first argument"));
        return;
      }
      if (syntax::path_equals(p, "code")) {
        // The slot holds no value, only that a code was given and where, which is enough to report
        // a repeated one. The expression itself goes straight into the output.
        code.set_once(host, std::monostate{}, syntax::node_span(p));
        syntax::Expr expr = syntax::parse_next<syntax::Expr>(*value);
        out.extend(kCode.expand({{"expr", expr}}));
        return;
      }
      Diagnostic d = span_err(syntax::node_span(p), "unknown argument");
      d.note("only the `code` parameter is valid after the slug");
      host.emit(d);
      syntax::skip_rest(c);
    });
    return out;
  }
  std::optional<SubdiagAttr> sub = parse_subdiag_attribute(attr);
  if (!sub) return {};
  // An attribute on the type or variant has no field to take a span from, so only the kinds that
  // work without one produce a call, such as `diag.note(crate::fluent_generated::slug);`. Labels
  // and suggestions fall out of the switch to the error below.
  switch (sub->kind.tag) {
    case Tag::Note:
    case Tag::NoteOnce:
    case Tag::Help:
    case Tag::HelpOnce:
    case Tag::Warn: return add_subdiagnostic(make_ident(sub->kind.method_stem()), sub->slug);
    case Tag::Label:
    case Tag::Suggestion:
    case Tag::MultipartSuggestion: break;
  }
  Diagnostic d = invalid_attr(attr);
  d.help("`#[label]` and `#[suggestion]` can only be applied to fields");
  throw _throw_err(host, d);
}

// Shared by the structure and field paths. Multipart suggestions are thrown out here, which is why
// both callers' switches merely break on that tag.
std::optional<SubdiagAttr> DiagnosticDeriveVariantBuilder::parse_subdiag_attribute(const Attribute& attr) const {
  std::optional<SubdiagnosticVariant> v = from_attr(host, attr, *this);
  if (!v) return std::nullopt;
  if (v->kind.is_multipart()) {
    Diagnostic d = invalid_attr(attr);
    d.help("consider creating a `Subdiagnostic` instead");
    throw _throw_err(host, d);
  }
  // Worked out before the return statement, because that statement moves from `v->kind`, whose tag
  // selects the default slug.
  Path slug = v->slug ? std::move(*v->slug) : syntax::parse_template<Path>(default_slug(v->kind.tag));
  return SubdiagAttr{std::move(v->kind), std::move(slug), v->no_span};
}

// A field `name` becomes `diag.arg(stringify!(name), binding);`. A tuple field has no name to use
// as the key, so it is reported and contributes no statement.
TokenStream DiagnosticDeriveVariantBuilder::generate_field_code(const shape::FieldBinding& b) const {
  const syntax::Field& field = b.field();
  if (!field.ident) {
    host.emit(span_err(syntax::node_span(field), "tuple structs are not supported"));
    return {};
  }
  TokenTree binding = b.binding();
  // The local copy of the binding takes the span of the field's type, so a compiler error about
  // the argument's value points at that type in the user's code.
  binding.set_span(syntax::node_span(field.ty));
  TokenTree name = make_ident(field.ident->ident_text(), field.ident->span());
  return kArg.expand({{"name", name}, {"binding", binding}});
}

// Generates one piece per attribute in source order. Each piece is normally wrapped by `ty.with`,
// which unpacks the field's outer type around it, so the inner generator can write code for a
// single inner value.
TokenStream DiagnosticDeriveVariantBuilder::generate_field_attrs_code(const shape::FieldBinding& b) {
  const syntax::Field& field = b.field();
  const FieldInnerTy ty = FieldInnerTy::from_type(field.ty);
  const FieldAttrContext cx{b, ty, syntax::node_span(field)};
  bool saw_label = false;
  TokenStream out;
  for (const Attribute& attr : field.attrs) {
    if (diagnostics::is_doc_comment(attr)) continue;
    const std::string_view name = attr_name(attr);
    if (name == "primary_span" && saw_label) {
      host.emit(span_err(syntax::node_span(attr),
                         "`#[primary_span]` must be placed before labels, since it overwrites the span of the "
                         "diagnostic"));
    }
    if (name == "label") saw_label = true;
    // For a field such as `Vec<Span>`, `diag.span` is to get the whole collection in one call, not
    // one call per element, so the `ty.with` wrapper is left off. The binding becomes
    // `binding.clone()` because later attributes on the same field may still use it.
    const bool unwrapped = name == "primary_span" && ty.will_iterate();
    TokenStream binding = one(b.binding());
    if (unwrapped) {
      Span s = ty.span();
      binding.push(TokenTree::punct('.', Spacing::Alone, s));
      binding.push(TokenTree::ident("clone", s));
      binding.push(TokenTree::group(Delimiter::Parenthesis, TokenStream(), s));
    }
    TokenStream piece = or_compile_error([&] { return generate_inner_field_code(attr, cx, binding); });
    out.extend(unwrapped ? std::move(piece) : ty.with(b.binding(), std::move(piece)));
  }
  return out;
}

// Bare words with a fixed meaning are tried first. Whatever is left, including those same names
// written with arguments, goes on to the sub-diagnostic parser.
TokenStream DiagnosticDeriveVariantBuilder::generate_inner_field_code(const Attribute& attr,
                                                                      const FieldAttrContext& cx,
                                                                      const TokenStream& binding) {
  if (attr.meta.kind == AttrMeta::Kind::Path) {
    const std::string_view name = attr_name(attr);
    if (name == "skip_arg") return {};
    if (name == "primary_span") {
      if (kind == DiagnosticDeriveKind::LintDiagnostic) {
        Diagnostic d = invalid_attr(attr);
        d.help("the `primary_span` field attribute is not valid for lint diagnostics");
        throw _throw_err(host, d);
      }
      report_error_if_not_applied_to_span(host, attr, cx);
      return kSpan.expand({{"binding", binding}});
    }
    if (name == "subdiagnostic") return kSubdiagnostic.expand({{"binding", binding}});
  }
  std::optional<SubdiagAttr> sub = parse_subdiag_attribute(attr);
  if (!sub) return {};
  const TokenTree kind_ident = make_ident(sub->kind.method_stem());
  switch (sub->kind.tag) {
    case Tag::Label:
      report_error_if_not_applied_to_span(host, attr, cx);
      return add_spanned_subdiagnostic(binding, kind_ident, sub->slug);
    case Tag::Note:
    case Tag::NoteOnce:
    case Tag::Help:
    case Tag::HelpOnce:
    case Tag::Warn: {
      // The inner type decides the call. A `Span` or `MultiSpan` gives the `span_` form with the
      // binding, while a unit gives the form without a span, also when the unit is wrapped. A
      // `bool` is accepted only as the plain field type, so `Option<()>` passes but `Option<bool>`
      // reaches the type error.
      const syntax::Type& t = cx.ty.inner_type();
      if (type_matches_path(t, {"tessoc_span", "Span"}) || type_matches_path(t, {"tessoc_span", "MultiSpan"})) {
        return add_spanned_subdiagnostic(binding, kind_ident, sub->slug);
      }
      if (type_is_unit(t) || (cx.ty.is_plain() && type_is_bool(t))) return add_subdiagnostic(kind_ident, sub->slug);
      throw report_type_error(host, attr, "`Span`, `MultiSpan`, `bool` or `()`");
    }
    case Tag::Suggestion: return suggestion_code(attr, cx, *sub);
    case Tag::MultipartSuggestion: break;
  }
  return {};
}

TokenStream DiagnosticDeriveVariantBuilder::suggestion_code(const Attribute& attr, const FieldAttrContext& cx,
                                                            const SubdiagAttr& sub) {
  if (cx.ty.will_iterate()) {
    Diagnostic d = invalid_attr(attr);
    d.note("`#[suggestion(...)]` applied to `Vec` field is ambiguous");
    d.help("to show a suggestion consisting of multiple parts, use a `Subdiagnostic` annotated with "
           "`#[multipart_suggestion(...)]`");
    d.help("to show a variable set of suggestions, use a `Vec` of `Subdiagnostic`s annotated with "
           "`#[suggestion(...)]`");
    throw _throw_err(host, d);
  }
  auto [span_expr, applicability] = span_and_applicability_of_ty(cx);
  // An applicability in the field's tuple is already in the slot by now. One in the attribute as
  // well is therefore reported as a duplicate and the tuple's value is kept. With neither, the
  // call uses `Unspecified`.
  if (const Applicability* a = sub.kind.static_applicability.value_ref()) {
    applicability.set_once(host, applicability_tokens(*a), sub.kind.static_applicability.span());
  }
  TokenStream app = applicability.value().value_or(applicability_tokens(Applicability::Unspecified));
  // The returned call only names the `__code_N` variable. Its `let` goes into `code_inits`, which
  // must be placed ahead of the statements from `body`, or the name would be unbound.
  code_inits.extend(sub.kind.code_setup);
  return kSuggestion.expand({{"span", span_expr},
                             {"slug", sub.slug},
                             {"code", *sub.kind.code_ident},
                             {"applicability", app},
                             {"style", to_suggestion_style(sub.kind.style_kind)}});
}

// Returns the span expression and, if the field supplies one, the applicability expression. A
// plain `Span` field gives the binding itself and an empty slot.
std::pair<TokenStream, SpannedSlot<TokenStream>> DiagnosticDeriveVariantBuilder::span_and_applicability_of_ty(
    const FieldAttrContext& cx) const {
  const syntax::Type& t = cx.ty.inner_type();
  const TokenTree& b = cx.binding.binding();
  if (t.is_path() && type_matches_path(t, {"tessoc_span", "Span"})) return {one(b), {}};
  if (t.kind == syntax::TypeKind::Tuple) {
    auto wrong = [&](Span at) {
      Diagnostic d = span_err(at, "wrong types for suggestion");
      d.help("`#[suggestion(...)]` on a tuple field must be applied to fields of type `(Span, Applicability)`");
      return _throw_err(host, d);
    };
    // The indexes are found by type, so either order works: for `(Applicability, Span)` the span
    // becomes `binding.1` and the applicability `binding.0`. For `(Span, Span)` the second element
    // is reported as a duplicate, and the missing applicability then throws as well.
    SpannedSlot<size_t> span_idx;
    SpannedSlot<size_t> app_idx;
    for (size_t i = 0; i < t.elems.size(); ++i) {
      const syntax::Type& e = t.elems[i];
      if (type_matches_path(e, {"tessoc_span", "Span"})) {
        span_idx.set_once(host, i, syntax::node_span(e));
      } else if (type_matches_path(e, {"tessoc_errors", "Applicability"})) {
        app_idx.set_once(host, i, syntax::node_span(e));
      } else {
        throw wrong(syntax::node_span(e));
      }
    }
    if (!span_idx.has_value() || !app_idx.has_value()) throw wrong(syntax::node_span(t));
    auto field_of = [&](size_t i) {
      TokenStream s = one(b);
      s.push(TokenTree::punct('.'));
      s.push(make_int_literal(i, ""));
      return s;
    };
    SpannedSlot<TokenStream> slot;
    // The slot carries the span of the `Applicability` element, so a clash with a static one
    // points at that part of the tuple type.
    slot.set_once(host, field_of(*app_idx.value()), app_idx.span());
    return {field_of(*span_idx.value()), std::move(slot)};
  }
  Diagnostic d = span_err(cx.span, "wrong field type for suggestion");
  d.help("`#[suggestion(...)]` should be applied to fields of type `Span` or `(Span, Applicability)`");
  throw _throw_err(host, d);
}

TokenStream DiagnosticDeriveVariantBuilder::add_subdiagnostic(const TokenTree& k, const Path& s) const {
  return kAdd.expand({{"kind", k}, {"slug", s}});
}

TokenStream DiagnosticDeriveVariantBuilder::add_spanned_subdiagnostic(const TokenStream& field_binding,
                                                                      const TokenTree& k, const Path& s) const {
  // The spanned method name is the stem with a prefix, so `label` becomes `span_label` and
  // `note_once` becomes `span_note_once`.
  TokenTree method = make_ident("span_" + std::string(k.ident_text()));
  return kAddSpanned.expand({{"method", method}, {"binding", field_binding}, {"slug", s}});
}

}  // namespace tessoc::macros::diagnostics

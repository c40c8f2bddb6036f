// The Subdiagnostic derive: labels, notes, helps, warnings and suggestions
// added to a diagnostic being built, with the fields as their arguments.
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/diagnostic_builder.h"
#include "diagnostics/diagnostics.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros::diagnostics {

using syntax::Attribute;
using syntax::AttrMeta;
using syntax::ParseCursor;
using syntax::Path;
using Tag = SubdiagnosticKind::Tag;

namespace {

// The method takes `self` by value and matches on it directly, so the arms own their fields. This
// goes together with the move binding style set in `subdiagnostic_derive`.
const TokenTemplate kImpl(R"(
    gen impl tessoc_errors::Subdiagnostic for @Self {
        fn add_to_diag<__G>(self, diag: &mut tessoc_errors::Diag<'_, __G>,)
        where __G: tessoc_errors::EmissionGuarantee,
        { match self { #arms } }
    }
)");
// The order matters. `suggestions` and the `__code_N` variables must exist before the pushes in
// `#attr_args` and the calls that use them. The plain arguments and calls stand between
// `store_args` and `restore_args`, so the arguments set for this message stay within that pair.
const TokenTemplate kVariant("#init #code_inits #attr_args diag.store_args(); #plain_args #calls diag.restore_args();");
const TokenTemplate kInit("let mut suggestions = Vec::new();");
// Expanded once before each call, so every kind shadows `__message` with its own text. The
// translation has to come after the plain arguments are set, because the message may use them.
const TokenTemplate kMessage("let __message = diag.eagerly_translate(crate::fluent_generated::#slug);");
const TokenTemplate kSpanned("diag.#name(#span, __message);");
const TokenTemplate kUnspanned("diag.#name(__message);");
const TokenTemplate kSuggestion("diag.#name(#span, __message, #code, #applicability, #style);");
const TokenTemplate kMultipart(
    "diag.multipart_suggestion_with_style(__message, suggestions, #applicability, #style);");
const TokenTemplate kUnreachable("unreachable!();");
const TokenTemplate kArg("diag.arg(stringify!(#name), #binding);");
const TokenTemplate kAddToDiag("#binding.add_to_diag(diag);");
const TokenTemplate kPush("suggestions.push((#binding, #code));");

// Summarises the variant's kinds before its fields are read, since the kinds decide which field
// attributes are valid. For a label plus a multipart suggestion, `any_multipart` is true and
// `all_multipart` false. With no kinds at all, both `all_` flags stay true, so test an `any_` flag
// before relying on them.
struct KindsStatistics {
  bool any_multipart = false;
  bool all_multipart = true;
  bool any_single_suggestion = false;
  bool all_static_applicability = true;

  explicit KindsStatistics(const std::vector<SubdiagAttr>& kinds) {
    for (const SubdiagAttr& k : kinds) {
      if (k.kind.is_multipart()) {
        any_multipart = true;
      } else {
        all_multipart = false;
      }
      if (k.kind.is_suggestion()) any_single_suggestion = true;
      // Labels and notes have no applicability, so they do not count against the flag.
      if ((k.kind.is_suggestion() || k.kind.is_multipart()) && !k.kind.static_applicability.has_value()) {
        all_static_applicability = false;
      }
    }
  }
};

// Expands one variant in a single run of `into_tokens`. The field pass records the primary span,
// the applicability and the seen flags, and `call_for` then reads them, so the fields must be
// processed before the calls are generated.
class SubdiagnosticDeriveVariantBuilder final : public HasFieldMap {
 public:
  // The host and the variant view are held by reference and must outlive the builder.
  SubdiagnosticDeriveVariantBuilder(Host& h, const shape::VariantView& v, Span item_span, bool is_enum)
      : host_(h), variant_(v), span_(item_span), is_enum_(is_enum), field_map_(build_field_mapping(v)) {}

  std::optional<TokenStream> get_field_binding(std::string_view name) const override {
    auto it = field_map_.find(std::string(name));
    if (it == field_map_.end()) return std::nullopt;
    return it->second;
  }

  TokenStream into_tokens() {
    std::vector<SubdiagAttr> kinds = identify_kind();
    const KindsStatistics stats(kinds);
    TokenStream init = stats.any_multipart ? kInit.expand({}) : TokenStream();
    TokenStream attr_args;
    for (const shape::FieldBinding& b : variant_.bindings())
      if (!should_generate_arg(b.field())) attr_args.extend(generate_field_attr_code(b, stats));
    // Can be tested only after the field pass, which sets the flag. An enum variant with nothing
    // to add is allowed and yields an empty arm, while a structure must name a kind or have a
    // `#[subdiagnostic]` field.
    if (kinds.empty() && !saw_subdiagnostic_field_) {
      if (is_enum_) return {};
      throw _throw_err(host_, span_err(variant_.item().ident.span(), "subdiagnostic kind not specified"));
    }
    TokenStream calls;
    for (SubdiagAttr& k : kinds) {
      calls.extend(kMessage.expand({{"slug", k.slug}}));
      calls.extend(call_for(k));
    }
    TokenStream plain_args;
    for (const shape::FieldBinding& b : variant_.bindings())
      if (should_generate_arg(b.field())) plain_args.extend(generate_field_arg(b));
    // `code_inits_` is read here at the end because both the field pass and `call_for` append to
    // it. Expanding earlier would lose the `let` statements of plain suggestions.
    return kVariant.expand({{"init", init},
                            {"code_inits", code_inits_},
                            {"attr_args", attr_args},
                            {"plain_args", plain_args},
                            {"calls", calls}});
  }

 private:
  // Attributes that `from_attr` does not recognise are passed over. Unlike the builder for whole
  // diagnostics, this one has no default slug: a missing one throws and gives up the whole
  // variant.
  std::vector<SubdiagAttr> identify_kind() const {
    std::vector<SubdiagAttr> kinds;
    for (const Attribute& attr : variant_.attrs()) {
      std::optional<SubdiagnosticVariant> v = from_attr(host_, attr, *this);
      if (!v) continue;
      if (!v->slug) {
        throw _throw_err(host_, span_err(syntax::node_span(attr), "diagnostic slug must be first argument of a `#[" +
                                                                      std::string(attr_name(attr)) +
                                                                      "(...)]` attribute"));
      }
      kinds.push_back(SubdiagAttr{std::move(v->kind), std::move(*v->slug), v->no_span});
    }
    return kinds;
  }

  // A static value wins and leaves the field's binding untouched for a later kind. Taking the
  // binding empties the slot, so it is used at most once: of two suggestions without a static
  // value, the first gets the field and the second gets `Unspecified`.
  TokenStream applicability_of(const SubdiagAttr& k) {
    if (const Applicability* a = k.kind.static_applicability.value_ref()) return applicability_tokens(*a);
    if (auto b = applicability_binding_.take()) return std::move(*b);
    return applicability_tokens(Applicability::Unspecified);
  }

  TokenStream call_for(SubdiagAttr& k) {
    const TokenTree* span = primary_span_binding_.value_ref();
    const std::string stem(k.kind.method_stem());
    // The `span_` form needs both a recorded primary span and an attribute that did not opt out,
    // so `warn` becomes `span_warn` with a span and stays `warn` without one.
    const TokenTree name = make_ident(span && !k.no_span ? "span_" + stem : stem);
    switch (k.kind.tag) {
      case Tag::Label:
        if (!span) {
          // Emitted but not thrown, so only this call is replaced by `unreachable!();` and the
          // variant's other kinds are still checked and expanded.
          host_.emit(span_err(span_, "label without `#[primary_span]` field"));
          return kUnreachable.expand({});
        }
        return kSpanned.expand({{"name", k.no_span ? make_ident("label") : make_ident("span_label")}, {"span", *span}});
      case Tag::Note:
      case Tag::NoteOnce:
      case Tag::Help:
      case Tag::HelpOnce:
      case Tag::Warn:
        if (span && !k.no_span) return kSpanned.expand({{"name", name}, {"span", *span}});
        return kUnspanned.expand({{"name", name}});
      case Tag::Suggestion:
        // Adds the `let` for the code variable that the call below refers to by name.
        code_inits_.extend(k.kind.code_setup);
        if (!span) {
          host_.emit(span_err(span_, "suggestion without `#[primary_span]` field"));
          return kUnreachable.expand({});
        }
        return kSuggestion.expand({{"name", name},
                                   {"span", *span},
                                   {"code", *k.kind.code_ident},
                                   {"applicability", applicability_of(k)},
                                   {"style", to_suggestion_style(k.kind.style_kind)}});
      case Tag::MultipartSuggestion:
        // The call is generated even after this report. It still resolves, since `suggestions` is
        // declared whenever a kind is multipart.
        if (!saw_suggestion_part_) {
          host_.emit(span_err(span_, "multipart suggestion without any `#[suggestion_part(...)]` fields"));
        }
        return kMultipart.expand(
            {{"applicability", applicability_of(k)}, {"style", to_suggestion_style(k.kind.style_kind)}});
    }
    return {};
  }

  TokenStream generate_field_arg(const shape::FieldBinding& b) const {
    const syntax::Field& field = b.field();
    if (!field.ident) abort_expansion("called `Option::unwrap()` on a `None` value");
    TokenTree binding = b.binding();
    // As in the builder for whole diagnostics, the copy takes the type's span so that compiler
    // errors about the value point at the field's type.
    binding.set_span(syntax::node_span(field.ty));
    return kArg.expand({{"name", make_ident(field.ident->ident_text(), field.ident->span())}, {"binding", binding}});
  }

  // Each attribute is caught separately, so a thrown error costs one piece and later attributes
  // can still record their span or applicability. The `name = value` form has no valid use on a
  // field and always throws.
  TokenStream generate_field_attr_code(const shape::FieldBinding& b, const KindsStatistics& stats) {
    const FieldInnerTy ty = FieldInnerTy::from_type(b.field().ty);
    const FieldAttrContext cx{b, ty, syntax::node_span(b.field())};
    TokenStream out;
    for (const Attribute& attr : b.field().attrs) {
      if (diagnostics::is_doc_comment(attr)) continue;
      TokenStream piece = or_compile_error([&]() -> TokenStream {
        switch (attr.meta.kind) {
          case AttrMeta::Kind::Path: return field_code_path(stats, attr, cx);
          case AttrMeta::Kind::List: return field_code_list(stats, attr, cx, ty.will_iterate());
          case AttrMeta::Kind::NameValue: break;
        }
        throw _throw_err(host_, invalid_attr(attr));
      });
      out.extend(ty.with(b.binding(), std::move(piece)));
    }
    return out;
  }

  static std::string valid_field_attrs(const KindsStatistics& stats) {
    std::string list;
    if (stats.any_multipart) list = "suggestion_part";
    // With both multipart and other kinds present, the list reads `suggestion_part, primary_span`.
    if (!stats.all_multipart) list += list.empty() ? "primary_span" : ", primary_span";
    return "only `" + list + "`, `applicability` and `skip_arg` are valid field attributes";
  }

  // Works mainly by recording bindings and flags for `call_for` and returning no tokens. Only
  // `#[subdiagnostic]` produces a statement here.
  TokenStream field_code_path(const KindsStatistics& stats, const Attribute& attr, const FieldAttrContext& cx) {
    const std::string_view name = attr_name(attr);
    const Span attr_span = syntax::node_span(attr);
    const TokenTree& binding = cx.binding.binding();
    if (name == "skip_arg") return {};
    if (name == "primary_span") {
      if (stats.any_multipart) {
        Diagnostic d = invalid_attr(attr);
        d.help("multipart suggestions use one or more `#[suggestion_part]`s rather than one `#[primary_span]`");
        host_.emit(d);
        return {};
      }
      report_error_if_not_applied_to_span(host_, attr, cx);
      // The recorded binding is used later in `call_for`, outside the wrapper that `ty.with` puts
      // around field code. A `Span` inside an `Option` or `Vec` is reachable only within that
      // wrapper, so only a plain field can be the primary span.
      if (cx.ty.is_plain()) {
        primary_span_binding_.set_once(host_, binding, attr_span);
        return {};
      }
      Diagnostic d = invalid_attr(attr);
      d.note("there must be exactly one primary span");
      if (stats.any_single_suggestion) d.help("to create a suggestion with multiple spans, use `#[multipart_suggestion]` instead");
      throw _throw_err(host_, d);
    }
    if (name == "suggestion_part") {
      // Set even though the bare form is an error, so that `call_for` does not also complain that
      // the variant has no parts.
      saw_suggestion_part_ = true;
      if (stats.any_multipart) {
        host_.emit(span_err(attr_span, "`#[suggestion_part(...)]` attribute without `code = \"...\"`"));
      } else {
        Diagnostic d = invalid_attr(attr);
        d.help("`#[suggestion_part(...)]` is only valid in multipart suggestions, use `#[primary_span]` instead");
        host_.emit(d);
      }
      return {};
    }
    if (name == "applicability") {
      if (!stats.any_multipart && !stats.any_single_suggestion) {
        host_.emit(span_err(attr_span, "`#[applicability]` is only valid on suggestions"));
        return {};
      }
      report_error_if_not_applied_to_applicability(host_, attr, cx);
      // With each suggestion carrying its own static value, `applicability_of` would never reach
      // the field. The earlier check guarantees at least one suggestion, so this flag is not true
      // merely for lack of any.
      if (stats.all_static_applicability) {
        host_.emit(span_err(attr_span,
                            "`#[applicability]` has no effect if all `#[suggestion]`/`#[multipart_suggestion]` "
                            "attributes have a static `applicability = \"...\"`"));
      }
      TokenStream b;
      b.push(binding);
      applicability_binding_.set_once(host_, std::move(b), attr_span);
      return {};
    }
    if (name == "subdiagnostic") {
      // Lets a variant without a kind of its own pass the check in `into_tokens`, as the nested
      // value adds its own content.
      saw_subdiagnostic_field_ = true;
      return kAddToDiag.expand({{"binding", binding}});
    }
    Diagnostic d = invalid_attr(attr);
    d.help(valid_field_attrs(stats));
    host_.emit(d);
    return {};
  }

  // Handles `#[suggestion_part(code = "...")]`, the only list form allowed on a field, and pushes
  // one pair of span and code per inner value.
  TokenStream field_code_list(const KindsStatistics& stats, const Attribute& attr, const FieldAttrContext& cx,
                              bool clone_suggestion_code) {
    if (attr_name(attr) != "suggestion_part") {
      Diagnostic d = invalid_attr(attr);
      d.help(valid_field_attrs(stats));
      throw _throw_err(host_, d);
    }
    if (!stats.any_multipart) {
      Diagnostic d = invalid_attr(attr);
      d.help("`#[suggestion_part(...)]` is only valid in multipart suggestions");
      throw _throw_err(host_, d);
    }
    saw_suggestion_part_ = true;
    report_error_if_not_applied_to_span(host_, attr, cx);
    SpannedSlot<std::pair<TokenTree, TokenStream>> code;
    try {
      syntax::walk_attr_args(attr, [&](const Path& p, ParseCursor& c) {
        if (syntax::path_equals(p, "code")) {
          TokenTree id = new_code_ident();
          // A part is pushed as one span with one code, so a list of alternative codes is refused
          // here.
          TokenStream setup = build_suggestion_code(host_, id, c, *this, CodeAlternatives::NotAllowed);
          code.set_once(host_, {id, std::move(setup)}, syntax::node_span(p));
          return;
        }
        host_.emit(span_err(syntax::node_span(p), "`code` is the only valid nested attribute"));
      });
    } catch (const SpannedError& e) {
      throw DiagnosticDeriveError(e);
    }
    std::optional<std::pair<TokenTree, TokenStream>> recorded = code.take();
    if (!recorded) {
      host_.emit(span_err(syntax::node_span(attr), "`#[suggestion_part(...)]` attribute without `code = \"...\"`"));
      return {};
    }
    // The `let` goes ahead of the field code, so the replacement text is built once, outside the
    // loop that `ty.with` makes for a collection.
    code_inits_.extend(recorded->second);
    TokenStream code_expr;
    code_expr.push(recorded->first);
    // For a field such as `Vec<Span>` the push runs once per element. Without the clone, the first
    // pass would move the code out of its variable and the generated loop would not compile.
    if (clone_suggestion_code) code_expr.extend(expand_template(".clone()", {}));
    return kPush.expand({{"binding", cx.binding.binding()}, {"code", code_expr}});
  }

  Host& host_;
  const shape::VariantView& variant_;
  Span span_;
  bool is_enum_;
  FieldMap field_map_;
  TokenStream code_inits_;
  SpannedSlot<TokenTree> primary_span_binding_;
  SpannedSlot<TokenStream> applicability_binding_;
  bool saw_suggestion_part_ = false;
  bool saw_subdiagnostic_field_ = false;
};

}  // namespace

// Builds one match arm per variant and wraps them in the impl. An error thrown inside a variant
// becomes the content of its arm, so the remaining variants are still expanded and checked.
TokenStream subdiagnostic_derive(Host& host, shape::DeriveShape s) {
  const syntax::DeriveItem& item = s.item();
  const Span item_span = syntax::node_span(item);
  const bool is_enum = item.kind == syntax::DeriveItem::Kind::Enum;
  // Kinds of an enum belong on its variants, so attributes on the enum itself are reported, doc
  // comments excepted. Expansion goes on so that errors in the variants show up in the same build.
  if (is_enum) {
    for (const Attribute& a : item.attrs)
      if (!diagnostics::is_doc_comment(a))
        host.emit(span_err(syntax::node_span(a), "unsupported type attribute for subdiagnostic enum"));
  }
  // Must come before the arms are made, because the variant bindings follow this style and the
  // generated method owns `self`.
  shape::set_binding_style(s, shape::BindingStyle::Move);
  TokenStream arms = shape::match_variants(s, [&](const shape::VariantView& v) {
    return or_compile_error([&] { return SubdiagnosticDeriveVariantBuilder(host, v, item_span, is_enum).into_tokens(); });
  });
  return shape::expand_impl_template(s, kImpl.expand({{"arms", arms}}));
}

}  // namespace tessoc::macros::diagnostics

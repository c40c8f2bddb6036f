// The Diagnostic and LintDiagnostic derives: one match arm per variant from
// the variant builder, the implementation around them, and one generated
// test per accepted slug checking the message's variables against the fields.
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include "diagnostics/diagnostic_builder.h"
#include "diagnostics/diagnostics.h"
#include "tokens/literal.h"
#include "tokens/template.h"

namespace tessoc::macros::diagnostics {

using syntax::Path;

namespace {

// Numbers the generated tests of every invocation in the process.
std::atomic<size_t> test_counter{0};

// The closing `diag` is the arm's value. It becomes the value of the whole match and so what
// `into_diag` returns.
const TokenTemplate kDiagArm(
    "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::#slug);"
    " #code_inits #preamble #body diag");
// Kept apart from kLintArm so that a compile error can take its place while the rest of the arm is
// still generated.
const TokenTemplate kPrimary("diag.primary_message(crate::fluent_generated::#slug);");
// Here `diag` is the parameter of `decorate_lint`, not a new variable. The arm's value is dropped
// by the semicolon after `#implementation` in kLintImpl.
const TokenTemplate kLintArm("#primary #preamble #code_inits #body diag");
const TokenTemplate kMatch("match self { #arms }");
// Filled in two steps: expand() puts in the match, then expand_impl_template() completes the `gen
// impl ... @Self` header from the derived type.
const TokenTemplate kDiagImpl(R"(
    gen impl<'_sess, G> tessoc_errors::Diagnostic<'_sess, G> for @Self
    where G: tessoc_errors::EmissionGuarantee
    {
        #[track_caller]
        fn into_diag(self, dcx: tessoc_errors::DiagCtxtHandle<'_sess>, level: tessoc_errors::Level)
            -> tessoc_errors::Diag<'_sess, G>
        {
            #implementation
        }
    }
)");
const TokenTemplate kLintImpl(R"(
    gen impl<'__a> tessoc_errors::LintDiagnostic<'__a, ()> for @Self {
        #[track_caller]
        fn decorate_lint<'__b>(self, diag: &'__b mut tessoc_errors::Diag<'__a, ()>) {
            #implementation;
        }
    }
)");
// The check runs one way: each variable the message uses must be a field, but a field the message
// leaves out is fine. In the assert text, `{vref}` is taken from the loop, and the two `{}` are
// the type's name and the slug.
const TokenTemplate kTest(R"(
    #[cfg(test)]
    #[test]
    fn #test_name() {
        let variables = [#(#variables),*];
        for vref in crate::fluent_generated::#refs_name {
            assert!(variables.contains(vref), #message, stringify!(#item_name), stringify!(#slug));
        }
    }
)");

// A slug whose crate prefix does not fit `TROVEK_CRATE_NAME`.
struct Mismatch {
  // For slug `parse_bad` in crate `tessoc_lint`, the three fields are `parse_bad`, `tessoc_lint`
  // and `lint`.
  std::string slug_segment;
  std::string crate_text;
  std::string expected_prefix;

  // No result means there is nothing to report: the slug fits, the variable is unset or unusable,
  // or the crate is not a `tessoc_*` one.
  static std::optional<Mismatch> check(const Path& slug) {
    // Read untracked, on purpose: only crates named `tessoc_*` are checked.
    const char* raw = std::getenv("TROVEK_CRATE_NAME");
    if (!raw) return std::nullopt;
    plugin::EnvVar var = plugin::EnvVar::from_raw(raw);
    if (!var.ok()) return std::nullopt;
    const std::string& value = var.value();
    // Split at the first underscore only, so `tessoc_hir_analysis` leaves `hir_analysis`, and
    // `hir_analysis_example_error` fits it.
    size_t us = value.find('_');
    if (us == std::string::npos || value.substr(0, us) != "tessoc") return std::nullopt;
    std::string rest = value.substr(us + 1);
    // Only the first segment of the slug's path is compared.
    std::string segment(slug.segments.items.front().ident.ident_text());
    if (segment.starts_with(rest)) return std::nullopt;
    return Mismatch{segment, value, rest};
  }
};

// Stands in for code that cannot be generated, once the real error has gone out through the host.
TokenStream already_reported() { return DiagnosticDeriveError::already_reported().to_compile_error(); }

// One such field in any variant is enough, and derive_with then generates no tests for the whole
// type.
bool any_subdiagnostic_field(const shape::DeriveShape& s) {
  for (const shape::VariantView& v : s.variants())
    for (const shape::FieldBinding& b : v.bindings())
      for (const syntax::Attribute& a : b.field().attrs) {
        auto id = syntax::path_single_ident(a.meta.path);
        if (id && id->ident_text() == "subdiagnostic") return true;
      }
  return false;
}

// The names of all named fields of all variants, the same list for every test
// of the invocation, so built once. A name is the variable its argument
// statement sets: `r#type` is `type`, which Fluent writes `$type`.
std::vector<TokenTree> field_name_literals(const shape::DeriveShape& s) {
  std::vector<TokenTree> variables;
  for (const shape::VariantView& v : s.variants())
    for (const shape::FieldBinding& b : v.bindings())
      if (b.field().ident) variables.push_back(make_str_literal(b.field().ident->ident_text()));
  return variables;
}

TokenStream generate_test(const Path& slug, const TokenTree& item_name, const std::vector<TokenTree>& variables) {
  std::optional<TokenTree> slug_ident = syntax::path_single_ident(slug);
  // The slug becomes part of two identifiers, so a path of several segments cannot be used and
  // ends the expansion.
  if (!slug_ident) abort_expansion("called `Option::unwrap()` on a `None` value");
  // The number keeps test names apart when variants share a slug: the first two tests for `a_b`
  // could be `verify_a_b_0` and `verify_a_b_1`. Relaxed order is enough, as only the number's
  // uniqueness matters.
  size_t n = test_counter.fetch_add(1, std::memory_order_relaxed);
  std::string slug_text(slug_ident->ident_text());
  TokenTree test_name = make_ident("verify_" + slug_text + "_" + std::to_string(n));
  TokenTree refs_name = make_ident(slug_text + "_refs");
  return kTest.expand({{"test_name", test_name},
                       {"variables", variables},
                       {"refs_name", refs_name},
                       {"message", make_str_literal("{}: variable `{vref}` not found ({})")},
                       {"item_name", item_name},
                       {"slug", *slug_ident}});
}

// Reports a missing or mismatched slug; the slug when it is accepted.
std::optional<Path> accepted_slug(Host& host, const DiagnosticDeriveVariantBuilder& b, std::string_view example) {
  // Each return without a slug follows an emitted error, so callers can use already_reported()
  // without adding a message.
  const Path* slug = b.slug.value_ref();
  if (!slug) {
    Diagnostic d = span_err(b.span, "diagnostic slug not specified");
    d.help(std::string(example));
    host.emit(d);
    return std::nullopt;
  }
  if (auto m = Mismatch::check(*slug)) {
    Diagnostic d = span_err(syntax::node_span(*slug), "diagnostic slug and crate name do not match");
    d.note("slug is `" + m->slug_segment + "` but the crate name is `" + m->crate_text + "`");
    d.help("expected a slug starting with `" + m->expected_prefix + "_...`");
    host.emit(d);
    return std::nullopt;
  }
  return *slug;
}

using ArmFn = TokenStream (*)(Host&, DiagnosticDeriveVariantBuilder&, const shape::VariantView&,
                              std::vector<Path>& recorded);

TokenStream diagnostic_arm(Host& host, DiagnosticDeriveVariantBuilder& b, const shape::VariantView& v,
                           std::vector<Path>& recorded) {
  // Both calls work on the builder whose slug and code_inits are read afterwards, so they stay
  // ahead of those reads.
  TokenStream preamble = b.preamble(v);
  TokenStream body = b.body(v);
  std::optional<Path> slug = accepted_slug(
      host, b,
      "specify the slug as the first argument to the `#[diag(...)]` attribute, such as "
      "`#[diag(hir_analysis_example_error)]`");
  // The template needs the slug to create the `Diag`, so the whole arm becomes the error. Nothing
  // is recorded, and the variant gets no test.
  if (!slug) return already_reported();
  recorded.push_back(*slug);
  return kDiagArm.expand({{"slug", *slug}, {"code_inits", b.code_inits}, {"preamble", preamble}, {"body", body}});
}

TokenStream lint_arm(Host& host, DiagnosticDeriveVariantBuilder& b, const shape::VariantView& v,
                     std::vector<Path>& recorded) {
  TokenStream preamble = b.preamble(v);
  TokenStream body = b.body(v);
  std::optional<Path> slug = accepted_slug(
      host, b, "specify the slug as the first argument to the attribute, such as `#[diag(casebench_example)]`");
  TokenStream primary;
  if (slug) {
    recorded.push_back(*slug);
    primary = kPrimary.expand({{"slug", *slug}});
  } else {
    // Unlike diagnostic_arm, only the message call is replaced, since `diag` exists without a
    // slug.
    primary = already_reported();
  }
  return kLintArm.expand({{"primary", primary}, {"preamble", preamble}, {"code_inits", b.code_inits}, {"body", body}});
}

// `match self { ... }` with one arm per variant.
TokenStream each_variant(Host& host, DiagnosticDeriveKind kind, shape::DeriveShape& s, ArmFn arm,
                         std::vector<Path>& recorded) {
  const syntax::DeriveItem& item = s.item();
  const Span item_span = syntax::node_span(item);
  const bool is_enum = item.kind == syntax::DeriveItem::Kind::Enum;
  if (is_enum) {
    // Each attribute on the enum itself gets an error, but expansion continues, so errors in the
    // variants are reported in the same run.
    for (const syntax::Attribute& a : item.attrs)
      host.emit(span_err(syntax::node_span(a), "unsupported type attribute for diagnostic derive enum"));
  }
  // The generated methods take `self` by value, so the arms can move fields out. This must be set
  // before match_variants() builds the patterns.
  shape::set_binding_style(s, shape::BindingStyle::Move);
  TokenStream arms = shape::match_variants(s, [&](const shape::VariantView& v) {
    // A new builder for each variant keeps one variant's slug from counting for the next. Errors
    // about the whole variant point at its name in an enum and at the full item otherwise.
    DiagnosticDeriveVariantBuilder b(host, kind, v, is_enum ? v.name().span() : item_span);
    return arm(host, b, v, recorded);
  });
  return kMatch.expand({{"arms", arms}});
}

TokenStream derive_with(Host& host, shape::DeriveShape s, DiagnosticDeriveKind kind) {
  // Accepted slugs in variant order. With three variants and one slug missing, it holds two and
  // two tests follow.
  std::vector<Path> recorded;
  const bool lint = kind == DiagnosticDeriveKind::LintDiagnostic;
  TokenStream implementation = each_variant(host, kind, s, lint ? &lint_arm : &diagnostic_arm, recorded);
  TokenStream out =
      shape::expand_impl_template(s, (lint ? kLintImpl : kDiagImpl).expand({{"implementation", implementation}}));
  if (recorded.empty() || any_subdiagnostic_field(s)) return out;
  const std::vector<TokenTree> variables = field_name_literals(s);
  // The tests are added after the implementation as separate items, not inside it.
  for (const Path& slug : recorded) out.extend(generate_test(slug, s.item().ident, variables));
  return out;
}

}  // namespace

TokenStream diagnostic_derive(Host& host, shape::DeriveShape s) {
  return derive_with(host, std::move(s), DiagnosticDeriveKind::Diagnostic);
}

TokenStream lint_diagnostic_derive(Host& host, shape::DeriveShape s) {
  return derive_with(host, std::move(s), DiagnosticDeriveKind::LintDiagnostic);
}

}  // namespace tessoc::macros::diagnostics

// Diagnostic and LintDiagnostic: the implementation, one arm per variant
// from the type, variant and field attributes, the slug checks and the
// generated tests; misuse is reported through the host.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/diagnostics.h"
#include "plugin/host.h"
#include "test_util.h"
#include "tokens/printer.h"

namespace tessoc::macros::diagnostics {
namespace {

using plugin::OfflineHost;
using testing::mask_code_idents;
using testing::same_as;

using HostDerive = TokenStream (*)(plugin::Host&, shape::DeriveShape);

// Tokens and reports are kept side by side because a misuse often yields both: the refused piece
// turns into `{ unreachable!(); }` in `out` while the errors, notes and helps land in `reports`,
// so a test has to look at the two together.
struct Output {
  TokenStream out;
  // "level: text", followed for a part with a span by " @`source`" (the
  // covered text), "@item" for the whole item, or " @before`c`" for an empty
  // span just before the character c.
  std::vector<std::string> reports;
};

// Runs one derive on the text of one item with a host of its own, so that no report from another
// run can show up. The host's reports are read after `fn` has returned, and `item` is handed over
// again because the marks after " @" quote the source text under each span.
Output run(HostDerive fn, std::string_view item) {
  OfflineHost host;
  Output r{fn(host, testing::shape_of(item)), {}};
  r.reports = testing::reports(host, item, " @item");
  return r;
}

// Sets TROVEK_CRATE_NAME for one test.
class CrateName {
 public:
  // A null `value` removes the variable instead of leaving it alone, so a name set in the
  // surrounding environment can't switch on the slug check in tests that use short slugs such as
  // `s`. The environment belongs to the whole process, so tests that hold one of these must not
  // run at the same time in one process.
  explicit CrateName(const char* value) {
    if (value) {
      setenv("TROVEK_CRATE_NAME", value, 1);
    } else {
      unsetenv("TROVEK_CRATE_NAME");
    }
  }
  // Unsets the variable and does not bring back an earlier value. Two of these must therefore not
  // be nested: when the inner one ends, the outer one's name would be gone too.
  ~CrateName() { unsetenv("TROVEK_CRATE_NAME"); }
};

// The Diagnostic implementation for `S` around the match arms.
std::string diag_impl(const std::string& arms) {
  // The four closing braces at the end belong to the match, the function, the impl and the `const
  // _` block, in that order. The match is the last expression of `into_diag`, so the `diag` that
  // ends an arm is what the function returns. With empty `arms` the text still closes properly,
  // which the enumeration without variants relies on.
  return "const _: () = { impl<'_sess, G> tessoc_errors::Diagnostic<'_sess, G> for S "
         "where G: tessoc_errors::EmissionGuarantee { #[track_caller] fn into_diag(self, "
         "dcx: tessoc_errors::DiagCtxtHandle<'_sess>, level: tessoc_errors::Level) -> tessoc_errors::Diag<'_sess, G> "
         "{ match self { " +
         arms + " } } } };";
}

// Here the match is followed by a semicolon: `decorate_lint` returns nothing, yet its arms end in
// `diag` as well, and the semicolon drops that value. The diagnostic comes in as a parameter, so
// these arms have no `Diag::new` call.
std::string lint_impl(const std::string& arms) {
  return "const _: () = { impl<'__a> tessoc_errors::LintDiagnostic<'__a, ()> for S { #[track_caller] "
         "fn decorate_lint<'__b>(self, diag: &'__b mut tessoc_errors::Diag<'__a, ()>) { match self { " +
         arms + " }; } } };";
}

// Everything up to the generated tests, which carry a process-wide number.
TokenStream before_tests(const TokenStream& out) {
  // The scan looks at top-level tokens alone. The `#` of `#[track_caller]` sits inside the braces
  // of the `const _` block and is not seen, so the first `#` met is the one of `#[cfg(test)]`.
  // When no test was generated the whole stream comes back.
  TokenStream head;
  for (const TokenTree& t : out) {
    if (t.is_punct('#')) break;
    head.push(t);
  }
  return head;
}

// Stops right after the path prefix, so a test adds the slug and the closing parenthesis itself,
// as in `kNew + "a); ;"`. The lone `;` that follows in the expected arms is an empty statement
// between what the type's attributes produce and what the fields produce.
const char* kNew = "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::";

// Pins both halves of the output for the plainest case. The slug `widgets_bad_size` starts with
// what follows `tessoc_` in the crate name, so the slug check lets it pass, and the one field
// becomes an argument in the arm and an entry in the test's list of variables.
TEST(DiagnosticDerive, StructureWithOneArgumentAndItsTest) {
  CrateName crate("tessoc_widgets");
  Output r = run(&diagnostic_derive, "#[diag(widgets_bad_size)] struct S { size: u32 }");
  EXPECT_TRUE(r.reports.empty());
  EXPECT_TRUE(same_as(before_tests(r.out),
                      diag_impl(std::string("S { size: __binding_0, } => { ") + kNew +
                                "widgets_bad_size); ; diag.arg(stringify!(size), __binding_0); diag }")));
  // The test: everything after the implementation, its number masked.
  TokenStream test;
  // Starts at the length of the head, which is the index of the first `#`, so head and test
  // together make up the output with no token left out or compared twice.
  for (size_t i = before_tests(r.out).size(); i < r.out.size(); ++i) test.push(r.out[i]);
  // Counting from the start of the test, `#` is 0, `[cfg(test)]` 1, `#` 2, `[test]` 3, `fn` 4 and
  // the function's name 5. At least six tokens must be there before index 5 is read.
  ASSERT_GT(test.size(), 5u);
  // The number at the end of the name depends on how many tests the process has generated so far,
  // so the name is taken from the output and put into the expected text. The check of its prefix
  // keeps that from accepting just any name.
  std::string name(test[5].ident_text());
  ASSERT_TRUE(name.starts_with("verify_widgets_bad_size_")) << name;
  EXPECT_TRUE(same_as(test, "#[cfg(test)] #[test] fn " + name +
                                "() { let variables = [\"size\"]; for vref in crate::fluent_generated::widgets_bad_size_refs "
                                "{ assert!(variables.contains(vref), \"{}: variable `{vref}` not found ({})\", "
                                "stringify!(S), stringify!(widgets_bad_size)); } }"));
}

// One structure and what is expected of it. The same table row checks tokens and reports, so a
// case for a misuse shows which statements survive next to the refused one.
struct BodyCase {
  const char* name;
  const char* item;
  // Field statements follow a fixed order: first the `diag.arg` calls of fields that are plain
  // arguments, then the statements of fields with attributes, both in declaration order.
  // `__binding_N` counts the fields from 0 regardless of their role, so in
  // `ArgumentsBeforeAttributes` the argument `name`, declared second, is `__binding_1` and comes
  // first.
  const char* arm;  // the body of the structure's arm after `Diag::new(...)`
  // Compared as a whole and in order, so an extra report, or two that swap places, fails the case.
  // An empty list demands that the host was told nothing.
  std::vector<std::string> reports;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `BodyCase`. Without it a failing case would be shown as a dump of the structure's bytes.
void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

class DiagnosticBody : public ::testing::TestWithParam<BodyCase> {};

// The whole implementation of a structure `S`, its pattern taken from the
// item's fields, compared without the tests.
TEST_P(DiagnosticBody, Generates) {
  const BodyCase& c = GetParam();
  // With no crate name set, slugs such as `s` are not held against a crate prefix, and the table
  // can use the shortest ones.
  CrateName crate(nullptr);
  Output r = run(&diagnostic_derive, c.item);
  EXPECT_EQ(r.reports, c.reports);
  // The tests have to be cut off before the walk: the body of a generated test function is a brace
  // group at the top level too, and being the last one it would be taken for the `const _` block.
  TokenStream head = before_tests(r.out);
  // Walk down: const _ : () = { impl ... { fn ... { match self { PAT => { BODY } } } } } ;
  const TokenStream* s = &head;
  // Takes the last group of the kind, not the first, because in a match arm the pattern `S { name:
  // __binding_0, }` brings its own braces ahead of the body. The result is null when there is no
  // such group, and otherwise points into the stream it was given, so `head` must outlive the
  // walk.
  auto last_group = [](const TokenStream& ts, Delimiter d) -> const TokenTree* {
    const TokenTree* g = nullptr;
    for (const TokenTree& t : ts)
      if (t.is_group(d)) g = &t;
    return g;
  };
  // The four steps enter the `const _` block, the impl, the function and the match. After them `s`
  // is the content of the match, and one more `last_group` call yields the body of the arm. A
  // change in how deeply the implementation is nested needs a new count here.
  for (int depth = 0; depth < 4; ++depth) {
    const TokenTree* g = last_group(*s, Delimiter::Brace);
    ASSERT_TRUE(g) << print_tokens(head);
    s = &g->stream();
  }
  const TokenTree* body = last_group(*s, Delimiter::Brace);
  ASSERT_TRUE(body);
  // Code identifiers are numbered by a running counter, so their numbers depend on the cases that
  // ran before. Masking turns them into `__code_A`, `__code_B` and so on, which lets the table
  // name them and still tell two of them apart.
  EXPECT_TRUE(same_as(mask_code_idents(body->stream()), c.arm)) << c.item;
}

// A refused attribute costs its own statement, not the arm: in `FieldNotesByType` the fields `a`,
// `b` and `c` give their calls while `d`, `e` and `f` each give `{ unreachable!(); }`. Field `d`
// fails inside its `if let`, since a `bool` under an `Option` is not taken as a flag. Qualified
// paths matter as well: labels accept `tessoc_errors::MultiSpan`, notes accept
// `tessoc_span::MultiSpan`, and both accept the bare name. Without a slug the whole arm shrinks to
// one `{ unreachable!(); }`, as in `CodeWithoutSlug`.
const BodyCase kBodyCases[] = {
    {"ArgumentsBeforeAttributes", "#[diag(s)] struct S { #[primary_span] span: Span, name: String }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "diag.arg(stringify!(name), __binding_1); diag.span(__binding_0); diag",
     {}},
    {"PrimarySpanOnVecAndOption", "#[diag(s)] struct S { #[primary_span] a: Vec<Span>, #[primary_span] b: Option<Span> }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "diag.span(__binding_0.clone()); if let Some(__binding_1) = __binding_1 { diag.span(__binding_1); } diag",
     {}},
    {"CodeAndTypeNotes",
     "/// doc\n#[diag(s, code = E0123)] #[note] #[help_once(h)] #[warning] struct S {}",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "diag.code(E0123); diag.note(crate::fluent_generated::_subdiag::note); "
     "diag.help_once(crate::fluent_generated::h); diag.warn(crate::fluent_generated::_subdiag::warn); ; diag",
     {}},
    {"FieldNotesByType",
     "#[diag(s)] struct S { #[note] a: Span, #[note(n)] b: (), #[help] c: bool, #[warning] d: Option<bool>, "
     "#[label] e: tessoc_span::MultiSpan, #[note] f: tessoc_errors::MultiSpan }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "diag.span_note(__binding_0, crate::fluent_generated::_subdiag::note); "
     "diag.note(crate::fluent_generated::n); "
     "if __binding_2 { diag.help(crate::fluent_generated::_subdiag::help); } "
     "if let Some(__binding_3) = __binding_3 { { unreachable!(); } } { unreachable!(); } { unreachable!(); } diag",
     {"error: derive(Diagnostic): the `#[warning]` attribute can only be applied to fields of type `Span`, `MultiSpan`, "
      "`bool` or `()` @`#[warning]`",
      "error: derive(Diagnostic): the `#[label]` attribute can only be applied to fields of type `Span` or `MultiSpan` "
      "@`#[label]`",
      "error: derive(Diagnostic): the `#[note]` attribute can only be applied to fields of type `Span`, `MultiSpan`, "
      "`bool` or `()` @`#[note]`"}},
    {"LabelThenPrimarySpan", "#[diag(s)] struct S { #[label(l)] #[primary_span] sp: Span, #[skip_arg] x: Option<u8> }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "diag.span_label(__binding_0, crate::fluent_generated::l); diag.span(__binding_0); "
     "if let Some(__binding_1) = __binding_1 { } diag",
     {"error: derive(Diagnostic): `#[primary_span]` must be placed before labels, since it overwrites the span of the "
      "diagnostic @`#[primary_span]`"}},
    {"Suggestions",
     "#[diag(s)] struct S { #[suggestion(a, code = \"{name}\", applicability = \"machine-applicable\")] x: Span, "
     "#[suggestion(b, code = \"y\", style = \"short\")] y: (Applicability, Span), "
     "#[subdiagnostic] z: Sub, name: String }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "let __code_A = [format!(\"{name}\", name = __binding_3)].into_iter(); "
     "let __code_B = [format!(\"y\")].into_iter(); ; "
     "diag.arg(stringify!(name), __binding_3); "
     "diag.span_suggestions_with_style(__binding_0, crate::fluent_generated::a, __code_A, "
     "tessoc_errors::Applicability::MachineApplicable, tessoc_errors::SuggestionStyle::ShowCode); "
     "diag.span_suggestions_with_style(__binding_1.1, crate::fluent_generated::b, __code_B, __binding_1.0, "
     "tessoc_errors::SuggestionStyle::HideCodeInline); "
     "diag.subdiagnostic(__binding_2); diag",
     {}},
    {"SuggestionTypeErrors",
     "#[diag(s)] struct S { #[suggestion(a, code = \"x\")] v: Vec<Span>, #[suggestion(b, code = \"x\")] w: (Span, String), "
     "#[suggestion(c, code = \"x\")] t: (Span,), #[suggestion(d, code = \"x\")] u: String }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "for __binding_0 in __binding_0 { { unreachable!(); } } { unreachable!(); } { unreachable!(); } "
     "{ unreachable!(); } diag",
     {"error: derive(Diagnostic): `#[suggestion(...)]` is not a valid attribute @`#[suggestion(a, code = \"x\")]`",
      "note: `#[suggestion(...)]` applied to `Vec` field is ambiguous",
      "help: to show a suggestion consisting of multiple parts, use a `Subdiagnostic` annotated with "
      "`#[multipart_suggestion(...)]`",
      "help: to show a variable set of suggestions, use a `Vec` of `Subdiagnostic`s annotated with `#[suggestion(...)]`",
      "error: derive(Diagnostic): wrong types for suggestion @`String`",
      "help: `#[suggestion(...)]` on a tuple field must be applied to fields of type `(Span, Applicability)`",
      "error: derive(Diagnostic): wrong types for suggestion @`(Span,)`",
      "help: `#[suggestion(...)]` on a tuple field must be applied to fields of type `(Span, Applicability)`",
      "error: derive(Diagnostic): wrong field type for suggestion @`#[suggestion(d, code = \"x\")] u: String`",
      "help: `#[suggestion(...)]` should be applied to fields of type `Span` or `(Span, Applicability)`"}},
    {"StaticApplicabilityOnTupleField",
     "#[diag(s)] struct S { #[suggestion(a, code = \"x\", applicability = \"unspecified\")] t: (Span, Applicability) }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "let __code_A = [format!(\"x\")].into_iter(); ; "
     "diag.span_suggestions_with_style(__binding_0.0, crate::fluent_generated::a, __code_A, __binding_0.1, "
     "tessoc_errors::SuggestionStyle::ShowCode); diag",
     {"error: derive(Diagnostic): attribute specified multiple times "
      "@`#[suggestion(a, code = \"x\", applicability = \"unspecified\")]`",
      "note: previously specified here @`Applicability`"}},
    {"DiagArgumentErrors",
     "#[diag(s, other)] #[diag(t, other = 1, code = E0123)] #[label] #[multipart_suggestion(m)] struct S {}",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "{ unreachable!(); } { unreachable!(); } ; diag",
     {"error: derive(Diagnostic): diagnostic slug must be the first argument @`)`",
      "error: derive(Diagnostic): attribute specified multiple times @`t`", "note: previously specified here @`s`",
      "error: derive(Diagnostic): unknown argument @`other`", "note: only the `code` parameter is valid after the slug",
      "error: derive(Diagnostic): `#[label]` is not a valid attribute @`#[label]`",
      "help: `#[label]` and `#[suggestion]` can only be applied to fields",
      "error: derive(Diagnostic): `#[multipart_suggestion(...)]` is not a valid attribute @`#[multipart_suggestion(m)]`",
      "help: consider creating a `Subdiagnostic` instead"}},
    {"TupleStructure", "#[diag(s)] struct S(u8, #[primary_span] Span);",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; diag.span(__binding_1); diag",
     {"error: derive(Diagnostic): tuple structs are not supported @`u8`"}},
    {"LabelOnAnEarlierFieldThanThePrimarySpan", "#[diag(s)] struct S { #[label(l)] a: Span, #[primary_span] b: Span }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "diag.span_label(__binding_0, crate::fluent_generated::l); diag.span(__binding_1); diag",
     {}},
    {"DefaultSlugsAndMultiSpans",
     "#[diag(s)] #[help_once] struct S { #[warning] a: Span, #[note] b: tessoc_span::MultiSpan, #[note] c: MultiSpan, "
     "#[label] d: tessoc_errors::MultiSpan, #[label] e: MultiSpan }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "diag.help_once(crate::fluent_generated::_subdiag::help_once); ; "
     "diag.span_warn(__binding_0, crate::fluent_generated::_subdiag::warn); "
     "diag.span_note(__binding_1, crate::fluent_generated::_subdiag::note); "
     "diag.span_note(__binding_2, crate::fluent_generated::_subdiag::note); "
     "diag.span_label(__binding_3, crate::fluent_generated::_subdiag::label); "
     "diag.span_label(__binding_4, crate::fluent_generated::_subdiag::label); diag",
     {}},
    {"SpanElementTwiceInASuggestionTuple",
     "#[diag(s)] struct S { #[suggestion(a, code = \"x\")] t: (Span, Span, Applicability) }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "let __code_A = [format!(\"x\")].into_iter(); ; "
     "diag.span_suggestions_with_style(__binding_0.0, crate::fluent_generated::a, __code_A, __binding_0.2, "
     "tessoc_errors::SuggestionStyle::ShowCode); diag",
     {"error: derive(Diagnostic): attribute specified multiple times @`Span`", "note: previously specified here @`Span`"}},
    {"CodeWithoutSlug", "#[diag(code = E0123)] #[suggestion(a, code = \"x\")] struct S {}", "{ unreachable!(); }",
     {"error: derive(Diagnostic): `#[suggestion(...)]` is not a valid attribute @`#[suggestion(a, code = \"x\")]`",
      "help: `#[label]` and `#[suggestion]` can only be applied to fields",
      "error: derive(Diagnostic): diagnostic slug not specified @item",
      "help: specify the slug as the first argument to the `#[diag(...)]` attribute, such as "
      "`#[diag(hir_analysis_example_error)]`"}},
    {"WrappersOfVecOptionAndBoolFields",
     "#[diag(s)] struct S { #[subdiagnostic] a: Vec<Sub>, #[note] b: Option<Span>, #[skip_arg] c: bool, "
     "#[primary_span] d: Vec<String> }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "for __binding_0 in __binding_0 { diag.subdiagnostic(__binding_0); } "
     "if let Some(__binding_1) = __binding_1 { diag.span_note(__binding_1, crate::fluent_generated::_subdiag::note); } "
     "if __binding_2 { } { unreachable!(); } diag",
     {"error: derive(Diagnostic): the `#[primary_span]` attribute can only be applied to fields of type `Span` or "
      "`MultiSpan` @`#[primary_span]`"}},
    {"SecondCodeStillGenerated", "#[diag(s, code = E0123, code = E0124)] struct S {}",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "diag.code(E0123); diag.code(E0124); ; diag",
     {"error: derive(Diagnostic): attribute specified multiple times @`code`", "note: previously specified here @`code`"}},
    {"SuggestionOnOptionWithAnUnknownReference",
     "#[diag(s)] struct S { #[suggestion(a, code = \"{nope}\", style = \"tool-only\")] sp: Option<Span> }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); "
     "let __code_A = [format!(\"{nope}\", nope = \"{#field}\")].into_iter(); ; "
     "if let Some(__binding_0) = __binding_0 { diag.span_suggestions_with_style(__binding_0, crate::fluent_generated::a, "
     "__code_A, tessoc_errors::Applicability::Unspecified, tessoc_errors::SuggestionStyle::CompletelyHidden); } diag",
     {"error: derive(Diagnostic): `nope` doesn't refer to a field on this type @`\"{nope}\"`"}},
    {"UnknownFieldAttribute", "#[diag(s)] struct S { #[foo] a: u8, #[primary_span] b: String }",
     "let mut diag = tessoc_errors::Diag::new(dcx, level, crate::fluent_generated::s); ; "
     "{ unreachable!(); } { unreachable!(); } diag",
     {"error: derive(Diagnostic): `#[foo]` is not a valid attribute @`#[foo]`",
      "error: derive(Diagnostic): the `#[primary_span]` attribute can only be applied to fields of type `Span` or "
      "`MultiSpan` @`#[primary_span]`"}},
};


// Differs from the Diagnostic arm in two places. The slug goes into a `primary_message` call at
// the head of the arm, and `let __code_A` stands after the lone `;`, not before it. The argument
// `n` still precedes the suggestion of `sp`, although `sp` is declared first.
TEST(LintDiagnosticDerive, PrimaryMessageFirstAndCodeInitsAfterThePreamble) {
  CrateName crate(nullptr);
  Output r = run(&lint_diagnostic_derive,
              "#[diag(lint_x)] #[note] struct S { #[suggestion(s, code = \"c\")] sp: Span, n: u8 }");
  EXPECT_TRUE(r.reports.empty());
  EXPECT_TRUE(same_as(mask_code_idents(before_tests(r.out)),
                      lint_impl("S { sp: __binding_0, n: __binding_1, } => { "
                                "diag.primary_message(crate::fluent_generated::lint_x); "
                                "diag.note(crate::fluent_generated::_subdiag::note); ; "
                                "let __code_A = [format!(\"c\")].into_iter(); "
                                "diag.arg(stringify!(n), __binding_1); "
                                "diag.span_suggestions_with_style(__binding_0, crate::fluent_generated::s, __code_A, "
                                "tessoc_errors::Applicability::Unspecified, tessoc_errors::SuggestionStyle::ShowCode); "
                                "diag }")));
}

// Unlike the Diagnostic derive, the lint derive keeps the arm when the slug is absent: the first
// `{ unreachable!(); }` stands where `primary_message` would be, the second replaces the refused
// `primary_span` statement, and the closing `diag` remains.
TEST(LintDiagnosticDerive, MissingSlugKeepsTheStatementsAndRefusesPrimarySpan) {
  CrateName crate(nullptr);
  Output r = run(&lint_diagnostic_derive, "struct S { #[primary_span] sp: Span }");
  // Compares the full output without `before_tests`, which also proves that no test is generated
  // for an item without a slug.
  EXPECT_TRUE(same_as(r.out, lint_impl("S { sp: __binding_0, } => { { unreachable!(); } ; { unreachable!(); } diag }")));
  // The error about the field comes ahead of the one about the slug, the reverse of their places
  // in the generated arm. The order of reports follows the order of the derive's checks, not that
  // of its output.
  EXPECT_EQ(r.reports, (std::vector<std::string>{
                           "error: derive(Diagnostic): `#[primary_span]` is not a valid attribute @`#[primary_span]`",
                           "help: the `primary_span` field attribute is not valid for lint diagnostics",
                           "error: derive(Diagnostic): diagnostic slug not specified @item",
                           "help: specify the slug as the first argument to the attribute, such as "
                           "`#[diag(casebench_example)]`",
                       }));
}

// Shows that variants stand on their own. `B` has no slug, so its arm is a bare `{ unreachable!();
// }`, while `A` and `C` are generated in full. Bindings start again at `__binding_0` in each arm.
// The doc comment is reported on an enumeration, whereas the structure in `CodeAndTypeNotes`
// carries one without any report.
TEST(DiagnosticDerive, EnumerationArmsTypeAttributesAndMissingSlugs) {
  CrateName crate(nullptr);
  Output r = run(&diagnostic_derive,
              "/// doc\nenum S { #[diag(a)] A { x: u8 }, B(#[primary_span] Span), #[diag(c)] C { #[subdiagnostic] y: T } }");
  EXPECT_TRUE(same_as(
      r.out, diag_impl(std::string("S::A { x: __binding_0, } => { ") + kNew +
                       "a); ; diag.arg(stringify!(x), __binding_0); diag } "
                       "S::B(__binding_0,) => { { unreachable!(); } } "
                       "S::C { y: __binding_0, } => { " +
                       kNew + "c); ; diag.subdiagnostic(__binding_0); diag }")));
  // The report for `B` points at the variant's name, where the same error on a structure covers
  // the whole item, so the reader can tell which variant lacks the slug.
  EXPECT_EQ(r.reports, (std::vector<std::string>{
                           "error: derive(Diagnostic): unsupported type attribute for diagnostic derive enum @`/// doc`",
                           "error: derive(Diagnostic): diagnostic slug not specified @`B`",
                           "help: specify the slug as the first argument to the `#[diag(...)]` attribute, such as "
                           "`#[diag(hir_analysis_example_error)]`",
                       }));
  // A `subdiagnostic` field anywhere suppresses every test; no variants, no arms.
  EXPECT_TRUE(same_as(run(&diagnostic_derive, "enum S {}").out, diag_impl("")));
}

// The cases fix the rule: a crate name is looked at only if it starts with `tessoc_`, and the slug
// must then start with the remainder. The underscore after the remainder is not demanded, so
// `widgetsbad` passes for `tessoc_widgets` even though the help text speaks of `widgets_...`. The
// remainder counts in full: `hir_x` fails for `tessoc_hir_analysis`.
TEST(DiagnosticDerive, SlugsCheckedAgainstTessocCrateNames) {
  struct Case {
    const char* crate;
    const char* slug;
    bool mismatch;
  } cases[] = {
      {nullptr, "gadgets_bad_size", false}, {"widgets", "gadgets_bad_size", false},
      {"other_widgets", "gadgets_bad_size", false}, {"tessoc_widgets", "gadgets_bad_size", true},
      {"tessoc_widgets", "widgetsbad", false}, {"tessoc_widgets", "widgets_bad_size", false},
      {"tessoc_hir_analysis", "hir_x", true},
  };
  for (const Case& c : cases) {
    // Lives for one turn of the loop, so the variable is unset again before the next case sets its
    // own, also when the turn ends through `continue`.
    CrateName crate(c.crate);
    Output r = run(&diagnostic_derive, std::string("#[diag(") + c.slug + ")] struct S {}");
    if (!c.mismatch) {
      // Just the absence of reports is checked here, since the output of an accepted slug also
      // holds a numbered test.
      EXPECT_TRUE(r.reports.empty()) << c.slug;
      continue;
    }
    // A mismatch discards the arm's content and also the test, hence the comparison with the full
    // output.
    EXPECT_TRUE(same_as(r.out, diag_impl("S {} => { { unreachable!(); } }"))) << c.slug;
    // Seven is the length of `tessoc_`, so `tessoc_hir_analysis` leaves `hir_analysis`. A null
    // crate name must not get this far, as building a string from it is undefined; the two
    // mismatch cases both have a name with the prefix.
    std::string rest = std::string(c.crate).substr(7);
    EXPECT_EQ(r.reports, (std::vector<std::string>{
                             std::string("error: derive(Diagnostic): diagnostic slug and crate name do not match @`") + c.slug + "`",
                             std::string("note: slug is `") + c.slug + "` but the crate name is `" + c.crate + "`",
                             "help: expected a slug starting with `" + rest + "_...`",
                         }));
  }
}

TEST(DiagnosticDerive, TestsNumberedInOrderAndListEveryNamedField) {
  CrateName crate(nullptr);
  Output r = run(&diagnostic_derive, "enum S { #[diag(a)] A { x: u8 }, #[diag(a)] B { y: u8, z: u8, r#type: u8 } }");
  std::vector<std::string> names;
  std::vector<std::string> lists;
  for (size_t i = 0; i + 3 < r.out.size(); ++i)
    if (r.out[i].is_ident("fn")) {
      names.emplace_back(r.out[i + 1].ident_text());
      lists.push_back(print_tokens(r.out[i + 3].stream()));
    }
  ASSERT_EQ(names.size(), 2u);
  size_t n = std::stoul(names[0].substr(sizeof("verify_a_") - 1));
  EXPECT_EQ(names[1], "verify_a_" + std::to_string(n + 1));
  // A raw field is listed as the variable its argument sets, without `r#`.
  const std::string list = print_tokens(testing::lex_ok("let variables = [\"x\", \"y\", \"z\", \"type\"];"));
  for (const auto& l : lists) EXPECT_TRUE(l.starts_with(list)) << l;
}

// The name of the generated test is built from a slug that is a single identifier, which
// `first::second` is not, so the expansion is aborted instead of an error being reported. A
// `subdiagnostic` field suppresses the tests, the name is never needed, and the same path slug
// goes through.
TEST(DiagnosticDerive, PathSlugStopsTheInvocationUnlessNoTestIsMade) {
  CrateName crate(nullptr);
  try {
    run(&diagnostic_derive, "#[diag(first::second)] struct S {}");
    // Reached only if `run` returns normally, which must count as a failure.
    ADD_FAILURE();
  } catch (const AbortExpansion& e) {
    EXPECT_EQ(e.message, "called `Option::unwrap()` on a `None` value");
  }
  EXPECT_NO_THROW(run(&diagnostic_derive, "#[diag(first::second)] struct S { #[subdiagnostic] s: T }"));
}

// Each token with the source text its span covers ("" at the call site), in
// order; a group is "group@..." followed by its contents.
void spanned_texts(const TokenStream& ts, std::string_view item, std::vector<std::string>& out) {
  // Depth first: a group's own entry comes before its contents, and nothing marks where the group
  // ends. `stringify!(size),` therefore reads as stringify, !, group, size and then the comma.
  for (const TokenTree& t : ts) {
    const Span sp = t.span();
    // `lo` and `hi` are offsets into the item's text, so `item` must be the very text the derive
    // was run on. A call-site span covers no text and must not be used to cut one out.
    const std::string text = sp.is_call_site() ? "" : std::string(item.substr(sp.lo, sp.hi - sp.lo));
    if (t.is_group()) {
      out.push_back(std::string("group@") + text);
      spanned_texts(t.stream(), item, out);
    } else {
      // The printer works on streams, so the single token is wrapped in one before it is printed.
      out.push_back(print_tokens(TokenStream(std::vector<TokenTree>{t})) + "@" + text);
    }
  }
}

// Type errors of a message argument point at the field's name and type, and
// the clone of a Vec primary span at the element type; the rest is generated.
TEST(DiagnosticDerive, SpansOfArgumentsAndOfTheClonedPrimarySpan) {
  CrateName crate(nullptr);
  const std::string item = "#[diag(s)] struct S { size: u32, #[primary_span] sp: Vec<Span> }";
  Output r = run(&diagnostic_derive, item);
  std::vector<std::string> texts;
  spanned_texts(before_tests(r.out), item, texts);
  std::string joined;
  // The blank after each entry lets one `find` demand a run of neighbouring tokens together with
  // their spans.
  for (const auto& t : texts) joined += t + " ";
  // Of all the tokens in this statement, just `size` inside `stringify!` and the binding carry
  // source positions, the field's name and its type `u32`. The binding has to keep the type's
  // span, or a compiler error about an unsuitable argument type would not point at the field.
  EXPECT_NE(joined.find("diag@ .@ arg@ group@ stringify@ !@ group@ size@size ,@ __binding_0@u32 ;@ "), std::string::npos) << joined;
  // Here the dot, `clone` and its parentheses all cover `Span`, the type inside the `Vec`, while
  // the binding itself stays at the call site.
  EXPECT_NE(joined.find("diag@ .@ span@ group@ __binding_1@ .@Span clone@Span group@Span ;@ "), std::string::npos) << joined;
}

// GoogleTest wants the names of parameterised tests to be unique and alphanumeric, so the `name`
// of a new case should be one unused word without blanks or hyphens.
INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticBody, ::testing::ValuesIn(kBodyCases), testing::case_name);

}  // namespace
}  // namespace tessoc::macros::diagnostics

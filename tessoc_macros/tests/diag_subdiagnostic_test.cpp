// Subdiagnostic: one arm per variant with the field attributes' code, the
// arguments stored around the message statements and their calls; misuse is
// reported through the host at the offending tokens.
#include <gtest/gtest.h>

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

// Holds both results of one derive call, so a case can check the generated tokens and the reported
// problems together. The two are independent: several misuse cases still expect a complete arm
// next to their errors.
struct Output {
  // The whole generated implementation, including the wrapper that subdiag_impl spells out, and
  // not just the match arms.
  TokenStream out;
  // "level: text", followed for a part with a span by " @`source`" (the
  // covered text), "@item" for the whole item, or " @before`c`" for an empty
  // span just before the character c.
  std::vector<std::string> reports;
};

// Runs the derive on one item given as source text and gathers everything a test compares. Nothing
// is caught here, so an AbortExpansion thrown on the way leaves this function and no Output is
// returned; StopsTheInvocation depends on that.
Output run(std::string_view item) {
  // A new host for each call keeps the reports of one item out of the next one's list. This
  // matters in StopsTheInvocation, which calls run repeatedly inside a single test.
  OfflineHost host;
  // The list of reports starts empty because the derive has to run first: it records its problems
  // in the host as it goes, and they are read out on the next line.
  Output r{subdiagnostic_derive(host, testing::shape_of(item)), {}};
  // The item text is passed again because a report names its position by quoting the source it
  // covers. For example, the error for a `#[help]` without a slug ends in " @`#[help]`". The last
  // argument is the suffix used when the span is the whole item.
  r.reports = testing::reports(host, item, " @item");
  return r;
}

// The implementation for `S` around the match arms.
std::string subdiag_impl(const std::string& arms) {
  // The type name is fixed to `S` and takes no generics, so an item compared through this function
  // has to be declared that way. The four closing braces after the arms end, in order, the match,
  // the function, the impl and the const block. An item with several variants passes its arms as
  // one string, one after the other in declaration order.
  return "const _: () = { impl tessoc_errors::Subdiagnostic for S { fn add_to_diag<__G>(self, "
         "diag: &mut tessoc_errors::Diag<'_, __G>,) where __G: tessoc_errors::EmissionGuarantee, "
         "{ match self { " +
         arms + " } } } };";
}

// One row of the table: an item, and the exact output and reports it must lead to. It is an
// aggregate filled by position, so moving a member means reordering each row; three neighbouring
// members share the type `const char*`, and the compiler would not notice a swap.
struct Case {
  const char* name;
  // Source text of a struct or enum called `S`. Its exact spelling matters beyond parsing, since
  // expected reports quote pieces of it, such as "@`#[primary_span = 1]`" with its spaces.
  const char* item;
  // Fields are bound by position from zero, whatever their attributes: in `S { sp: Span, n: u8 }`
  // sp is `__binding_0` and n is `__binding_1`. A struct's pattern starts with `S`, an enum's with
  // `S::` and the variant. An arm can be expected empty, as for a variant without a kind.
  const char* arms;  // the match arms of the implementation for `S`
  // Expected reports in the order they are made; an empty list demands that nothing was reported.
  // Notes and helps are entries of their own following their error, so one misuse may need two or
  // three strings.
  std::vector<std::string> reports;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Case. Without it, a parameter would be printed as a dump of its bytes, pointers included,
// which is unreadable and changes between runs.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The fixture carries no state; everything a case needs comes from its parameter and from the host
// created in run.
class SubdiagnosticDerive : public ::testing::TestWithParam<Case> {};

// Both checks are non-fatal EXPECTs, so a case with wrong reports still shows whether its tokens
// match, and the other way round.
TEST_P(SubdiagnosticDerive, Generates) {
  const Case& c = GetParam();
  Output r = run(c.item);
  // Compares whole vectors, so a missing, additional or reordered report fails as surely as a
  // wrong text.
  EXPECT_EQ(r.reports, c.reports);
  // Only the generated side is masked. The expected arms must therefore already use the masked
  // names, `__code_A`, `__code_B` and so on, lettered by first appearance: where a part's code is
  // emitted before a suggestion's, the part gets A and the suggestion B. The item is streamed so
  // that a failure shows its input.
  EXPECT_TRUE(same_as(mask_code_idents(r.out), subdiag_impl(c.arms))) << c.item;
}

// Works by joining adjacent string literals, so slug has to be a literal and not a variable.
// MSG("n") yields `let __message = diag.eagerly_translate(crate::fluent_generated::n);` without
// surrounding spaces; the strings next to it bring their own.
#define MSG(slug) "let __message = diag.eagerly_translate(crate::fluent_generated::" slug ");"
// Shared prefix of the error entries, joined to the literal after it. Notes and helps spell out
// their own level instead. Because neighbouring literals merge, a comma left out between two
// reports would still compile and turn them into one entry.
#define E "error: derive(Diagnostic): "

// In an arm with a kind, the code strings are built first, then comes the field attributes' code,
// then store_args, the arguments, a message and call per kind in attribute order, and
// restore_args. Misuse often leaves `unreachable!()` in place of one statement while the rest of
// the arm is still generated. With an `#[applicability]` field and suggestions a, b and c, where
// only a has a static value, a uses that value, b takes the field's binding, and c falls back to
// `Unspecified`, because the field is used up once.
const Case kCases[] = {
    // Calls by kind, with and without a primary span, and with `no_span`.
    {"SpannedCallsInAttributeOrder",
     "#[label(l)] #[note(a)] #[note(b)] #[help_once(h)] #[warning(w)] struct S { #[primary_span] sp: Span, n: u8 }",
     "S { sp: __binding_0, n: __binding_1, } => { diag.store_args(); diag.arg(stringify!(n), __binding_1); " MSG(
         "l") " diag.span_label(__binding_0, __message); " MSG("a") " diag.span_note(__binding_0, __message); " MSG("b")
         " diag.span_note(__binding_0, __message); " MSG("h") " diag.span_help_once(__binding_0, __message); " MSG(
             "w") " diag.span_warn(__binding_0, __message); diag.restore_args(); }",
     {}},
    {"NoSpanDropsTheSpanButALabelKeepsIt",
     "#[label(l, no_span)] #[note(n, no_span)] #[help(h)] #[suggestion(s, no_span, code = \"x\")] "
     "struct S { #[primary_span] sp: Span }",
     "S { sp: __binding_0, } => { let __code_A = [format!(\"x\")].into_iter(); diag.store_args(); " MSG(
         "l") " diag.label(__binding_0, __message); " MSG("n") " diag.note(__message); " MSG("h")
         " diag.span_help(__binding_0, __message); " MSG(
             "s") " diag.suggestions_with_style(__binding_0, __message, __code_A, "
                  "tessoc_errors::Applicability::Unspecified, tessoc_errors::SuggestionStyle::ShowCode); "
                  "diag.restore_args(); }",
     {}},
    {"WithoutPrimarySpan",
     "#[note(n)] #[label(l)] #[suggestion(s, code = \"{x}\")] struct S { x: u8 }",
     "S { x: __binding_0, } => { let __code_A = [format!(\"{x}\", x = __binding_0)].into_iter(); "
     "diag.store_args(); diag.arg(stringify!(x), __binding_0); " MSG("n") " diag.note(__message); " MSG(
         "l") " unreachable!(); " MSG("s") " unreachable!(); diag.restore_args(); }",
     {E "label without `#[primary_span]` field @item", E "suggestion without `#[primary_span]` field @item"}},
    // Kind lists: none, only sub-diagnostic fields, no slug.
    {"StructureWithoutKind", "struct S { x: u8 }", "S { x: __binding_0, } => { { unreachable!(); } }",
     {E "subdiagnostic kind not specified @`S`"}},
    {"EnumerationVariantWithoutKindAddsNothing",
     "/// doc\nenum S { /// doc\nA { /// doc\nx: u8 }, #[note(n)] B }",
     "S::A { x: __binding_0, } => {} S::B => { diag.store_args(); " MSG("n") " diag.note(__message); "
     "diag.restore_args(); }",
     {}},
    {"EnumerationTypeAttribute", "#[note(n)] /// doc\nenum S { #[note(n)] A }",
     "S::A => { diag.store_args(); " MSG("n") " diag.note(__message); diag.restore_args(); }",
     {E "unsupported type attribute for subdiagnostic enum @`#[note(n)]`"}},
    {"OnlySubdiagnosticFields", "struct S { #[subdiagnostic] a: T, b: u8, #[subdiagnostic] c: Option<T> }",
     "S { a: __binding_0, b: __binding_1, c: __binding_2, } => { __binding_0.add_to_diag(diag); "
     "if let Some(__binding_2) = __binding_2 { __binding_2.add_to_diag(diag); } diag.store_args(); "
     "diag.arg(stringify!(b), __binding_1); diag.restore_args(); }",
     {}},
    {"ParserErrorOfAKindReplacesOnlyItsVariantsArm", "enum S { #[note(n, \"x\")] A, #[help(h)] B }",
     "S::A => { ::core::compile_error! { \"expected identifier\" } } S::B => { diag.store_args(); " MSG(
         "h") " diag.help(__message); diag.restore_args(); }",
     {}},
    {"KindWithoutSlug", "#[note(n)] #[help] struct S {}", "S {} => { { unreachable!(); } }",
     {E "diagnostic slug must be first argument of a `#[help(...)]` attribute @`#[help]`"}},
    // Suggestions and their applicability.
    {"ApplicabilityFieldGoesToTheFirstSuggestionWithoutAStaticValue",
     "#[suggestion(a, code = \"x\", applicability = \"has-placeholders\")] #[suggestion(b, code = \"y\")] "
     "#[suggestion(c, code = \"z\")] struct S { #[primary_span] sp: Span, #[applicability] app: Applicability }",
     "S { sp: __binding_0, app: __binding_1, } => { let __code_A = [format!(\"x\")].into_iter(); "
     "let __code_B = [format!(\"y\")].into_iter(); let __code_C = [format!(\"z\")].into_iter(); "
     "diag.store_args(); " MSG("a") " diag.span_suggestions_with_style(__binding_0, __message, __code_A, "
     "tessoc_errors::Applicability::HasPlaceholders, tessoc_errors::SuggestionStyle::ShowCode); " MSG(
         "b") " diag.span_suggestions_with_style(__binding_0, __message, __code_B, __binding_1, "
              "tessoc_errors::SuggestionStyle::ShowCode); " MSG(
                  "c") " diag.span_suggestions_with_style(__binding_0, __message, __code_C, "
                       "tessoc_errors::Applicability::Unspecified, tessoc_errors::SuggestionStyle::ShowCode); "
                       "diag.restore_args(); }",
     {}},
    {"ApplicabilityFieldWithOnlyStaticValues",
     "#[suggestion(a, code = \"x\", applicability = \"maybe-incorrect\", style = \"tool-only\")] "
     "struct S { #[primary_span] sp: Span, #[applicability] app: Applicability }",
     "S { sp: __binding_0, app: __binding_1, } => { let __code_A = [format!(\"x\")].into_iter(); "
     "diag.store_args(); " MSG("a") " diag.span_suggestions_with_style(__binding_0, __message, __code_A, "
     "tessoc_errors::Applicability::MaybeIncorrect, tessoc_errors::SuggestionStyle::CompletelyHidden); "
     "diag.restore_args(); }",
     {E "`#[applicability]` has no effect if all `#[suggestion]`/`#[multipart_suggestion]` attributes have a static "
        "`applicability = \"...\"` @`#[applicability]`"}},
    {"ApplicabilityAndPrimarySpanMisused",
     "#[note(n)] struct S { #[applicability] a: Applicability, #[primary_span] b: Option<Span>, "
     "#[primary_span] c: Span, #[primary_span] d: Span }",
     "S { a: __binding_0, b: __binding_1, c: __binding_2, d: __binding_3, } => { "
     "if let Some(__binding_1) = __binding_1 { { unreachable!(); } } diag.store_args(); " MSG(
         "n") " diag.span_note(__binding_2, __message); diag.restore_args(); }",
     {E "`#[applicability]` is only valid on suggestions @`#[applicability]`",
      E "`#[primary_span]` is not a valid attribute @`#[primary_span]`", "note: there must be exactly one primary span",
      E "attribute specified multiple times @`#[primary_span]`", "note: previously specified here @`#[primary_span]`"}},
    {"PrimarySpanOnVecWithASuggestion",
     "#[suggestion(s, code = \"x\")] struct S { #[primary_span] v: Vec<Span>, #[applicability] a: String }",
     "S { v: __binding_0, a: __binding_1, } => { let __code_A = [format!(\"x\")].into_iter(); "
     "for __binding_0 in __binding_0 { { unreachable!(); } } { unreachable!(); } diag.store_args(); " MSG(
         "s") " unreachable!(); diag.restore_args(); }",
     {E "`#[primary_span]` is not a valid attribute @`#[primary_span]`", "note: there must be exactly one primary span",
      "help: to create a suggestion with multiple spans, use `#[multipart_suggestion]` instead",
      E "the `#[applicability]` attribute can only be applied to fields of type `Applicability` @`#[applicability]`",
      E "suggestion without `#[primary_span]` field @item"}},
    // Multipart suggestions.
    {"MultipartPartsInFieldOrder",
     "#[multipart_suggestion(m, style = \"verbose\")] enum S { #[multipart_suggestion(m)] A { "
     "#[suggestion_part(code = \"({x})\")] a: Span, #[suggestion_part(code = \")\")] b: Vec<Span>, "
     "x: u8, #[applicability] app: Applicability } }",
     "S::A { a: __binding_0, b: __binding_1, x: __binding_2, app: __binding_3, } => { "
     "let mut suggestions = Vec::new(); let __code_A = format!(\"({x})\", x = __binding_2); "
     "let __code_B = format!(\")\"); suggestions.push((__binding_0, __code_A)); "
     "for __binding_1 in __binding_1 { suggestions.push((__binding_1, __code_B.clone())); } "
     "diag.store_args(); diag.arg(stringify!(x), __binding_2); " MSG(
         "m") " diag.multipart_suggestion_with_style(__message, suggestions, __binding_3, "
              "tessoc_errors::SuggestionStyle::ShowCode); diag.restore_args(); }",
     {E "unsupported type attribute for subdiagnostic enum @`#[multipart_suggestion(m, style = \"verbose\")]`"}},
    {"PrimarySpanRefusedBesideAMultipartSuggestion",
     "#[multipart_suggestion(m)] #[suggestion(s, code = \"x\")] "
     "struct S { #[primary_span] sp: Span, #[suggestion_part(code = \"y\")] p: Span }",
     "S { sp: __binding_0, p: __binding_1, } => { let mut suggestions = Vec::new(); "
     "let __code_A = format!(\"y\"); let __code_B = [format!(\"x\")].into_iter(); "
     "suggestions.push((__binding_1, __code_A)); diag.store_args(); " MSG(
         "m") " diag.multipart_suggestion_with_style(__message, suggestions, tessoc_errors::Applicability::Unspecified, "
              "tessoc_errors::SuggestionStyle::ShowCode); " MSG("s") " unreachable!(); diag.restore_args(); }",
     {E "`#[primary_span]` is not a valid attribute @`#[primary_span]`",
      "help: multipart suggestions use one or more `#[suggestion_part]`s rather than one `#[primary_span]`",
      E "suggestion without `#[primary_span]` field @item"}},
    {"MultipartWithoutParts", "#[multipart_suggestion(m)] struct S { #[suggestion_part] a: Span, "
     "#[suggestion_part(foo)] b: Span, #[suggestion_part(code = \"x\", code = \"y\")] c: String }",
     "S { a: __binding_0, b: __binding_1, c: __binding_2, } => { let mut suggestions = Vec::new(); "
     "{ unreachable!(); } diag.store_args(); " MSG(
         "m") " diag.multipart_suggestion_with_style(__message, suggestions, tessoc_errors::Applicability::Unspecified, "
              "tessoc_errors::SuggestionStyle::ShowCode); diag.restore_args(); }",
     {E "`#[suggestion_part(...)]` attribute without `code = \"...\"` @`#[suggestion_part]`",
      E "`code` is the only valid nested attribute @`foo`",
      E "`#[suggestion_part(...)]` attribute without `code = \"...\"` @`#[suggestion_part(foo)]`",
      E "the `#[suggestion_part(...)]` attribute can only be applied to fields of type `Span` or `MultiSpan` "
        "@`#[suggestion_part(code = \"x\", code = \"y\")]`"}},
    {"SuggestionPartKeysAfterTheWalk",
     "#[multipart_suggestion(m)] struct S { #[suggestion_part(code = \"x\", code = \"y\")] a: Span, "
     "#[suggestion_part(foo = 1)] b: Span }",
     "S { a: __binding_0, b: __binding_1, } => { let mut suggestions = Vec::new(); let __code_A = format!(\"x\"); "
     "suggestions.push((__binding_0, __code_A)); ::core::compile_error! { \"expected `,`\" } diag.store_args(); " MSG(
         "m") " diag.multipart_suggestion_with_style(__message, suggestions, tessoc_errors::Applicability::Unspecified, "
              "tessoc_errors::SuggestionStyle::ShowCode); diag.restore_args(); }",
     {E "attribute specified multiple times @`code`", "note: previously specified here @`code`",
      E "`code` is the only valid nested attribute @`foo`"}},
    {"SuggestionPartOutsideAMultipartSuggestion",
     "#[note(n)] struct S { #[suggestion_part] a: Span, #[suggestion_part(code = \"x\")] b: Span }",
     "S { a: __binding_0, b: __binding_1, } => { { unreachable!(); } diag.store_args(); " MSG(
         "n") " diag.note(__message); diag.restore_args(); }",
     {E "`#[suggestion_part]` is not a valid attribute @`#[suggestion_part]`",
      "help: `#[suggestion_part(...)]` is only valid in multipart suggestions, use `#[primary_span]` instead",
      E "`#[suggestion_part(...)]` is not a valid attribute @`#[suggestion_part(code = \"x\")]`",
      "help: `#[suggestion_part(...)]` is only valid in multipart suggestions"}},
    // Unknown field attributes list what the variant's kinds allow.
    {"FieldAttributeHelpLists",
     "enum S { #[note(n)] A { #[foo] a: u8, #[foo(x)] b: u8, #[primary_span = 1] c: Span }, "
     "#[multipart_suggestion(m)] B { #[foo] a: u8, #[suggestion_part(code = \"x\")] p: Span }, "
     "#[multipart_suggestion(m)] #[note(n)] C { #[foo] a: u8 }, D { #[foo] a: u8, #[subdiagnostic] s: T } }",
     "S::A { a: __binding_0, b: __binding_1, c: __binding_2, } => { { unreachable!(); } { unreachable!(); } "
     "diag.store_args(); " MSG("n") " diag.note(__message); diag.restore_args(); } "
     "S::B { a: __binding_0, p: __binding_1, } => { let mut suggestions = Vec::new(); let __code_A = format!(\"x\"); "
     "suggestions.push((__binding_1, __code_A)); diag.store_args(); " MSG(
         "m") " diag.multipart_suggestion_with_style(__message, suggestions, tessoc_errors::Applicability::Unspecified, "
              "tessoc_errors::SuggestionStyle::ShowCode); diag.restore_args(); } "
              "S::C { a: __binding_0, } => { let mut suggestions = Vec::new(); diag.store_args(); " MSG(
                  "m") " diag.multipart_suggestion_with_style(__message, suggestions, "
                       "tessoc_errors::Applicability::Unspecified, tessoc_errors::SuggestionStyle::ShowCode); " MSG(
                           "n") " diag.note(__message); diag.restore_args(); } "
                                "S::D { a: __binding_0, s: __binding_1, } => { __binding_1.add_to_diag(diag); "
                                "diag.store_args(); diag.restore_args(); }",
     {E "`#[foo]` is not a valid attribute @`#[foo]`",
      "help: only `primary_span`, `applicability` and `skip_arg` are valid field attributes",
      E "`#[foo(...)]` is not a valid attribute @`#[foo(x)]`",
      "help: only `primary_span`, `applicability` and `skip_arg` are valid field attributes",
      E "`#[primary_span = ...]` is not a valid attribute @`#[primary_span = 1]`",
      E "`#[foo]` is not a valid attribute @`#[foo]`",
      "help: only `suggestion_part`, `applicability` and `skip_arg` are valid field attributes",
      E "`#[foo]` is not a valid attribute @`#[foo]`",
      "help: only `suggestion_part, primary_span`, `applicability` and `skip_arg` are valid field attributes",
      E "multipart suggestion without any `#[suggestion_part(...)]` fields @item",
      E "`#[foo]` is not a valid attribute @`#[foo]`",
      "help: only ``, `applicability` and `skip_arg` are valid field attributes"}},
    {"SkipArgKeepsTheWrapper", "#[note(n)] struct S { #[skip_arg] a: Option<u8>, #[skip_arg] b: bool, c: u8 }",
     "S { a: __binding_0, b: __binding_1, c: __binding_2, } => { if let Some(__binding_0) = __binding_0 { } "
     "if __binding_1 { } diag.store_args(); diag.arg(stringify!(c), __binding_2); " MSG(
         "n") " diag.note(__message); diag.restore_args(); }",
     {}},
};

#undef MSG
#undef E

// Has to follow the table, whose rows ValuesIn copies. The last argument produces each test's name
// suffix; GoogleTest requires these to be unique and made of letters, digits or underscores, which
// the names in the table satisfy.
INSTANTIATE_TEST_SUITE_P(Cases, SubdiagnosticDerive, ::testing::ValuesIn(kCases), testing::case_name);

// Conditions that stop the invocation, as the host then reports them.
TEST(SubdiagnosticDerive, StopsTheInvocation) {
  // The first three items have unnamed fields where an argument would be generated, and an
  // argument is stored under its field's name. In the third, the `#[subdiagnostic]` field alone is
  // enough to make the plain `u8` beside it need one. The last three give an attributed field a
  // type whose generic arguments cannot be used: none at all, two where one is expected (hence
  // left 2, right 1), and a lifetime instead of a type.
  struct Stop {
    const char* item;
    // The complete text carried by the exception, line break and uneven indentation included.
    const char* message;
  } cases[] = {
      {"#[note(n)] struct S(u8);", "called `Option::unwrap()` on a `None` value"},
      {"enum S { #[note(n)] A(u8), B(u8) }", "called `Option::unwrap()` on a `None` value"},
      {"struct S(#[subdiagnostic] T, u8);", "called `Option::unwrap()` on a `None` value"},
      {"#[note(n)] struct S { #[primary_span] a: Option }", "expected bracketed generic arguments"},
      {"#[note(n)] struct S { #[skip_arg] a: Vec<u8, A> }", "assertion `left == right` failed\n  left: 2\n right: 1"},
      {"#[note(n)] struct S { #[skip_arg] a: Option<'a> }", "expected generic parameter to be a type generic"},
  };
  for (const Stop& c : cases) {
    // The try block sits inside the loop, so each item is run even after an earlier one has
    // stopped or failed.
    try {
      run(c.item);
      // Reached only when run returns normally, meaning the item was wrongly accepted. ADD_FAILURE
      // records that without ending the test, and the item identifies which entry it was.
      ADD_FAILURE() << c.item;
    } catch (const AbortExpansion& e) {
      // Checking the message as well as the type keeps an item from passing when it stops for a
      // different reason than the one listed.
      EXPECT_EQ(e.message, c.message) << c.item;
    }
  }
  // Without a kind or a sub-diagnostic field no argument is generated, and
  // an attribute-free malformed `Option` is never looked at.
  EXPECT_NO_THROW(run("enum S { A(u8) }"));
  // Counterpart of the fourth item above: the same bare `Option`, but without `#[primary_span]` on
  // the field. It becomes a plain argument, which needs the field's name and not its type. Only
  // the absence of an exception is checked here; the output and reports are discarded.
  EXPECT_NO_THROW(run("#[note(n)] struct S { a: Option }"));
}

}  // namespace
}  // namespace tessoc::macros::diagnostics

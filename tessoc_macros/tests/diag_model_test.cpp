// The diagnostic derives' building blocks: error texts, set-once slots,
// field-type views, the sub-diagnostic attribute grammar and code strings.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "diagnostics/error.h"
#include "diagnostics/utils.h"
#include "plugin/host.h"
#include "test_util.h"
#include "tokens/literal.h"
#include "tokens/printer.h"

namespace tessoc::macros::diagnostics {
namespace {

using plugin::OfflineHost;
using testing::lex_ok;
using testing::reports;
using testing::same_as;

// The attribute cases expect reports that quote the source, such as "@`code`", so the tokens must
// carry positions in `text`. A report is matched against that same text later, which is why the
// cases pass `c.attr` to both sides.
syntax::Attribute attr_of(std::string_view text) { return syntax::parse_whole<syntax::Attribute>(lex_ok(text, 1)); }
syntax::Type type_of(std::string_view text) { return syntax::parse_whole<syntax::Type>(lex_ok(text, 1)); }

// A builder with two fields, `name` bound to __binding_0 and `r#type` to __binding_1.
struct TwoFields final : HasFieldMap {
  // Answers from two fixed names, which makes `from_attr` and `build_format` testable without a
  // derive input. The raw field is found under `r#type`, prefix included. Other names give no
  // value, which is what leads `build_format` to report a reference to an unknown field.
  std::optional<TokenStream> get_field_binding(std::string_view name) const override {
    if (name == "name") return lex_ok("__binding_0");
    if (name == "r#type") return lex_ok("__binding_1");
    return std::nullopt;
  }
};

// The text for a refused attribute keeps its path and shows just the form of its arguments:
// nothing for `#[foo]`, `(...)` for a list and `= ...` for a value. Printing a path drops generic
// arguments, so `a::b<T>::c` becomes `a::b::c`, but keeps a leading `::`.
TEST(DiagError, MessagesAndPlaceholders) {
  EXPECT_EQ(span_err(Span::call_site(), "invalid applicability").message(),
            "derive(Diagnostic): invalid applicability");
  EXPECT_EQ(invalid_attr(attr_of("#[foo]")).message(), "derive(Diagnostic): `#[foo]` is not a valid attribute");
  EXPECT_EQ(invalid_attr(attr_of("#[foo(x, y)]")).message(),
            "derive(Diagnostic): `#[foo(...)]` is not a valid attribute");
  EXPECT_EQ(invalid_attr(attr_of("#[foo = \"x\"]")).message(),
            "derive(Diagnostic): `#[foo = ...]` is not a valid attribute");
  EXPECT_EQ(invalid_attr(attr_of("#[a::b(x)]")).message(),
            "derive(Diagnostic): `#[a::b(...)]` is not a valid attribute");
  EXPECT_EQ(path_to_string(syntax::parse_whole<syntax::Path>(lex_ok("a::b<T>::c"))), "a::b::c");
  EXPECT_EQ(path_to_string(syntax::parse_whole<syntax::Path>(lex_ok("::a::b"))), "::a::b");
  // An error that the host has already shown must not be raised a second time, so it turns into a
  // plain `{ unreachable!(); }`. An error that still holds its message becomes a `compile_error!`
  // with that text.
  EXPECT_TRUE(same_as(DiagnosticDeriveError::already_reported().to_compile_error(), "{ unreachable!(); }"));
  EXPECT_TRUE(same_as(DiagnosticDeriveError(SpannedError(Span::call_site(), "bad")).to_compile_error(),
                      "::core::compile_error! { \"bad\" }"));
}

// Later values are dropped, not stored, and each repeated set yields one error at its own span
// with a note at the first one. Three sets thus give two diagnostics, and the note of the third
// points at the first set, not at the second.
TEST(DiagError, SlotKeepsTheFirstValueAndReportsEveryLaterOne) {
  OfflineHost host;
  SpannedSlot<int> slot;
  // Three different positions, so that an error or a note placed at the wrong set can't pass by
  // chance.
  const Span first{1, 0, 1}, second{1, 5, 6}, third{1, 9, 10};
  slot.set_once(host, 1, first);
  slot.set_once(host, 2, second);
  slot.set_once(host, 3, third);
  EXPECT_EQ(slot.value(), 1);
  ASSERT_EQ(host.diagnostics().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& d = host.diagnostics()[i];
    EXPECT_EQ(d.message(), "derive(Diagnostic): attribute specified multiple times");
    EXPECT_EQ(d.span(), i == 0 ? second : third);
    // The part at index 1 is read next, so the test has to stop here if the note was not attached.
    ASSERT_EQ(d.parts().size(), 2u);
    EXPECT_EQ(d.parts()[1].message, "previously specified here");
    EXPECT_EQ(d.parts()[1].span, first);
  }
}

// The words are matched exactly, and the two tables differ. Suffixes of an attribute's name need
// their underscore and have no form for tool-only, while the `style` and `applicability` strings
// are in lower case with hyphens, so `toolonly` and `machine_applicable` are both unknown. An
// unknown word gives no value and the caller decides what to report.
TEST(DiagError, Vocabularies) {
  EXPECT_EQ(suggestion_kind_from_suffix(""), SuggestionKind::Normal);
  EXPECT_EQ(suggestion_kind_from_suffix("_verbose"), SuggestionKind::Verbose);
  for (const char* s : {"_tool-only", "_Short", "short"}) EXPECT_FALSE(suggestion_kind_from_suffix(s)) << s;
  for (const char* s : {"Normal", "toolonly"}) EXPECT_FALSE(parse_suggestion_kind(s)) << s;
  EXPECT_EQ(parse_suggestion_kind("tool-only"), SuggestionKind::ToolOnly);
  EXPECT_FALSE(parse_applicability("machine_applicable"));
  EXPECT_EQ(parse_applicability("has-placeholders"), Applicability::HasPlaceholders);
  // The one style whose Rust name doesn't resemble its word: `tool-only` becomes
  // `CompletelyHidden`.
  EXPECT_TRUE(same_as(to_suggestion_style(SuggestionKind::ToolOnly), "tessoc_errors::SuggestionStyle::CompletelyHidden"));
  EXPECT_TRUE(same_as(applicability_tokens(Applicability::MaybeIncorrect), "tessoc_errors::Applicability::MaybeIncorrect"));
  // The stem is the part of the method name that the generated calls share: `warn` serves
  // `diag.warn` as well as `diag.span_warn`, and the suggestion stem gives
  // `diag.span_suggestions_with_style`.
  SubdiagnosticKind k;
  k.tag = SubdiagnosticKind::Tag::Warn;
  EXPECT_EQ(k.method_stem(), "warn");
  k.tag = SubdiagnosticKind::Tag::Suggestion;
  EXPECT_EQ(k.method_stem(), "suggestions_with_style");
}

// Segments are compared from the last one backwards until either path runs out.
// `option::Option<T>` matches `std::option::Option` because its two segments agree, and
// `a::tessoc_span::Span` matches because the extra leading segment is never reached.
// `core::option::Option<T>` fails at its third segment, `core` against `std`. Generic arguments
// play no part, and a reference such as `&Span` is not a path at all.
TEST(DiagFieldTypes, PathMatchingFromTheEnd) {
  struct Case {
    const char* ty;
    bool span, option;
  } cases[] = {
      {"Span", true, false},
      {"tessoc_span::Span", true, false},
      {"a::tessoc_span::Span", true, false},
      {"foo::Span", false, false},
      {"Span2", false, false},
      {"&Span", false, false},
      {"Option<T>", false, true},
      {"option::Option<T>", false, true},
      {"std::option::Option<T>", false, true},
      {"core::option::Option<T>", false, false},
  };
  for (const Case& c : cases) {
    syntax::Type t = type_of(c.ty);
    EXPECT_EQ(type_matches_path(t, {"tessoc_span", "Span"}), c.span) << c.ty;
    EXPECT_EQ(type_matches_path(t, {"std", "option", "Option"}), c.option) << c.ty;
  }
  EXPECT_TRUE(type_is_unit(type_of("()")));
  // A tuple holding one unit and a unit in parentheses both differ from `()` here; neither may be
  // treated as a field without a value.
  EXPECT_FALSE(type_is_unit(type_of("((),)")));
  EXPECT_FALSE(type_is_unit(type_of("(())")));
  EXPECT_TRUE(type_is_bool(type_of("std::primitive::bool")));
}

// One layer is taken off: for `Option<Vec<Span>>` the inner type is `Vec<Span>` and the wrapping
// is the `if let` alone. The wrapper binds the same name again, so the wrapped statements can use
// the binding as if the field were plain. A plain `bool` gets an `if`, but `Option<bool>` gets no
// second test for its value.
TEST(DiagFieldTypes, InnerTypeAndWrapping) {
  struct Case {
    const char* ty;
    FieldInnerTy::Kind kind;
    const char* inner;
    const char* wrapped;  // around `x();` for the binding `__binding_2`
  } cases[] = {
      {"Option<Span>", FieldInnerTy::Kind::Option, "Span", "if let Some(__binding_2) = __binding_2 { x(); }"},
      {"std::option::Option<bool>", FieldInnerTy::Kind::Option, "bool",
       "if let Some(__binding_2) = __binding_2 { x(); }"},
      {"Option<Vec<Span>>", FieldInnerTy::Kind::Option, "Vec<Span>", "if let Some(__binding_2) = __binding_2 { x(); }"},
      {"Vec<Span>", FieldInnerTy::Kind::Vec, "Span", "for __binding_2 in __binding_2 { x(); }"},
      {"core::option::Option<Span>", FieldInnerTy::Kind::Plain, "core::option::Option<Span>", "x();"},
      {"bool", FieldInnerTy::Kind::Plain, "bool", "if __binding_2 { x(); }"},
      {"std::primitive::bool", FieldInnerTy::Kind::Plain, "std::primitive::bool", "if __binding_2 { x(); }"},
      {"&bool", FieldInnerTy::Kind::Plain, "&bool", "x();"},
  };
  for (const Case& c : cases) {
    syntax::Type t = type_of(c.ty);
    FieldInnerTy view = FieldInnerTy::from_type(t);
    EXPECT_EQ(view.kind(), c.kind) << c.ty;
    EXPECT_TRUE(same_tokens(syntax::to_token_stream(view.inner_type()), lex_ok(c.inner))) << c.ty;
    EXPECT_TRUE(same_as(view.with(TokenTree::ident("__binding_2"), lex_ok("x();")), c.wrapped)) << c.ty;
  }
}

// Types that look like `Option` or `Vec` but don't have exactly one type argument end the
// expansion at once; no error is reported that the derive could continue from. `Vec<T, A>` has two
// arguments, hence left 2 and right 1 in the message. The texts are compared exactly, down to the
// line breaks.
TEST(DiagFieldTypes, MalformedOptionOrVecAbortsTheExpansion) {
  struct Case {
    const char* ty;
    const char* message;
  } cases[] = {
      {"Option", "expected bracketed generic arguments"},
      {"Vec()", "expected bracketed generic arguments"},
      {"Vec<T, A>", "assertion `left == right` failed\n  left: 2\n right: 1"},
      {"Option<'a>", "expected generic parameter to be a type generic"},
  };
  for (const Case& c : cases) {
    syntax::Type t = type_of(c.ty);
    try {
      // The result is of no interest, since these types must throw. Coming back from the call
      // leads straight to the failure below.
      FieldInnerTy::from_type(t);
      ADD_FAILURE() << c.ty;
    } catch (const AbortExpansion& e) {
      EXPECT_EQ(e.message, c.message) << c.ty;
    }
  }
}

// The map takes all named fields, `d` with its `skip_arg` included, so a suggestion's code can
// refer to a field that is not an argument. The key of a raw identifier keeps its `r#`. A doc
// attribute does not stop `c` from being an argument, whereas `skip_arg` stops `d`. Tuple fields
// have no name to be found by, so their map is empty.
TEST(DiagFieldTypes, FieldMapAndDocOnlyFields) {
  auto s = testing::shape_of("struct S { a: u8, r#type: u8, #[doc = \"x\"] c: u8, #[skip_arg] d: u8 }");
  FieldMap map = build_field_mapping(s.variants()[0]);
  EXPECT_EQ(map.size(), 4u);
  // Has to come before `map["r#type"]`, which would otherwise insert an empty entry for an absent
  // key and hide what went wrong.
  ASSERT_TRUE(map.count("r#type"));
  EXPECT_TRUE(same_as(map["r#type"], "__binding_1"));
  auto fields = s.variants()[0].bindings();
  EXPECT_TRUE(should_generate_arg(fields[0].field()));
  EXPECT_TRUE(should_generate_arg(fields[2].field()));
  EXPECT_FALSE(should_generate_arg(fields[3].field()));
  EXPECT_TRUE(build_field_mapping(testing::shape_of("struct T(u8, u16);").variants()[0]).empty());
}

TEST(DiagFieldTypes, CodeIdentifiersCountPerThread) {
  // A fresh thread starts at zero whatever this one has used.
  std::thread([] {
    EXPECT_EQ(new_code_ident().ident_text(), "__code_0");
    EXPECT_EQ(new_code_ident().ident_text(), "__code_1");
  }).join();
}

// ---- the attribute grammar ---------------------------------------------------------

struct AttrCase {
  const char* name;
  const char* attr;
  // Suggestions and multipart suggestions add their style and, when one was given, their
  // applicability, as in "suggestion slug verbose MaybeIncorrect". A "-" stands for an absent
  // slug, and "none" means the attribute was passed over, as a doc comment is.
  const char* result;  // "kind slug no_span", or "throws"/"syntax" for a failed read
  std::vector<std::string> reports;
  // Left null, the set-up is not compared at all. That is the case for kinds without code and for
  // rows whose point lies elsewhere.
  const char* setup = nullptr;  // the code set-up, `#` standing for the code identifier
};

void PrintTo(const AttrCase& c, std::ostream* os) { *os << c.name; }

class DiagFromAttr : public ::testing::TestWithParam<AttrCase> {};

// Indexed by the numeric value of the tag, so the list must follow the order in which the tags are
// declared. A tag added there needs its entry at the same place here, or the lookup would give a
// wrong name or run past the end.
const char* kind_name(SubdiagnosticKind::Tag t) {
  static const char* const names[] = {"label", "note", "note_once", "help", "help_once", "warn", "suggestion", "multipart"};
  return names[static_cast<int>(t)];
}

TEST_P(DiagFromAttr, Reads) {
  const AttrCase& c = GetParam();
  OfflineHost host;
  TwoFields fields;
  std::string got;
  // Declared outside the `try` because the set-up is examined after it. If `from_attr` throws it
  // stays empty, and the assertion further down catches a row that expects a set-up nonetheless.
  std::optional<SubdiagnosticVariant> v;
  try {
    v = from_attr(host, attr_of(c.attr), fields);
    if (!v) {
      got = "none";
    } else {
      got = kind_name(v->kind.tag);
      got += " " + (v->slug ? path_to_string(*v->slug) : std::string("-"));
      got += v->no_span ? " no_span" : "";
      if (v->kind.is_suggestion() || v->kind.is_multipart()) {
        got += std::string(" ") + std::string(suggestion_kind_name(v->kind.style_kind));
        // The tokens form the path `tessoc_errors::Applicability::MaybeIncorrect`, and the last
        // one is the name of the value. An empty slot adds nothing to the text, which is how a
        // defaulted applicability differs from a stated one.
        if (auto a = v->kind.static_applicability.value())
          got += " " + std::string(applicability_tokens(*a).trees().back().ident_text());
      }
    }
  } catch (const DiagnosticDeriveError& e) {
    got = e.is_syntax_error() ? "syntax" : "throws";
  }
  EXPECT_EQ(got, c.result);
  // Checked whether or not the read failed. Many misuses are reported and still give a variant,
  // and some failures, such as `CodeNotALiteral`, leave no report with the host because the error
  // travels in the exception.
  EXPECT_EQ(reports(host, c.attr), c.reports);
  if (c.setup) {
    ASSERT_TRUE(v && v->kind.code_ident);
    std::string setup = c.setup;
    std::string id(v->kind.code_ident->ident_text());
    // Puts the identifier actually handed out in place of each `#`, as its number depends on the
    // cases before. The loop ends because an identifier contains no `#` of its own.
    for (size_t at; (at = setup.find('#')) != std::string::npos;) setup.replace(at, 1, id);
    EXPECT_TRUE(same_as(v->kind.code_setup, setup));
  }
}

// The first bare path is the slug whatever it says, so `#[label(no_span)]` has the slug `no_span`
// and no flag. A path must be followed by a comma or the end to count: in `n m` it is read as a
// key. An unknown key or style ends the reading, so a `code` after it is not seen and is reported
// as absent too, while an unknown applicability becomes `Unspecified`. For a repeated `code` or
// `style` the first value stays.
const AttrCase kAttrCases[] = {
    {"Bare", "#[note]", "note -", {}},
    {"Slug", "#[note(my_slug)]", "note my_slug", {}},
    {"PathSlugAndNoSpan", "#[note(a::b, no_span)]", "note a::b no_span", {}},
    {"NoSpanFirstIsTheSlug", "#[label(no_span)]", "label no_span", {}},
    {"BracketList", "#[help[s]]", "help s", {}},
    {"Warning", "#[warning(w)]", "warn w", {}},
    {"DocComment", "#[doc = \"x\"]", "none", {}},
    {"LaterBareArgument", "#[note(slug, other)]", "note slug",
     {"error: derive(Diagnostic): a diagnostic slug must be the first argument to the attribute @`)`"}},
    {"CodeOnNote", "#[note(slug, code = \"x\")]", "note slug",
     {"error: derive(Diagnostic): only `no_span` is a valid nested attribute @`code`"}},
    {"UnknownName", "#[foo(x)]", "throws", {"error: derive(Diagnostic): `#[foo(...)]` is not a valid attribute @all"}},
    {"NameValue", "#[note = \"x\"]", "throws", {"error: derive(Diagnostic): `#[note = ...]` is not a valid attribute @all"}},
    {"SuggestionPart", "#[suggestion_part(code = \"x\")]", "throws",
     {"error: derive(Diagnostic): `#[suggestion_part(...)]` is not a valid attribute @all"}},
    {"ToolOnlySuffix", "#[suggestion_tool_only(s, code = \"x\")]", "throws",
     {"error: derive(Diagnostic): `#[suggestion_tool_only(...)]` is not a valid attribute @all"}},
    {"BareSuggestion", "#[suggestion]", "throws", {"error: derive(Diagnostic): suggestion without `code = \"...\"` @all"}},
    {"SuggestionWithoutCode", "#[suggestion(slug)]", "suggestion slug normal",
     {"error: derive(Diagnostic): suggestion without `code = \"...\"` @all"}, "let # = std::iter::empty();"},
    {"BareMultipart", "#[multipart_suggestion]", "multipart - normal", {}},
    {"SuffixedName", "#[suggestion_short(slug, code = \"x\")]", "suggestion slug normal",
     {"error: derive(Diagnostic): `#[suggestion_short(...)]` is not a valid attribute @all",
      "help: Use `#[suggestion(..., style = \"short\")]` instead"},
     "let # = [format!(\"x\")].into_iter();"},
    {"SuffixedMultipart", "#[multipart_suggestion_hidden(slug)]", "multipart slug normal",
     {"error: derive(Diagnostic): `#[multipart_suggestion_hidden(...)]` is not a valid attribute @all",
      "help: Use `#[multipart_suggestion(..., style = \"hidden\")]` instead"}},
    {"FullSuggestion", "#[suggestion(slug, code = \"x\", style = \"verbose\", applicability = \"maybe-incorrect\")]",
     "suggestion slug verbose MaybeIncorrect", {}, "let # = [format!(\"x\")].into_iter();"},
    {"ToolOnlyStyle", "#[multipart_suggestion(slug, style = \"tool-only\")]", "multipart slug tool-only", {}},
    {"CodeList", "#[suggestion(slug, code(\"a\", \"b\",))]", "suggestion slug normal", {},
     "let # = [format!(\"a\"), format!(\"b\")].into_iter();"},
    {"EmptyCodeList", "#[suggestion(slug, code())]", "suggestion slug normal",
     {"error: derive(Diagnostic): expected at least one string literal for `code(...)` @`)`"}, "let # = [].into_iter();"},
    {"CodeListWithNumber", "#[suggestion(slug, code(\"a\", 1))]", "syntax",
     {"error: derive(Diagnostic): `code(...)` must contain only string literals @`1`"}},
    {"CodeTwice", "#[suggestion(slug, code = \"a\", code = \"b\")]", "suggestion slug normal",
     {"error: derive(Diagnostic): attribute specified multiple times @`code`", "note: previously specified here @`code`"},
     "let # = [format!(\"a\")].into_iter();"},
    {"UnknownKeySkipsTheRest", "#[suggestion(slug, foo = \"x\", code = \"y\")]", "suggestion slug normal",
     {"error: derive(Diagnostic): invalid nested attribute @`foo`",
      "help: only `no_span`, `style`, `code` and `applicability` are valid nested attributes",
      "error: derive(Diagnostic): suggestion without `code = \"...\"` @all"},
     "let # = std::iter::empty();"},
    {"MultipartCodeKey", "#[multipart_suggestion(slug, code = \"x\")]", "multipart slug normal",
     {"error: derive(Diagnostic): invalid nested attribute @`code`",
      "help: only `no_span`, `style` and `applicability` are valid nested attributes"}},
    {"InvalidStyle", "#[suggestion(slug, style = \"tiny\", code = \"y\")]", "suggestion slug normal",
     {"error: derive(Diagnostic): invalid suggestion style @`\"tiny\"`",
      "help: valid styles are `normal`, `short`, `hidden`, `verbose` and `tool-only`",
      "error: derive(Diagnostic): suggestion without `code = \"...\"` @all"}},
    {"InvalidApplicability", "#[suggestion(slug, code = \"y\", applicability = \"sure\")]",
     "suggestion slug normal Unspecified", {"error: derive(Diagnostic): invalid applicability @`\"sure\"`"}},
    {"ApplicabilityNotAString", "#[suggestion(slug, code = \"y\", applicability = 1)]", "syntax",
     {"error: derive(Diagnostic): expected `= \"xxx\"` @`=`"}},
    {"StyleTwice", "#[suggestion(slug, code = \"y\", style = \"short\", style = \"hidden\")]",
     "suggestion slug short",
     {"error: derive(Diagnostic): attribute specified multiple times @all", "note: previously specified here @all"}},
    {"CodeNotALiteral", "#[suggestion(slug, code = 1)]", "syntax", {}},
    {"SlugWithoutACommaIsAKey", "#[note(n m)]", "note -",
     {"error: derive(Diagnostic): only `no_span` is a valid nested attribute @`n`"}},
    {"ArgumentNotAPath", "#[note(a, \"x\")]", "syntax", {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, DiagFromAttr, ::testing::ValuesIn(kAttrCases), testing::case_name);

// A part of a multipart suggestion has one text, so the set-up is a single `format!` and not an
// iterator over several. Both list forms are reported and fall back to `String::new()`, even
// `("x")` with its one string. After that the walk goes on normally for `()` but fails for
// `("x")`.
TEST(DiagFromAttr, SuggestionPartCodeAllowsOneString) {
  struct Case {
    const char* value;  // after the path `code`
    const char* setup;
    const char* report;
    bool walk_fails;
  } cases[] = {
      {"= \"x\"", "let __code_9 = format!(\"x\");", nullptr, false},
      {"()", "let __code_9 = String::new();",
       "error: derive(Diagnostic): expected exactly one string literal for `code = ...` @`)`", false},
      {"(\"x\")", "let __code_9 = String::new();",
       "error: derive(Diagnostic): expected exactly one string literal for `code = ...` @`)`", true},
  };
  for (const Case& c : cases) {
    OfflineHost host;
    TwoFields fields;
    TokenStream setup;
    bool failed = false;
    const std::string attr = std::string("#[suggestion_part(code ") + c.value + ")]";
    try {
      syntax::walk_attr_args(attr_of(attr),
                             [&](const syntax::Path&, syntax::ParseCursor& cur) {
                               // Written to a variable outside the walk, so the set-up can be
                               // compared even when the walk throws after this callback has
                               // returned. The identifier is passed in, which gives the expected
                               // texts a fixed name without any masking.
                               setup = build_suggestion_code(host, make_ident("__code_9"), cur, fields,
                                                             CodeAlternatives::NotAllowed);
                             });
    } catch (const SpannedError&) {
      failed = true;
    }
    EXPECT_TRUE(same_as(setup, c.setup)) << c.value;
    EXPECT_EQ(failed, c.walk_fails) << c.value;
    EXPECT_EQ(reports(host, attr), c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{})
        << c.value;
  }
}

TEST(DiagFormat, ReferencedFieldsSortedOnceEach) {
  struct Case {
    const char* code;
    const char* expected;
    std::vector<std::string> reports;
  } cases[] = {
      {"use {name:?} and {{x}} with {name}", R"(format!("use {name:?} and {{x}} with {name}", name = __binding_0))", {}},
      {"{r#type}{name}", R"(format!("{r#type}{name}", name = __binding_0, r#type = __binding_1))", {}},
      // The spelling `format!` accepts for a raw field.
      {"{type}!", R"(format!("{type}!", r#type = __binding_1))", {}},
      {"{b}{a}", R"(format!("{b}{a}", a = "{#field}", b = "{#field}"))",
       {"error: derive(Diagnostic): `a` doesn't refer to a field on this type",
        "error: derive(Diagnostic): `b` doesn't refer to a field on this type"}},
      {"{unclosed", R"(format!("{unclosed"))", {}},
      {"plain \"q\"", R"(format!("plain \"q\""))", {}},
  };
  for (const auto& c : cases) {
    OfflineHost host;
    TwoFields fields;
    EXPECT_TRUE(same_as(fields.build_format(host, c.code, Span::call_site()), c.expected)) << c.code;
    EXPECT_EQ(reports(host), c.reports) << c.code;
  }
}

// A reference becomes the name of a `format!` argument and so must be an identifier. A position
// such as `{0}`, an empty `{}` and two words fail this, and the expansion stops instead of
// reporting. In the second string the valid `{c}` does not help, as one bad reference is enough.
TEST(DiagFormat, ReferenceThatIsNoIdentifierAbortsTheExpansion) {
  for (const char* code : {"{0}", "a{}b{c}", "{a b}"}) {
    OfflineHost host;
    TwoFields fields;
    EXPECT_THROW(fields.build_format(host, code, Span::call_site()), AbortExpansion) << code;
  }
}

}  // namespace
}  // namespace tessoc::macros::diagnostics

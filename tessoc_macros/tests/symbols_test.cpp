// symbols!: numbering of keywords, symbols, digits and environment values,
// the generated constants and prefill, and the collected errors with their
// spans.
#include "symbols.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/host.h"
#include "plugin/loader.h"
#include "test_util.h"
#include "tokens/literal.h"
#include "tokens/printer.h"
#include "tokens/token.h"

namespace tessoc::macros::symbols {
namespace {

using macros::testing::case_name;
using macros::testing::lex_ok;
using macros::testing::same_as;

// Inputs are lexed as file 1, while same_as lexes the expected text as file 0. span_in builds its
// spans with this same number, or no input span would compare equal.
constexpr uint32_t kInputFile = 1;

// A live host whose environment is a table; it records every read.
class EnvHost final : public plugin::Host {
 public:
  std::optional<Span> join(Span, Span) const override { return std::nullopt; }
  std::optional<std::string> local_file(Span) const override { return std::nullopt; }
  void emit(const plugin::Diagnostic&) override {}
  plugin::EnvVar env_var(std::string_view name) override {
    reads.emplace_back(name);
    auto it = env_.find(std::string(name));
    return it == env_.end() ? plugin::EnvVar::not_present() : it->second;
  }
  void track_path(std::string_view) override {}
  bool is_available() const override { return true; }

  // SymbolsParseError checks that this stays empty, which holds the macro to parsing the input
  // before it asks for a variable.
  std::vector<std::string> reads;

 private:
  // Several values collide: NEW and NEW_TOO share one new text, while KW, SYM and DIGIT repeat a
  // keyword, a symbol and a digit that already have numbers. UNSET must stay out of the map,
  // because tests use it as the missing variable.
  std::map<std::string, plugin::EnvVar> env_ = {
      {"NEW", plugin::EnvVar::found("fresh")},      {"NEW_TOO", plugin::EnvVar::found("fresh")},
      {"KW", plugin::EnvVar::found("as")},          {"SYM", plugin::EnvVar::found("Plain")},
      {"DIGIT", plugin::EnvVar::found("7")},        {"OTHER", plugin::EnvVar::found("other")},
      {"BAD", plugin::EnvVar::not_unicode("a\xff")},
  };
};

constexpr const char* kDigits = R"("0", "1", "2", "3", "4", "5", "6", "7", "8", "9",)";

// Builds the whole expected output around the parts that vary. It is lexed and compared as tokens,
// so its layout is free, but the doc strings must match exactly. `count` is not always `base` +
// 10: with two new environment values after the digits, base 2 goes with count 14.
std::string symbols_output(int base, int count, const std::string& keywords, const std::string& symbols,
                           const std::string& prefill) {
  return "const SYMBOL_DIGITS_BASE: u32 = " + std::to_string(base) + R"(u32;
    #[doc = r" The number of predefined symbols; this is the first index for"]
    #[doc = r" extra pre-interned symbols in an Interner created via"]
    #[doc = r" [`Interner::with_extra_symbols`]."]
    pub const PREDEFINED_SYMBOLS_COUNT: u32 = )" +
         std::to_string(count) + R"(u32;
    #[doc(hidden)]
    #[allow(non_upper_case_globals)]
    mod kw_generated {
        use super::Symbol;
        )" + keywords + R"(
    }
    #[allow(non_upper_case_globals)]
    #[doc(hidden)]
    pub mod sym_generated {
        use super::Symbol;
        )" + symbols + R"(
    }
    impl Interner {
        #[doc = r" Creates an `Interner` with the predefined symbols from the `symbols!` macro and"]
        #[doc = r" any extra symbols provided by external drivers such as Pellock"]
        pub(crate) fn with_extra_symbols(extra_symbols: &[&'static str]) -> Self {
            Interner::prefill(&[)" +
         prefill + R"(], extra_symbols,)
        }
    })";
}

// Where an error stands: the text it spans (its `occurrence`-th
// appearance in the input), or the call site when `at` is null.
struct WantError {
  const char* message;
  const char* at;
  int occurrence;
};

// Returns a half-open span of byte offsets; `occurrence` counts from 0. In `Keywords { A: "x", B:
// "x" } Symbols { x, A: "y" }`, occurrence 2 of `x` skips the two quoted ones and lands on the
// bare symbol.
Span span_in(std::string_view text, std::string_view at, int occurrence) {
  size_t pos = text.find(at);
  // Each step resumes one byte after the last match, and the npos check keeps a failed search from
  // wrapping round to offset 0.
  for (int i = 0; i < occurrence && pos != std::string_view::npos; ++i) pos = text.find(at, pos + 1);
  EXPECT_NE(pos, std::string_view::npos) << at;
  return Span{kInputFile, static_cast<uint32_t>(pos), static_cast<uint32_t>(pos + at.size())};
}

void expect_errors(const std::vector<SpannedError>& got, std::string_view input, const std::vector<WantError>& want) {
  // Stops before the loop can index past the shorter list. It leaves only this helper, not the
  // calling test.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].message(), want[i].message) << "error " << i;
    Span span = want[i].at ? span_in(input, want[i].at, want[i].occurrence) : Span::call_site();
    EXPECT_EQ(got[i].span(), span) << "error " << i << " (" << got[i].message() << ") at " << got[i].span().lo << ".."
                                   << got[i].span().hi;
  }
}

struct TableCase {
  const char* name;
  const char* input;
  // The number of the digit 0. A repeated text takes no new number, so `as`, `as_str` and `as`
  // again give 2, not 3. With `a`, `Zero: "0"`, `b` it is 1, because `Zero` already holds that
  // text.
  int base;
  // How many distinct texts have a number, digits and environment values included: five list
  // entries and ten digits make 15. In the `Zero` case, three entries and the nine remaining
  // digits make 12.
  int count;
  const char* keywords;
  // Constants with environment values come last, whatever the source order: `New` is written
  // before `Plain` but stands after it.
  const char* symbols;
  // Unlike the numbering, the prefill repeats duplicated keywords and symbols, one string per
  // accepted entry. Environment values are added only when their text is new, so NEW and NEW_TOO
  // add a single "fresh".
  std::string prefill;
  // A duplicate yields two errors in a row: the first at the repeated name, or at the call site
  // for a digit, the second at the name that had the text first.
  std::vector<WantError> errors;
};

class SymbolTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(SymbolTable, NumbersConstantsPrefillAndErrors) {
  const TableCase& c = GetParam();
  EnvHost host;
  auto [out, errors] = symbols_with_errors(host, lex_ok(c.input, kInputFile));
  EXPECT_TRUE(same_as(out, symbols_output(c.base, c.count, c.keywords, c.symbols, c.prefill)));
  expect_errors(errors, c.input, c.errors);
}

// A std::string, because the rows below join it to literals with `+`, which two char pointers do
// not allow. It must stay above kTables, since initialization follows the order of definition.
const std::string kDigitsAlone = kDigits;

// Keyword literals reach the prefill as written, while a symbol's string is written anew:
// `r"r\aw"` becomes `"r\\aw"`. Rejected or failed values lose their constant and use no number, so
// `G` and `H` get 0 and 1 after six rejected entries. An environment value that repeats a known
// text reuses its number without an error: `Seven` reads 7 and gets 2 + 7 = 9.
const TableCase kTables[] = {
    {"empty_lists", "Keywords { } Symbols { }", 0, 10, "", "", kDigitsAlone, {}},
    {"keywords_then_symbols_then_digits",
     R"(Keywords { As: "as", Break: "break" } Symbols { Foo, bar_baz: "bar baz", Raw: r"r\aw" })", 5, 15,
     "pub const As: Symbol = Symbol::new(0u32); pub const Break: Symbol = Symbol::new(1u32);",
     "pub const Foo: Symbol = Symbol::new(2u32); pub const bar_baz: Symbol = Symbol::new(3u32);"
     "pub const Raw: Symbol = Symbol::new(4u32);",
     R"("as", "break", "Foo", "bar baz", "r\\aw", )" + kDigitsAlone,
     {}},
    {"trailing_commas_and_keyword_literals_as_written", R"(Keywords { Raw: r"as", Esc: "\x41", } Symbols { Nl: "a\nb", })",
     3, 13, "pub const Raw: Symbol = Symbol::new(0u32); pub const Esc: Symbol = Symbol::new(1u32);",
     "pub const Nl: Symbol = Symbol::new(2u32);", R"(r"as", "\x41", "a\nb", )" + kDigitsAlone, {}},
    {"duplicate_text_keeps_the_first_number", R"(Keywords { As: "as", } Symbols { as_str, Foo: "as" })", 2, 12,
     "pub const As: Symbol = Symbol::new(0u32);",
     "pub const as_str: Symbol = Symbol::new(1u32); pub const Foo: Symbol = Symbol::new(0u32);",
     R"("as", "as_str", "as", )" + kDigitsAlone,
     {{"Symbol `as` is duplicated", "Foo", 0}, {"location of previous definition", "As", 0}}},
    {"duplicate_keywords_and_names", R"(Keywords { A: "x", B: "x" } Symbols { x, A: "y" })", 2, 12,
     "pub const A: Symbol = Symbol::new(0u32); pub const B: Symbol = Symbol::new(0u32);",
     "pub const x: Symbol = Symbol::new(0u32); pub const A: Symbol = Symbol::new(1u32);",
     R"("x", "x", "x", "y", )" + kDigitsAlone,
     {{"Symbol `x` is duplicated", "B", 0},
      {"location of previous definition", "A", 0},
      {"Symbol `x` is duplicated", "x", 2},
      {"location of previous definition", "A", 0}}},
    {"symbol_zero_takes_the_digit_base", R"(Keywords { } Symbols { a, Zero: "0", b })", 1, 12, "",
     "pub const a: Symbol = Symbol::new(0u32); pub const Zero: Symbol = Symbol::new(1u32);"
     "pub const b: Symbol = Symbol::new(2u32);",
     R"("a", "0", "b", )" + kDigitsAlone,
     {{"Symbol `0` is duplicated", nullptr, 0}, {"location of previous definition", "Zero", 0}}},
    {"rejected_values_are_left_out",
     R"(Keywords { } Symbols { A: concat!("a", "b"), B: 1, C: env!("NEW", "X"), D: foo::env!("NEW"), E: env!(NEW), F: b"f", G: "g", H })",
     2, 12, "", "pub const G: Symbol = Symbol::new(0u32); pub const H: Symbol = Symbol::new(1u32);",
     R"("g", "H", )" + kDigitsAlone,
     {{"unsupported expression for symbol value; implement support for this in compiler/tessoc_macros/src/symbols",
       R"(concat!("a", "b"))", 0},
      {"unsupported expression for symbol value; implement support for this in compiler/tessoc_macros/src/symbols",
       "1", 0},
      {"unsupported expression for symbol value; implement support for this in compiler/tessoc_macros/src/symbols",
       R"(env!("NEW", "X"))", 0},
      {"unsupported expression for symbol value; implement support for this in compiler/tessoc_macros/src/symbols",
       R"(foo::env!("NEW"))", 0},
      {"unsupported expression for symbol value; implement support for this in compiler/tessoc_macros/src/symbols",
       "env!(NEW)", 0},
      {"unsupported expression for symbol value; implement support for this in compiler/tessoc_macros/src/symbols",
       R"(b"f")", 0}}},
    {"environment_values_after_the_digits",
     R"(Keywords { As: "as" } Symbols { New: env!("NEW"), Plain, Again: env!{"NEW_TOO"}, Kw: env!["KW"], Sym: env!("SYM"), Seven: env!("DIGIT"), Other: env!(r"OTHER") })",
     2, 14, "pub const As: Symbol = Symbol::new(0u32);",
     "pub const Plain: Symbol = Symbol::new(1u32);"
     "pub const New: Symbol = Symbol::new(12u32); pub const Again: Symbol = Symbol::new(12u32);"
     "pub const Kw: Symbol = Symbol::new(0u32); pub const Sym: Symbol = Symbol::new(1u32);"
     "pub const Seven: Symbol = Symbol::new(9u32); pub const Other: Symbol = Symbol::new(13u32);",
     R"("as", "Plain", )" + kDigitsAlone + R"("fresh", "other",)",
     {}},
    {"environment_failures_leave_the_symbol_out",
     R"(Keywords { } Symbols { Unset: env!("UNSET"), New: env!("NEW"), Bad: env!("BAD") })", 0, 11, "",
     "pub const New: Symbol = Symbol::new(10u32);", kDigitsAlone + R"("fresh",)",
     {{"environment variable not found", R"(env!("UNSET"))", 0},
      {"environment variable was not valid unicode: \"a\\xFF\"", R"(env!("BAD"))", 0}}},
};

INSTANTIATE_TEST_SUITE_P(Symbols, SymbolTable, ::testing::ValuesIn(kTables), case_name);

// Input that does not parse gives the table of the empty lists, and the
// parse error.
struct ParseCase {
  const char* name;
  const char* input;
  WantError error;
};

class SymbolsParseError : public ::testing::TestWithParam<ParseCase> {};

TEST_P(SymbolsParseError, EmptyListsAndTheError) {
  const ParseCase& c = GetParam();
  EnvHost host;
  auto [out, errors] = symbols_with_errors(host, lex_ok(c.input, kInputFile));
  // What was parsed before the error is dropped as a whole: for `Keywords { As: "as" } Symbols {
  // Foo Bar }` no `As` is generated, and the digits start at 0.
  EXPECT_TRUE(same_as(out, symbols_output(0, 10, "", "", kDigits)));
  expect_errors(errors, c.input, {c.error});
  EXPECT_TRUE(host.reads.empty());
}

// When input runs out at the top level, no token is left to point at and the error takes the call
// site. Inside braces it takes the closing brace, which is why `symbol_value_missing` looks for
// the second `}`.
const ParseCase kParseErrors[] = {
    {"empty_input", "", {"unexpected end of input, expected `Keywords`", nullptr, 0}},
    {"keywords_misspelt", "Keyword { } Symbols { }", {"expected `Keywords`", "Keyword", 0}},
    {"raw_keywords", "r#Keywords { } Symbols { }", {"expected `Keywords`", "r#Keywords", 0}},
    {"symbols_misspelt", "Keywords { } Symbol { }", {"expected `Symbols`", "Symbol", 0}},
    {"symbols_missing", "Keywords { }", {"unexpected end of input, expected `Symbols`", nullptr, 0}},
    {"not_braced", "Keywords ( ) Symbols { }", {"expected curly braces", "(", 0}},
    {"tokens_after_the_symbols", "Keywords { } Symbols { } extra", {"unexpected token", "extra", 0}},
    {"keyword_without_string", "Keywords { As: as } Symbols { }", {"expected string literal", "as", 0}},
    {"keyword_without_colon", R"(Keywords { As "as" } Symbols { })", {"expected `:`", R"("as")", 0}},
    {"keyword_without_value", R"(Keywords { As } Symbols { })", {"unexpected end of input, expected `:`", "}", 0}},
    {"keyword_name_is_a_keyword", R"(Keywords { type: "type" } Symbols { })",
     {"expected identifier, found keyword `type`", "type", 0}},
    {"missing_comma", R"(Keywords { A: "a" B: "b" } Symbols { })", {"expected `,`", "B", 0}},
    {"symbol_value_missing", "Keywords { } Symbols { Foo: }", {"unexpected end of input, expected an expression", "}", 1}},
    {"symbol_string_with_suffix", R"(Keywords { } Symbols { Foo: "a"x })",
     {"suffixes on string literals are invalid (found `x`)", R"("a"x)", 0}},
    {"parsed_keywords_are_dropped_too", R"(Keywords { As: "as" } Symbols { Foo Bar })", {"expected `,`", "Bar", 0}},
};

INSTANTIATE_TEST_SUITE_P(Symbols, SymbolsParseError, ::testing::ValuesIn(kParseErrors), case_name);

// Without a live host both `A` and `C` are dropped, so `B` gets 0 and the digits start at 1. The
// unavailable environment is reported once for the whole call, not once per symbol.
TEST(SymbolsOffline, EnvironmentSymbolsGetNothingAndOneError) {
  plugin::OfflineHost host;
  constexpr std::string_view input = R"(Keywords { } Symbols { A: env!("NEW"), B, C: env!("UNSET") })";
  auto [out, errors] = symbols_with_errors(host, lex_ok(input, kInputFile));
  EXPECT_TRUE(same_as(out, symbols_output(1, 11, "", "pub const B: Symbol = Symbol::new(0u32);",
                                          std::string(R"("B", )") + kDigits)));
  expect_errors(errors, input, {{"proc_macro::tracked_env is not available in unit test", nullptr, 0}});
}

// `symbols` returns a single stream, with the errors as items behind the generated code. `B`
// repeats the text of `A` and gives two errors, `C` gives the third.
TEST(SymbolsOutput, ErrorsFollowTheItemsAsCompileErrors) {
  EnvHost host;
  constexpr std::string_view input = R"(Keywords { A: "a" } Symbols { B: "a", C: 1 })";
  TokenStream out = symbols(host, lex_ok(input, kInputFile));
  std::string want = symbols_output(1, 11, "pub const A: Symbol = Symbol::new(0u32);",
                                    "pub const B: Symbol = Symbol::new(0u32);", std::string(R"("a", "a", )") + kDigits);
  want += R"(
      ::core::compile_error! { "Symbol `a` is duplicated" }
      ::core::compile_error! { "location of previous definition" }
      ::core::compile_error! { "unsupported expression for symbol value; implement support for this in compiler/tessoc_macros/src/symbols" }
  )";
  EXPECT_TRUE(same_as(out, want));
  // The last error stands at `1`.
  EXPECT_EQ(out[out.size() - 1].span(), span_in(input, "1", 0));
}

// Picks tokens by position, since same_as compares with text lexed elsewhere and cannot check
// spans. What comes from the input must keep its place there; what the macro makes itself stands
// at the call site.
TEST(SymbolsSpans, NamesAndKeywordLiteralsKeepTheirSpans) {
  EnvHost host;
  constexpr std::string_view input = R"(Keywords { As: "as" } Symbols { Foo })";
  auto [out, errors] = symbols_with_errors(host, lex_ok(input, kInputFile));
  ASSERT_TRUE(errors.empty());
  const TokenTree* kw_module = nullptr;
  const TokenTree* impl_body = nullptr;
  // Stops one short of the end because it looks at the token after `i`. Only top-level tokens are
  // visited, so the `Interner` inside the function body is not met.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i].is_ident("kw_generated")) kw_module = &out[i + 1];
    if (out[i].is_ident("Interner") && out[i + 1].is_group(Delimiter::Brace)) impl_body = &out[i + 1];
  }
  ASSERT_TRUE(kw_module && impl_body);
  // use super::Symbol; pub const As ...
  const TokenStream& consts = kw_module->stream();
  // Counting from 0, `use super::Symbol;` takes 0 to 5 with each colon a token of its own; then
  // `pub` is 6, `const` 7 and `As` 8.
  ASSERT_GT(consts.size(), 8u);
  EXPECT_EQ(consts[8].span(), span_in(input, "As", 0));
  EXPECT_TRUE(consts[7].span().is_call_site());  // `const`
  // The prefill: the keyword's literal from the input, the others new.
  std::string body = print_tokens(impl_body->stream());
  const TokenTree* first = nullptr;
  const TokenTree* second = nullptr;
  for (const TokenTree& t : impl_body->stream()) {
    if (!t.is_group(Delimiter::Brace)) continue;
    // The function body is the only braced group directly in the impl. In it `Interner`, two
    // colons and `prefill` are tokens 0 to 3, which puts the argument list at 4.
    const TokenTree& call_args = t.stream()[4];  // Interner :: prefill ( .. )
    ASSERT_TRUE(call_args.is_group(Delimiter::Parenthesis)) << body;
    const TokenStream& array = call_args.stream()[1].stream();  // & [ .. ]
    first = &array[0];
    // Index 1 is the comma. This string is "Foo", made from the symbol's name, so there is no
    // literal in the input whose span it could keep.
    second = &array[2];
  }
  ASSERT_TRUE(first && second) << body;
  EXPECT_EQ(first->span(), span_in(input, "\"as\"", 0));
  EXPECT_TRUE(second->span().is_call_site());
}

// lex_ok requires the lexer to accept the 3,000 nested parentheses, so the refusal comes from the
// macro. It acts like a parse error: one error and the table of the empty lists.
TEST(SymbolsLimits, HostileNestingIsAnErrorAndTheTableStays) {
  std::string input = "Keywords { } Symbols { Deep: " + std::string(3000, '(') + "1" + std::string(3000, ')') + " }";
  EnvHost host;
  auto [out, errors] = symbols_with_errors(host, lex_ok(input, kInputFile));
  EXPECT_TRUE(same_as(out, symbols_output(0, 10, "", "", kDigits)));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message(), "nesting too deep");
}

TEST(SymbolsScale, ManyEntriesWithDuplicates) {
  // 60,000 symbols, every third one repeating an earlier text: quick when
  // the duplicate check is a lookup.
  std::string input = "Keywords { } Symbols { ";
  constexpr int kCount = 60000;
  for (int i = 0; i < kCount; ++i) {
    // Every third entry copies the text before it: S3 is "t3", S4 is "t4" and S5 is "t4" again.
    int text = i % 3 == 2 ? i - 1 : i;
    input.append("S").append(std::to_string(i)).append(": \"t").append(std::to_string(text)).append("\", ");
  }
  input += "}";
  EnvHost host;
  auto [out, errors] = symbols_with_errors(host, lex_ok(input, kInputFile));
  // 20,000 repeats, each with its duplicate error and the location of the first definition, make
  // 40,000.
  EXPECT_EQ(errors.size(), 2u * (kCount / 3));
  std::string text = print_tokens(out);
  // 40,000 distinct texts and ten digits give 40010. The search runs on printed text, so the
  // spaces must match what print_tokens writes.
  std::string count = "PREDEFINED_SYMBOLS_COUNT : u32 = " + std::to_string(kCount - kCount / 3 + 10) + "u32";
  EXPECT_NE(text.find(count), std::string::npos) << text.substr(0, 300);
}

// The services of a live call, with the same environment as EnvHost.
struct EnvServices : plugin::CallServices {
  std::optional<Span> join(Span, Span) override { return std::nullopt; }
  std::optional<std::string> local_file(Span) override { return std::nullopt; }
  void emit(const plugin::Diagnostic&) override {}
  // Only an unset variable becomes nullopt. BAD is handed on through its value, so that it is not
  // mistaken for a missing one.
  std::optional<std::string> env_var(std::string_view name) override {
    EnvHost host;
    plugin::EnvVar var = host.env_var(name);
    if (var.not_present_error()) return std::nullopt;
    return var.value();
  }
  void track_path(std::string_view) override {}
  Span map(Span s) const override { return s; }
};

// Checks spans alone, going into groups by recursion; the caller compares the tokens themselves
// with same_tokens. A size mismatch ends only the current level.
void expect_same_spans(const TokenStream& a, const TokenStream& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].span(), b[i].span()) << "token " << i << ": " << print_tokens(a[i]);
    if (a[i].is_group()) expect_same_spans(a[i].stream(), b[i].stream());
  }
}

TEST(SymbolsEntry, ThePluginReturnsTheTokensWithTheirSpans) {
  std::string error;
  std::unique_ptr<plugin::Plugin> lib = plugin::Plugin::load(TESSOC_MACROS_SO, error);
  ASSERT_TRUE(lib) << error;
  // Points into the table owned by `lib`, so `lib` has to outlive the call.
  const plugin::MacroInfo* entry = nullptr;
  for (const plugin::MacroInfo& m : lib->macros())
    if (m.name == "symbols") entry = &m;
  ASSERT_NE(entry, nullptr);

  // Mixes a duplicate, a variable that is found, one that is not valid unicode and a rejected
  // value, so the spans of errors are compared as well.
  constexpr std::string_view input =
      R"(Keywords { As: "as" } Symbols { Foo, Again: "as", New: env!("NEW"), Bad: env!("BAD"), X: 1 })";
  TokenStream in = lex_ok(input, kInputFile);
  EnvServices services;
  plugin::CallOutcome outcome = plugin::call_macro(*entry, services, {&in, 1});
  // The call succeeds despite the errors in the input, because they travel as compile_error! items
  // in the output.
  ASSERT_TRUE(outcome.ok) << outcome.message.value_or("");
  EnvHost host;
  TokenStream direct = symbols(host, in);
  EXPECT_TRUE(same_tokens(outcome.output, direct)) << print_tokens(outcome.output);
  expect_same_spans(outcome.output, direct);
}

}  // namespace
}  // namespace tessoc::macros::symbols

// Expansion tests of newtype_index!: exact output, the settings' effect on
// it, spans, panics and syntax errors.
#include "newtype.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/lexer.h"
#include "tokens/printer.h"
#include "tokens/tests/invisible_groups.h"
#include "tokens/token.h"

namespace tessoc::index_macros {
namespace {

// Differs from the 0 given to expected text, so a span in the output can be traced to the macro's
// input.
constexpr uint32_t kInputFile = 1;

TokenStream lex_input(std::string_view text) {
  LexResult r = lex(text, kInputFile);
  EXPECT_TRUE(r.ok()) << text;
  return std::move(r.tokens);
}

// Spans cannot matter to the comparison these tokens are for: the output mixes call-site and input
// spans, while everything here belongs to file 0.
TokenStream lex_expected(std::string_view text) {
  LexResult r = lex(text, 0);
  EXPECT_TRUE(r.ok()) << text;
  return std::move(r.tokens);
}

// Syntax errors come back as tokens, but AbortExpansion leaves this function as an exception; the
// panic tests rely on that.
TokenStream expand(std::string_view input) { return newtype(lex_input(input)); }

// The complete output for `struct S {}`.
constexpr std::string_view kPlain = R"rs(
#[derive(Clone, Copy, PartialEq, Eq, Hash,)]
#[cfg_attr(all(), tessoc_layout_scalar_valid_range_end(0xFFFF_FF00))]
#[cfg_attr(all(), tessoc_pass_by_value)]
struct S { private_use_as_methods_instead: u32, }
impl S {
    #[doc = r" Maximum value the index can take, as a `u32`."]
    const MAX_AS_U32: u32 = 0xFFFF_FF00;
    #[doc = r" Maximum value the index can take."]
    const MAX: Self = Self::from_u32(0xFFFF_FF00);
    #[doc = r" Zero value of the index."]
    const ZERO: Self = Self::from_u32(0);
    #[doc = r" Creates a new index from a given `usize`."]
    #[doc = r""]
    #[doc = r" # Panics"]
    #[doc = r""]
    #[doc = r" Will panic if `value` exceeds `MAX`."]
    #[inline]
    const fn from_usize(value: usize) -> Self {
        assert!(value <= (0xFFFF_FF00 as usize));
        unsafe { Self::from_u32_unchecked(value as u32) }
    }
    #[doc = r" Creates a new index from a given `u32`."]
    #[doc = r""]
    #[doc = r" # Panics"]
    #[doc = r""]
    #[doc = r" Will panic if `value` exceeds `MAX`."]
    #[inline]
    const fn from_u32(value: u32) -> Self {
        assert!(value <= 0xFFFF_FF00);
        unsafe { Self::from_u32_unchecked(value) }
    }
    #[doc = r" Creates a new index from a given `u16`."]
    #[doc = r""]
    #[doc = r" # Panics"]
    #[doc = r""]
    #[doc = r" Will panic if `value` exceeds `MAX`."]
    #[inline]
    const fn from_u16(value: u16) -> Self {
        let value = value as u32;
        assert!(value <= 0xFFFF_FF00);
        unsafe { Self::from_u32_unchecked(value) }
    }
    #[doc = r" Creates a new index from a given `u32`."]
    #[doc = r""]
    #[doc = r" # Safety"]
    #[doc = r""]
    #[doc = r" The provided value must be less than or equal to the maximum value for the newtype."]
    #[doc = r" Providing a value outside this range is undefined due to layout restrictions."]
    #[doc = r""]
    #[doc = r" Prefer using `from_u32`."]
    #[inline]
    const unsafe fn from_u32_unchecked(value: u32) -> Self {
        Self { private_use_as_methods_instead: value }
    }
    #[doc = r" Extracts the value of this index as a `usize`."]
    #[inline]
    const fn index(self) -> usize { self.as_usize() }
    #[doc = r" Extracts the value of this index as a `u32`."]
    #[inline]
    const fn as_u32(self) -> u32 { self.private_use_as_methods_instead }
    #[doc = r" Extracts the value of this index as a `usize`."]
    #[inline]
    const fn as_usize(self) -> usize { self.as_u32() as usize }
}
impl std::ops::Add<usize> for S {
    type Output = Self;
    #[inline]
    fn add(self, other: usize) -> Self { Self::from_usize(self.index() + other) }
}
impl std::ops::AddAssign<usize> for S {
    #[inline]
    fn add_assign(&mut self, other: usize) { *self = *self + other; }
}
impl tessoc_index::Idx for S {
    #[inline]
    fn new(value: usize) -> Self { Self::from_usize(value) }
    #[inline]
    fn index(self) -> usize { self.as_usize() }
}
impl From<S> for u32 {
    #[inline]
    fn from(v: S) -> u32 { v.as_u32() }
}
impl From<S> for usize {
    #[inline]
    fn from(v: S) -> usize { v.as_usize() }
}
impl From<usize> for S {
    #[inline]
    fn from(value: usize) -> Self { Self::from_usize(value) }
}
impl From<u32> for S {
    #[inline]
    fn from(value: u32) -> Self { Self::from_u32(value) }
}
impl ::std::fmt::Debug for S {
    fn fmt(&self, fmt: &mut ::std::fmt::Formatter<'_>) -> ::std::fmt::Result {
        write!(fmt, "{}", self.as_u32())
    }
}
)rs";

// Written without a gate. Gated cases put kGate directly in front, so one text serves both.
constexpr std::string_view kStepImpl = R"rs(
impl ::std::iter::Step for S {
    #[inline]
    fn steps_between(start: &Self, end: &Self) -> (usize, Option<usize>) {
        <usize as ::std::iter::Step>::steps_between(&Self::index(*start), &Self::index(*end),)
    }
    #[inline]
    fn forward_checked(start: Self, u: usize) -> Option<Self> {
        Self::index(start).checked_add(u).map(Self::from_usize)
    }
    #[inline]
    fn backward_checked(start: Self, u: usize) -> Option<Self> {
        Self::index(start).checked_sub(u).map(Self::from_usize)
    }
}
)rs";

// Kept apart from the Encodable impl because the gate attribute applies to a single item and has
// to be repeated before each of the two.
constexpr std::string_view kDecodeImpl = R"rs(
impl<D: ::tessoc_serialize::Decoder> ::tessoc_serialize::Decodable<D> for S {
    fn decode(d: &mut D) -> Self { Self::from_u32(d.read_u32()) }
}
)rs";

constexpr std::string_view kEncodeImpl = R"rs(
impl<E: ::tessoc_serialize::Encoder> ::tessoc_serialize::Encodable<E> for S {
    fn encode(&self, e: &mut E) { e.emit_u32(self.as_u32()); }
}
)rs";

constexpr std::string_view kGate = "#[cfg(feature = \"nightly\")]";

// One textual edit of the plain output; `count` says how often `from` must
// occur, so an edit cannot silently miss.
struct Edit {
  // Searched in the text as the earlier edits of the list have left it, not in the plain output.
  std::string from;
  std::string to;
  int count = 1;
};

// Applies the edits one after the other to its own copy of the text. A wrong number of matches is
// a non-fatal failure, so the remaining edits still run and the token comparison that follows is
// reported too.
std::string apply(std::string text, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    int seen = 0;
    // The search resumes behind the inserted text. Many replacements contain what they replace,
    // for instance the Step impl followed by `impl From<S> for u32`; resuming at the match itself
    // would find that again and loop forever.
    for (size_t at = text.find(e.from); at != std::string::npos; at = text.find(e.from, at + e.to.size())) {
      text.replace(at, e.from.size(), e.to);
      ++seen;
    }
    EXPECT_EQ(seen, e.count) << "edit of `" << e.from << "`";
  }
  return text;
}

// Joins views and strings alike, as two string_views have no `+`. The result owns its characters,
// so the parts need to live only during the call.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (auto p : parts) s += p;
  return s;
}

// Compares tokens rather than text, so line breaks and indentation in the expected strings are
// free. Both sides are printed only when they differ.
void expect_tokens(const TokenStream& actual, std::string_view expected_text) {
  TokenStream expected = lex_expected(expected_text);
  EXPECT_TRUE(same_tokens(actual, expected)) << "actual:\n"
                                             << print_pretty(actual) << "\nexpected:\n"
                                             << print_pretty(expected);
}

// The base for the cases below: they describe their output as edits of kPlain, so when this test
// fails they are likely to fail along with it.
TEST(NewtypeOutput, PlainStructure) { expect_tokens(expand("struct S {}"), kPlain); }

// `name` becomes part of the test's name, so it must be unique and consist of characters that are
// valid in an identifier.
struct OutputCase {
  const char* name;
  const char* input;
  std::vector<Edit> edits;
};

// The shared edits and anchors must stay above the tables that use them: objects that need dynamic
// initialization are initialized in the order of their definition within a source file.
const Edit kOrdDerives{"Hash,)]", "Hash, Ord, PartialOrd,)]"};
// Two matches, one for each cfg_attr attribute in front of the structure.
const Edit kNightlyCfg{"all()", "feature = \"nightly\"", 2};
// An insertion point: the first of the From impls, in front of which the Step impl belongs. kDebug
// does the same for the serialization impls.
const std::string kFromU32 = "impl From<S> for u32";
const std::string kDebug = "impl ::std::fmt::Debug";

// The ten are the constants MAX_AS_U32, MAX and ZERO and the seven functions of the inherent impl.
// The line break and four spaces in the pattern restrict it to these members; trait impl members
// have no visibility and stay as they are.
const std::vector<Edit> kPubCrate = {
    {"struct S {", "pub(crate) struct S {"},
    {"\n    const ", "\n    pub(crate) const ", 10},
};

// A maximum is edited in six places: the layout attribute, MAX_AS_U32, MAX, and the assertions of
// from_usize, from_u32 and from_u16. A template change that adds or drops a use of it needs a new
// count here, and a new member of the inherent impl changes the ten of the visibility edits.
const OutputCase kOutputCases[] = {
    {"Orderable", "#[orderable] struct S {}", {kOrdDerives, {kFromU32, cat({kStepImpl, kFromU32})}}},
    {"OrderableArgumentsIgnored", "#[orderable(yes)] struct S {}",
     {kOrdDerives, {kFromU32, cat({kStepImpl, kFromU32})}}},
    {"Encodable", "#[encodable] struct S {}", {{kDebug, cat({kDecodeImpl, kEncodeImpl, kDebug})}}},
    {"EncodableTwiceActsOnce", "#[encodable] #[encodable = 3] struct S {}",
     {{kDebug, cat({kDecodeImpl, kEncodeImpl, kDebug})}}},
    {"GateAlone", "#[gate_tessoc_only] #[gate_tessoc_only] struct S {}", {kNightlyCfg}},
    {"GateOrderableEncodable", "#[gate_tessoc_only] #[orderable] #[encodable] struct S {}",
     {kOrdDerives,
      kNightlyCfg,
      {kFromU32, cat({kGate, kStepImpl, kFromU32})},
      {kDebug, cat({kGate, kDecodeImpl, kGate, kEncodeImpl, kDebug})}}},
    {"PubCrate", "pub(crate) struct S {}", kPubCrate},
    {"Max", "#[max = 0xFFFF_FFFD] struct S {}", {{"0xFFFF_FF00", "0xFFFF_FFFD", 6}}},
    {"MaxString", "#[max = \"big\"] struct S {}", {{"0xFFFF_FF00", "\"big\"", 6}}},
    {"MaxSuffixed", "#[max = 5u8] struct S {}", {{"0xFFFF_FF00", "5u8", 6}}},
    {"MaxNegative", "#[max = -1] struct S {}", {{"0xFFFF_FF00", "-1", 6}}},
    {"MaxBool", "#[max = true] struct S {}", {{"0xFFFF_FF00", "true", 6}}},
    {"DebugFormat", "#[debug_format = \"S({})\"] struct S {}", {{"\"{}\"", "\"S({})\""}}},
    {"KeptAttributesInOrder",
     "/// An index.\n#[derive(HashStable)] #[tessoc::max = 1] #[cfg(test)] struct S {}",
     {{"\n#[derive(Clone", "\n/// An index.\n#[derive(HashStable)] #[tessoc::max = 1] #[cfg(test)]\n#[derive(Clone"}}},
    {"Constants",
     "pub struct S { /// First.\n const A = 0; #[max = 5] #[cfg(x)] const B = N + 1; const C = { 2 }; }",
     {{"struct S {", "pub struct S {"},
      {"\n    const ", "\n    pub const ", 10},
      {"\nimpl S {",
       "\n/// First.\npub const A: S = S::from_u32(0);"
       " #[max = 5] #[cfg(x)] pub const B: S = S::from_u32(N + 1);"
       " pub const C: S = S::from_u32({ 2 });\nimpl S {"}}},
};

// GoogleTest finds this overload by argument-dependent lookup and shows the macro input for a
// failing case instead of the structure's raw bytes.
void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.input; }

class NewtypeOutputCase : public testing::TestWithParam<OutputCase> {};

// Each case edits a fresh copy of kPlain, so cases do not influence one another.
TEST_P(NewtypeOutputCase, DiffersFromPlainByEdits) {
  const OutputCase& c = GetParam();
  expect_tokens(expand(c.input), apply(std::string(kPlain), c.edits));
}

INSTANTIATE_TEST_SUITE_P(Settings, NewtypeOutputCase, testing::ValuesIn(kOutputCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Visits every token, groups' contents included.
void each_token(const TokenStream& s, const std::function<void(const TokenTree&)>& fn) {
  // A group is passed to `fn` before its contents, and the recursion follows the nesting. Callers
  // that care about leaves alone have to skip groups themselves.
  for (const TokenTree& t : s) {
    fn(t);
    if (t.is_group()) each_token(t.stream(), fn);
  }
}

// The token's source spelling, for comparison with the input text its span covers. A group has no
// spelling of its own here and gives an empty string.
std::string token_text(const TokenTree& t) {
  if (t.is_ident()) return std::string(t.ident_text());
  if (t.is_literal()) return std::string(t.literal_text());
  if (t.is_punct()) return std::string(1, t.punct_char());
  return "";
}

// The input turns on every setting that interpolates something, except the gate. Maximum 9 and
// constant 7 differ so that counting `9` finds only the uses of the maximum.
TEST(NewtypeOutput, InterpolatedTokensKeepTheirSpansAndFixedOnesAreCallSite) {
  const std::string input =
      "#[max = 9] #[debug_format = \"x{}\"] #[orderable] #[encodable] pub(crate) struct Node { const A = 7; }";
  TokenStream out = expand(input);
  int from_input = 0, nines = 0, names = 0;
  each_token(out, [&](const TokenTree& t) {
    // A group's span is not compared, since token_text has no text for it; its contents are still
    // visited.
    if (t.is_group()) return;
    // Tokens written in the templates carry the call-site span. The structure's name comes from
    // the input, so finding it here means an expansion made a new identifier instead of passing on
    // the user's, and errors would no longer point at it.
    if (t.span().is_call_site()) {
      EXPECT_FALSE(t.is_ident("Node")) << "the name lost its span";
      return;
    }
    ++from_input;
    // A fatal assertion returns only from the lambda; the walk goes on with the next token.
    ASSERT_EQ(t.span().file, kInputFile);
    // The span is a half-open range of byte offsets. The `9` of `#[max = 9]` has lo 8 and hi 9, so
    // substr(8, 1) must give `9` back.
    EXPECT_EQ(input.substr(t.span().lo, t.span().hi - t.span().lo), token_text(t));
    if (token_text(t) == "9") ++nines;
    if (t.is_ident("Node")) ++names;
  });
  // One for each place the head template uses the maximum; a lower count would mean that some use
  // lost the input span.
  EXPECT_EQ(nines, 6);
  // The structure, the constant's type and path, the inherent impl, Add,
  // AddAssign, Idx, Step, four From impls (twice each for the first two),
  // the two serialization impls and Debug.
  EXPECT_EQ(names, 17);
  EXPECT_GT(from_input, 0);
}

// The input holds no literal at all, so those in the output come from the templates or from the
// two defaults, and neither has a place in the input to point to.
TEST(NewtypeOutput, DefaultLiteralsAreAtTheCallSite) {
  TokenStream out = expand("struct S {}");
  each_token(out, [](const TokenTree& t) {
    if (t.is_literal()) {
      EXPECT_TRUE(t.span().is_call_site()) << t.literal_text();
    }
  });
}

// `message` is compared as a whole, unlike the partial match in the syntax error cases.
struct PanicCase {
  const char* input;
  const char* message;
};

constexpr char kMaxForm[] = "#[max = NUMBER] attribute requires max value";
constexpr char kFormatForm[] = "#[debug_format = FMT] attribute requires a format";

// Most malformed values parse as expressions and are refused only afterwards: a path, real
// parentheses, a sum, a minus before something other than a number. That is why they abort with a
// message and do not become a compile error.
const PanicCase kPanicCases[] = {
    {"#[max] struct S {}", kMaxForm},
    {"#[max(1)] struct S {}", kMaxForm},
    {"#[max = LIMIT] struct S {}", kMaxForm},
    {"#[max = (1)] struct S {}", kMaxForm},
    {"#[max = 1 + 1] struct S {}", kMaxForm},
    {"#[max = -x] struct S {}", kMaxForm},
    {"#[max = -\"s\"] struct S {}", kMaxForm},
    {"#[max = 1] #[max = 2] struct S {}", "Specified multiple max: LitInt { token: 1 }"},
    {"#[max = -1.5] #[max = 2] struct S {}", "Specified multiple max: LitFloat { token: -1.5 }"},
    {"#[max = false] #[max = 2] struct S {}", "Specified multiple max: LitBool { value: false }"},
    // The form is checked before the repeat.
    {"#[max = 1] #[max] struct S {}", kMaxForm},
    {"#[debug_format] struct S {}", kFormatForm},
    {"#[debug_format(\"{}\")] struct S {}", kFormatForm},
    {"#[debug_format = \"x\"] #[debug_format = \"y\"] struct S {}",
     "Specified multiple debug format options: LitStr { token: \"x\" }"},
    // The first special attribute at fault decides.
    {"#[debug_format] #[max] struct S {}", kFormatForm},
    // Special attributes are read before the entries and the trailing tokens.
    {"#[max] struct S { const A = ; }", kMaxForm},
    {"#[max] struct S {} fn f() {}", kMaxForm},
};

void PrintTo(const PanicCase& c, std::ostream* os) { *os << c.input; }

class NewtypePanic : public testing::TestWithParam<PanicCase> {};

TEST_P(NewtypePanic, EndsTheExpansionWithTheMessage) {
  const PanicCase& c = GetParam();
  // Reaching the statement after expand is itself a failure. A compile error returned as tokens
  // would end up there as well, so the output is printed to tell the cases apart.
  try {
    TokenStream out = expand(c.input);
    ADD_FAILURE() << "no panic; output:\n" << print_pretty(out);
  } catch (const AbortExpansion& e) {
    EXPECT_EQ(e.message, c.message);
  }
}

// Without a name generator the cases are numbered by position, so inserting one in the middle
// renames those after it.
INSTANTIATE_TEST_SUITE_P(SpecialAttributes, NewtypePanic, testing::ValuesIn(kPanicCases));

// What a macro_rules! macro hands on, `($ ...)` being the invisible group
// around a fragment: expanded as the same text without the groups.
const char* const kFragmentCases[] = {
    "#[max = ($ 0xFF)] struct S {}",
    "#[max = ($ -1)] struct S {}",
    "#[max = -($ 1)] struct S {}",
    "#[debug_format = ($ \"s{}\")] struct S {}",
    "#[($ max = 7)] #[($ orderable)] struct S {}",
    "($ pub(crate)) struct ($ S) {}",
    "($) struct S {}",
    "($ #[encodable] pub struct S {})",
    "pub struct S { const ($ A) = ($ 1 + 2); #[($ cfg(x))] const B = 0; }",
};

class NewtypeFragment : public testing::TestWithParam<const char*> {};

// Checks that grouping makes no difference: expanding the grouped input and then removing the
// groups must equal removing the groups first and expanding. The output needs the removal too,
// because fragments such as the visibility or a constant's expression may be passed on with their
// groups.
TEST_P(NewtypeFragment, ExpandsAsWithoutTheGroups) {
  TokenStream in = token_tests::with_invisible_groups(lex_input(GetParam()));
  // Passed as a copy, not moved, because the comparison below needs the grouped input again.
  TokenStream out = newtype(in);
  EXPECT_TRUE(same_tokens(token_tests::without_invisible_groups(out), newtype(token_tests::without_invisible_groups(in))))
      << print_pretty(out);
}

INSTANTIATE_TEST_SUITE_P(InvisibleGroups, NewtypeFragment, testing::ValuesIn(kFragmentCases));

struct SyntaxErrorCase {
  const char* input;
  const char* at;       // where the error points: the first occurrence of this text
  const char* message;  // part of the message
};

// `at` is looked up from the left, so it must be long enough to hit the right place: `const B` is
// used for the trailing item since a plain `const` would match the entry inside the braces. The
// cases with a faulty `max` and a bad header show that the header's syntax error wins over the
// abort.
const SyntaxErrorCase kSyntaxErrorCases[] = {
    {"struct S<T> {}", "<", "expected curly braces"},
    {"#[max] struct S<T> {}", "<", "expected curly braces"},
    {"struct S;", ";", "expected curly braces"},
    {"#[max = LIMIT] struct S(u32);", "(", "expected curly braces"},
    {"struct S {} where S: Copy", "where", "unexpected token"},
    {"enum S {}", "enum", "struct"},
    {"struct {}", "{", "identifier"},
    {"struct S { pub const A = 1; }", "pub", "const"},
    {"struct S { const A = 1 }", "}", "expected `;`"},
    {"struct S { const A: u32 = 1; }", ":", "expected `=`"},
    {"struct S { const A = 1; } const B = 2;", "const B", "unexpected token"},
};

void PrintTo(const SyntaxErrorCase& c, std::ostream* os) { *os << c.input; }

class NewtypeSyntaxError : public testing::TestWithParam<SyntaxErrorCase> {};

// Checks three things: the error is the entire output, with nothing of the index type generated
// before it; it occurs once; and its first token carries the position of the offending text.
TEST_P(NewtypeSyntaxError, OutputIsTheCompileErrorAlone) {
  const SyntaxErrorCase& c = GetParam();
  TokenStream out = expand(c.input);
  std::string text = print_tokens(out);
  // rfind with start position 0 can match only at the beginning, so this tests for a prefix. The
  // prefix is 26 characters long, and the search from offset 30 on the next line therefore starts
  // behind the first `compile_error`.
  ASSERT_EQ(text.rfind(":: core :: compile_error !", 0), 0u) << text;
  EXPECT_EQ(text.find("compile_error", 30), std::string::npos) << "more than one error: " << text;
  EXPECT_NE(text.find(c.message), std::string::npos) << text;
  // Both sides are byte offsets into the input. For `struct S;` the error must start at 8, the
  // position of the semicolon.
  EXPECT_EQ(out[0].span().lo, std::string_view(c.input).find(c.at)) << text;
}

INSTANTIATE_TEST_SUITE_P(Grammar, NewtypeSyntaxError, testing::ValuesIn(kSyntaxErrorCases));

// Hostile nesting in an entry or in a special attribute is refused as a
// syntax error, without exhausting the stack.
TEST(NewtypeSyntax, DeepNestingIsAnError) {
  // The parentheses are balanced, so the lexer accepts the text and the refusal has to come from
  // the expression parser.
  const std::string deep = std::string(3000, '(') + "1" + std::string(3000, ')');
  // One input nests in the body and the other in an attribute, which are parsed at different
  // points. The attribute's value is refused while parsing, before single_literal could reject it
  // with an abort, so both end as compile errors.
  for (const std::string& input : {"struct S { const A = " + deep + "; }", "#[max = " + deep + "] struct S {}"}) {
    TokenStream out = expand(input);
    ASSERT_FALSE(out.empty());
    EXPECT_NE(print_tokens(out).find("compile_error"), std::string::npos);
  }
}

// Uses enough entries to show that neither the order nor the number of constants suffers with
// size.
TEST(NewtypeOutput, ManyConstantsInInputOrder) {
  std::string input = "struct S {";
  for (int i = 0; i < 2000; ++i) {
    const std::string n = std::to_string(i);
    input.append("const C").append(n).append(" = ").append(n).append(";");
  }
  input.append("}");
  TokenStream out = expand(input);
  int next = 0;
  // Walks only the top level, where the index constants stand; MAX, ZERO and the functions are
  // inside the impl's group and are not met. Writing the bound as `i + 1 < out.size()` also keeps
  // an empty output from wrapping around.
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (!out[i].is_keyword("const") || !out[i + 1].is_ident()) continue;
    std::string expected = "C";
    // The counter advances with each constant found, so the first must be C0 and the next C1; a
    // lost or swapped entry shows up at its position.
    expected.append(std::to_string(next++));
    EXPECT_EQ(out[i + 1].ident_text(), expected);
  }
  // Needed besides the comparison in the loop, which would pass without a single check if no
  // constant were found.
  EXPECT_EQ(next, 2000);
}

}  // namespace
}  // namespace tessoc::index_macros

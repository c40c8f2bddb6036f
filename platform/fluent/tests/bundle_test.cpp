// The bundle: registration with its override errors, lookup, formatting.
#include <gtest/gtest.h>

#include "fluent/fluent.h"

using namespace tessoc::fluent;

namespace {

// Hands over the tree of input that must be well formed. EXPECT does not return, so on a parse
// error the test is marked failed and the caller still gets a resource. The message after << is
// evaluated only on failure, so errors[0] is not read from an empty list.
Resource parse_ok(std::string_view text) {
  ParseResult r = parse_fluent_resource(text);
  EXPECT_TRUE(r.errors.empty()) << r.errors[0].display();
  return std::move(r.resource);
}

TEST(BundleAdd, ReportsEachLaterDefinitionInFileOrder) {
  Resource first = parse_ok(
      "a = first a\n"
      "-t = first t\n"
      "a = second a\n"
      "-a = term a\n"   // same namespace as message `a`
      "t = message t\n"  // and message `t` as term `-t`
      "-t = second t\n"
      "# comments and junk are not entries\n");
  Resource second = parse_ok("a = from another resource\nb = new\n");
  Bundle bundle("en-US");
  std::vector<BundleError> errors = bundle.add_resource(first);
  ASSERT_EQ(errors.size(), 4u);
  // Kind and id describe the refused entry, not the one that already holds the name. Term ids come
  // without the leading dash, so `-a` is reported as term `a`.
  const std::pair<const char*, const char*> want[] = {{"message", "a"}, {"term", "a"}, {"message", "t"}, {"term", "t"}};
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_STREQ(errors[i].entry_kind_text(), want[i].first) << i;
    EXPECT_EQ(errors[i].id, want[i].second) << i;
  }
  // The span covers the identifier alone, in bytes: the first line takes 12 and the second 13, so
  // the second `a` starts at 25.
  EXPECT_EQ(errors[0].span, (ByteSpan{25, 26}));  // the second `a`

  // One refused entry does not stop the rest: `a` is reported, while `b` from the same resource is
  // registered and found below.
  errors = bundle.add_resource(second);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].id, "a");

  // The first definitions are kept; lookups see only their own kind.
  std::vector<FormatError> ferr;
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("a")->value, nullptr, ferr), "first a");
  EXPECT_EQ(bundle.format_pattern(bundle.get_term("t")->value, nullptr, ferr), "first t");
  // `-a` was refused because message `a` came first, so no term has that name. Message `t` lost to
  // term `-t` in the same way.
  EXPECT_EQ(bundle.get_term("a"), nullptr);
  EXPECT_EQ(bundle.get_message("t"), nullptr);
  EXPECT_TRUE(bundle.has_message("b"));
  EXPECT_FALSE(bundle.has_message("-t"));
  EXPECT_TRUE(ferr.empty());
}

TEST(BundleLookup, Attributes) {
  Resource res = parse_ok("m = V\n    .title = T\n-t = X\n    .gender = f\n");
  Bundle bundle("en-US");
  bundle.add_resource(res);
  const Message* m = bundle.get_message("m");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(find_attribute(*m, "title"), nullptr);
  EXPECT_EQ(find_attribute(*m, "missing"), nullptr);
  ASSERT_NE(find_attribute(*bundle.get_term("t"), "gender"), nullptr);
}

const char kMessages[] = R"(
plain = Just text
    over lines
vars = Hello, { $name }! You have { $count } items.
literals = { "a\"b" } { -3.50 } { "\u00e9" }
ref = Ref: { plain }
attr-ref = { with-attr.title }
with-attr = V
    .title = The title
-brand = Firefox
    .gender = masculine
-thing = { $case ->
    [genitive] of the thing
   *[nominative] the thing
}
term-ref = Use { -brand } and { -thing(case: "genitive") }
term-sees-no-outer-vars = { -uses-var }
-uses-var = [{ $name }]
term-attr-select = { -brand.gender ->
    [masculine] him
   *[other] it
}
by-count = { $count ->
    [0] none
    [one] one item
   *[other] { $count } items
}
by-string = { $kind ->
    [a] kind a
   *[b] kind b
}
nested = { { "inner" } }
missing-var = Hi { $nobody }
missing-msg = See { nowhere }
missing-attr = See { with-attr.nope }
no-value-ref = See { only-attrs }
only-attrs =
    .a = A
missing-term = { -nothing }
call = { NUMBER($count) }
unknown-selector = { $nobody ->
    [x] x
   *[y] fallback
}
cycle-a = A { cycle-b }
cycle-b = B { cycle-a }
self = { self.attr }
    .attr = { self.attr }
)";

struct FormatCase {
  const char* id;
  FormatArgs args;
  const char* want;
  // Kinds in the order they are reported. The whole list is compared, so an unexpected extra error
  // fails the case too.
  std::vector<FormatErrorKind> errors;
};

class FormatTest : public testing::TestWithParam<FormatCase> {
 protected:
  // Runs once for the whole suite; the cases share one bundle and only read from it. The empty
  // error list also guards against a duplicate id slipping into kMessages, which would leave a
  // case testing the wrong pattern.
  static void SetUpTestSuite() {
    resource_ = new Resource(parse_ok(kMessages));
    bundle_ = new Bundle("en-US");
    EXPECT_TRUE(bundle_->add_resource(*resource_).empty());
  }
  static void TearDownTestSuite() {
    // The bundle goes first, so that the resource it was filled from outlives it.
    delete bundle_;
    delete resource_;
  }
  static Resource* resource_;
  static Bundle* bundle_;
};
Resource* FormatTest::resource_ = nullptr;
Bundle* FormatTest::bundle_ = nullptr;

TEST_P(FormatTest, Formats) {
  const FormatCase& c = GetParam();
  const Message* m = bundle_->get_message(c.id);
  ASSERT_NE(m, nullptr);
  // The value is optional and dereferenced below. A message with attributes only, such as
  // `only-attrs`, would stop here, so it is tested through a reference instead.
  ASSERT_TRUE(m->value);
  std::vector<FormatError> errors;
  EXPECT_EQ(bundle_->format_pattern(*m->value, &c.args, errors), c.want);
  std::vector<FormatErrorKind> kinds;
  for (const auto& e : errors) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, c.errors);
}

using K = FormatErrorKind;
FormatArgs count(double n) { return {{"count", FormatValue::from_number(n)}}; }

// A failing placeable leaves its source form in braces and the text around it stays. In
// `by-count`, 0 matches the number key, 1 the plural category `one`, and 5 falls to the default.
// The literal 1.0 keeps its written digit, and English counts a number with visible decimals as
// `other`, hence "1.0 items". A term sees only the arguments passed to it, so `$name` is unknown
// inside `-uses-var` although the caller has it. `cycle-a` prints "A ", then "B ", and stops where
// it would enter itself again.
const FormatCase kFormatCases[] = {
    {"plain", {}, "Just text\nover lines", {}},
    {"vars",
     {{"name", FormatValue::from_string("Ann")}, {"count", FormatValue::from_number(2)}},
     "Hello, Ann! You have 2 items.",
     {}},
    {"literals", {}, "a\"b -3.50 \xC3\xA9", {}},
    {"ref", {}, "Ref: Just text\nover lines", {}},
    {"attr-ref", {}, "The title", {}},
    {"term-ref", {}, "Use Firefox and of the thing", {}},
    {"term-sees-no-outer-vars", {{"name", FormatValue::from_string("Ann")}}, "[{$name}]", {K::UnknownVariable}},
    {"term-attr-select", {}, "him", {}},
    {"by-count", count(0), "none", {}},
    {"by-count", count(1), "one item", {}},
    {"by-count", count(5), "5 items", {}},
    {"by-count", count(1.5), "1.5 items", {}},
    {"by-count", {{"count", FormatValue::from_literal("1.0")}}, "1.0 items", {}},
    {"by-string", {{"kind", FormatValue::from_string("a")}}, "kind a", {}},
    {"by-string", {{"kind", FormatValue::from_string("zzz")}}, "kind b", {}},
    {"nested", {}, "inner", {}},
    {"missing-var", {}, "Hi {$nobody}", {K::UnknownVariable}},
    {"missing-msg", {}, "See {nowhere}", {K::UnknownMessage}},
    {"missing-attr", {}, "See {with-attr.nope}", {K::UnknownAttribute}},
    {"no-value-ref", {}, "See {only-attrs}", {K::NoValue}},
    {"missing-term", {}, "{-nothing}", {K::UnknownTerm}},
    {"call", count(1), "{NUMBER()}", {K::UnknownFunction}},
    {"unknown-selector", {}, "fallback", {K::UnknownVariable}},
    {"cycle-a", {}, "A B {???}", {K::Cyclic}},
    {"self", {}, "{???}", {K::Cyclic}},
};

INSTANTIATE_TEST_SUITE_P(Patterns, FormatTest, testing::ValuesIn(kFormatCases));

TEST(BundleFormat, IsolationMarksAroundPlaceablesAmongText) {
  Resource res = parse_ok("a = Hi { $n }\nb = { $n }\n");
  Bundle bundle("en-US");
  bundle.add_resource(res);
  // Must be switched on here: the cases above expect their text without marks.
  bundle.set_use_isolating(true);
  FormatArgs args{{"n", FormatValue::from_string("X")}};
  std::vector<FormatError> errors;
  // U+2068 and U+2069 are the Unicode characters that open and close a directional isolate. They
  // keep the direction of an inserted value from disturbing the text around it; a pattern that is
  // one placeable alone has no such text.
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("a")->value, &args, errors), "Hi \u2068X\u2069");
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("b")->value, &args, errors), "X");
}

// Each level references the next twice: without a bound the output doubles
// per level.
TEST(BundleFormat, ExponentialReferencesAreCutShort) {
  std::string src;
  for (int i = 0; i < 60; ++i) {
    std::string next = std::to_string(i + 1);
    src.append("m").append(std::to_string(i)).append(" = { m").append(next).append(" }{ m").append(next).append(" }\n");
  }
  // The last level is plain text, so no reference is missing. Expanded in full, m0 would be 2^60
  // copies of x.
  src += "m60 = x\n";
  Resource res = parse_ok(src);
  Bundle bundle("en-US");
  bundle.add_resource(res);
  std::vector<FormatError> errors;
  std::string out = bundle.format_pattern(*bundle.get_message("m0")->value, nullptr, errors);
  // Guards the back() below, which must not be called on an empty list.
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().kind, FormatErrorKind::TooComplex);
  EXPECT_LT(out.size(), 100000u);
}

TEST(BundleFormat, LongReferenceChainIsCutShort) {
  std::string src;
  for (int i = 0; i < 5000; ++i)
    src.append("m").append(std::to_string(i)).append(" = { m").append(std::to_string(i + 1)).append(" }\n");
  Resource res = parse_ok(src);
  Bundle bundle("en-US");
  bundle.add_resource(res);
  std::vector<FormatError> errors;
  // m4999 refers to m5000, which is not defined. Reaching it would give UnknownMessage, so the
  // single TooComplex error shows that the chain was cut before its end. The fallback replaces the
  // whole chain once, not once per level.
  EXPECT_EQ(bundle.format_pattern(*bundle.get_message("m0")->value, nullptr, errors), "{???}");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].kind, FormatErrorKind::TooComplex);
}

}  // namespace

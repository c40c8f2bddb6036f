// Parse errors (kind, text, position), recovery, spans and the limits that
// keep hostile input cheap. The tree shapes are covered by the fixtures.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "differential/generator.h"
#include "fluent/fluent.h"
#include "invariants.h"

using namespace tessoc::fluent;
using fluent_test::check_invariants;

namespace {

// One row of the table below. The input has to end with a line end, because the test glues the
// next entry straight onto it, and it has to be broken in a way that yields exactly one error.
struct ErrorCase {
  const char* name;
  std::string input;  // one broken entry
  ErrorKind kind;
  // The whole message, compared character for character, so rewording an error in the parser means
  // changing the rows that show it.
  const char* display;
  // Byte offset into the input, not a column or a character count. It may equal the input's length
  // when the fault only shows on the first byte of the entry that follows.
  std::size_t pos;
};

class ErrorTest : public testing::TestWithParam<ErrorCase> {};

// Each broken entry becomes one Junk with one error, and the entry after it
// still parses.
TEST_P(ErrorTest, ReportsTheFaultAndRecovers) {
  const ErrorCase& c = GetParam();
  // The appended entry proves recovery. It also gives the parser something to run into: an
  // unclosed call can read past its own lines and stop at the `n` of `next`.
  ParseResult r = parse_fluent_resource(c.input + "next = ok\n");
  // Fatal, because the first error is read right after this. The same holds for the later size and
  // null checks, while the plain expectations let one run show several mismatches.
  ASSERT_EQ(r.errors.size(), 1u);
  const ParseError& e = r.errors[0];
  EXPECT_EQ(e.kind, c.kind);
  EXPECT_EQ(e.display(), c.display);
  // The expected span is one byte wide for every kind of error, so the table needs to store only
  // its start.
  EXPECT_EQ(e.span, (ByteSpan{c.pos, c.pos + 1}));
  ASSERT_EQ(r.resource.body.size(), 2u);
  const auto* junk = std::get_if<Junk>(&r.resource.body[0]);
  ASSERT_NE(junk, nullptr);
  // The Junk must hold the broken entry byte for byte, line end included, and stop right before
  // `next`. Losing or adding a byte here would mean that text is dropped or counted twice.
  EXPECT_EQ(junk->content, c.input);
  EXPECT_EQ(junk->span, (ByteSpan{0, c.input.size()}));
  ASSERT_EQ(junk->annotations.size(), 1u);
  // The same fault is reported in two places, in the result's error list and on the Junk node, and
  // the two must agree on the position.
  EXPECT_EQ(junk->annotations[0].span, e.span);
  const auto* next = std::get_if<Message>(&r.resource.body[1]);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->id.name, "next");
}

// In `key = {1x}` the `{` is byte 6 and the `1` byte 7, so the missing `}` is reported at 8, on
// the `x`. Other faults point back to where the construct began: an unterminated string at its
// opening quote, a bad escape at its backslash, a message without value at byte 0. In the row with
// arguments on their own lines, the input is 21 bytes long and the fault is at 21, the first byte
// after the Junk.
const ErrorCase kErrorCases[] = {
    {"MissingEquals", "key\n", ErrorKind::ExpectedToken, "Expected a token starting with \"=\"", 3},
    {"TabBeforeEquals", "key\t= v\n", ErrorKind::ExpectedToken, "Expected a token starting with \"=\"", 3},
    {"UnclosedPlaceable", "key = {1x}\n", ErrorKind::ExpectedToken, "Expected a token starting with \"}\"", 8},
    {"CommentWithoutSpace", "#x\n", ErrorKind::ExpectedToken, "Expected a token starting with \" \"", 1},
    {"NonAsciiIdentifier", "\xC4\x85 = v\n", ErrorKind::ExpectedCharRange, "Expected one of \"a-zA-Z\"", 0},
    {"IndentedLine", "  .attr = v\n", ErrorKind::ExpectedCharRange, "Expected one of \"a-zA-Z\"", 0},
    {"VariableWithoutName", "key = {$}\n", ErrorKind::ExpectedCharRange, "Expected one of \"a-zA-Z\"", 8},
    {"NumberWithoutFraction", "key = { 1. }\n", ErrorKind::ExpectedCharRange, "Expected one of \"0-9\"", 10},
    {"MessageWithoutValue", "key =\n", ErrorKind::ExpectedMessageField, "Expected a message field for \"key\"", 0},
    {"TermWithoutValue", "-term =\n    .a = b\n", ErrorKind::ExpectedTermField, "Expected a term field for \"term\"", 0},
    {"LowerCaseCallee", "key = {fun()}\n", ErrorKind::ForbiddenCallee, "Callee is not allowed here", 7},
    {"AttributeCallee", "key = {msg.attr()}\n", ErrorKind::ForbiddenCallee, "Callee is not allowed here", 7},
    {"VariableCallee", "key = {$var()}\n", ErrorKind::ForbiddenCallee, "Callee is not allowed here", 7},
    {"NoDefaultVariant", "key = { $x ->\n   [a] A\n}\n", ErrorKind::MissingDefaultVariant,
     "The select expression must have a default variant", 13},
    {"NoVariants", "key = { $x -> }\n", ErrorKind::MissingDefaultVariant,
     "The select expression must have a default variant", 14},
    {"VariantWithoutValue", "key = { $x ->\n  *[a]\n}\n", ErrorKind::MissingValue, "Expected a value", 20},
    {"TwoDefaults", "key = { $x ->\n  *[a] A\n  *[b] B\n}\n", ErrorKind::MultipleDefaultVariants,
     "A select expression can only have one default variant", 25},
    {"MessageSelector", "key = { msg ->\n *[a] A\n}\n", ErrorKind::MessageReferenceAsSelector,
     "Message references can't be used as a selector", 8},
    {"TermSelector", "key = { -term ->\n *[a] A\n}\n", ErrorKind::TermReferenceAsSelector,
     "Term references can't be used as a selector", 8},
    {"TermCallSelector", "key = { -term(a: 1) ->\n *[a] A\n}\n", ErrorKind::TermReferenceAsSelector,
     "Term references can't be used as a selector", 8},
    {"MessageAttributeSelector", "key = { msg.attr ->\n *[a] A\n}\n", ErrorKind::MessageAttributeAsSelector,
     "Message attributes can't be used as a selector", 8},
    {"TermAttributePlaceable", "key = { -term.attr }\n", ErrorKind::TermAttributeAsPlaceable,
     "Term attributes can't be used as a selector", 8},
    {"UnterminatedString", "key = { \"abc\n", ErrorKind::UnterminatedStringLiteral, "Unterminated string literal", 8},
    {"PositionalAfterNamed", "key = { FUN(x: 1, 2) }\n", ErrorKind::PositionalArgumentFollowsNamed,
     "Positional arguments must come before named arguments", 18},
    {"DuplicateNamed", "key = { FUN(x: 1, x: 2) }\n", ErrorKind::DuplicatedNamedArgument,
     "The \"x\" argument appears twice", 18},
    {"UnknownEscape", "key = { \"\\x\" }\n", ErrorKind::UnknownEscapeSequence, "Unknown escape sequence", 9},
    {"ShortUnicodeEscape", "key = { \"\\u41\" }\n", ErrorKind::InvalidUnicodeEscapeSequence,
     "Invalid unicode escape sequence, \"\\u41\"", 9},
    {"BadUnicodeDigit", "key = { \"\\U01F6x2\" }\n", ErrorKind::InvalidUnicodeEscapeSequence,
     "Invalid unicode escape sequence, \"\\U01F6x\"", 9},
    {"ClosingBraceInText", "key = a }\n", ErrorKind::UnbalancedClosingBrace, "Unbalanced closing brace", 8},
    {"ClosingBraceAfterVariant", "key = { $x ->\n *[a] A}\n", ErrorKind::UnbalancedClosingBrace,
     "Unbalanced closing brace", 21},
    {"EmptyPlaceable", "key = { }\n", ErrorKind::ExpectedInlineExpression, "Expected an inline expression", 8},
    {"MissingArgument", "key = { FUN(1,,) }\n", ErrorKind::ExpectedInlineExpression, "Expected an inline expression",
     14},
    {"PlaceableSelector", "key = { {1} ->\n *[a] A\n}\n", ErrorKind::ExpectedSimpleExpressionAsSelector,
     "Expected a simple expression as selector", 8},
    {"NamedArgumentReference", "key = { FUN(x: y) }\n", ErrorKind::ExpectedLiteral,
     "Expected a string or number literal", 15},
    // The Junk runs through the line where parsing stopped: lines before it
    // that start like entries (arguments, a variant key) belong to it.
    {"ArgumentsOnLinesOfTheirOwn", "key = {FUN(\nfoo,\nbar\n", ErrorKind::ExpectedToken,
     "Expected a token starting with \")\"", 21},
    {"NoDefaultVariantCrlf", "key = { $x ->\r\n  [\r\n-1] A\r\n}\r\n", ErrorKind::MissingDefaultVariant,
     "The select expression must have a default variant", 13},
};

// The row's name becomes the last part of the test's name, as in
// `Kinds/ErrorTest.ReportsTheFaultAndRecovers/MissingEquals`. GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, ErrorTest, testing::ValuesIn(kErrorCases),
                         [](const testing::TestParamInfo<ErrorCase>& i) { return std::string(i.param.name); });

// An error found at the very end of the input covers the byte after it.
TEST(ParseErrors, AtEndOfInputSpanOnePastTheText) {
  ParseResult r = parse_fluent_resource("key");
  ASSERT_EQ(r.errors.size(), 1u);
  // The text has bytes 0 to 2, so this span ends at 4, one more than its size. Code that slices
  // the source with an error span must allow for that; check_invariants grants the same extra
  // byte.
  EXPECT_EQ(r.errors[0].span, (ByteSpan{3, 4}));
  EXPECT_EQ(std::get<Junk>(r.resource.body[0]).content, "key");
}

// Lines that the grammar leaves over after a message keeps only what parses
// become Junk annotated with the fault on them, not with "no entry here".
TEST(ParseErrors, BacktrackedFaultAnnotatesTheLeftOverLines) {
  // The junk is the tail of the input that the message does not keep, and the position counts from
  // the start of the whole input. In the first case `key = Value` and its line end take 12 bytes,
  // so the line end after `.attr =` is byte 23.
  struct Case {
    std::string input;
    std::string junk;
    ErrorKind kind;
    std::size_t pos;
  };
  const Case cases[] = {
      // An attribute without value: the message keeps its value.
      {"key = Value\n    .attr =\n", "    .attr =\n", ErrorKind::MissingValue, 23},
      // Found only on the next entry's line: points at the Junk's end.
      {"key = Value\n    .attr = {bad\n", "    .attr = {bad\n", ErrorKind::ExpectedToken, 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ParseResult r = parse_fluent_resource(c.input + "next = ok\n");
    // Three entries are the message cut down to what parsed, the Junk and the entry after it. A
    // parser that gave up on the whole message would return two.
    ASSERT_EQ(r.resource.body.size(), 3u);
    const auto& msg = std::get<Message>(r.resource.body[0]);
    ASSERT_TRUE(msg.value);
    EXPECT_EQ(std::get<TextElement>(msg.value->elements[0]).value, "Value");
    // The failed attribute must leave no half-built node behind in the message, since its text is
    // already in the Junk.
    EXPECT_TRUE(msg.attributes.empty());
    const auto& junk = std::get<Junk>(r.resource.body[1]);
    EXPECT_EQ(junk.content, c.junk);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].kind, c.kind);
    EXPECT_EQ(r.errors[0].span.start, c.pos);
    EXPECT_EQ(std::get<Message>(r.resource.body[2]).id.name, "next");
  }
}

// A block placeable that does not parse fails the whole entry, whether it
// stands first on its line or after a blank line.
TEST(ParseErrors, FailedBlockPlaceableFailsTheEntry) {
  // The placeable stands on an indented line, at column 0 after a blank line, and as the very
  // start of the value.
  for (std::string input : {"key = Value\n    { $x -> }\n", "key = Value\n\n{ $x -> }\n", "key =\n    {$x()}\n"}) {
    SCOPED_TRACE(input);
    ParseResult r = parse_fluent_resource(input + "next = ok\n");
    // Unlike a failed attribute, a failed placeable does not leave `key = Value` behind as a
    // message: two entries means that the good first line went into the Junk too.
    ASSERT_EQ(r.resource.body.size(), 2u);
    EXPECT_EQ(std::get<Junk>(r.resource.body[0]).content, input);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(std::get<Message>(r.resource.body[1]).id.name, "next");
  }
}

// A message with only failing attributes is Junk, annotated with the furthest
// fault rather than the missing field.
TEST(ParseErrors, FurthestFaultOfAFailedEntry) {
  // The missing field would be reported at byte 0, where the entry starts, while the select
  // expression without variants breaks near the closing brace at byte 26. The later fault says
  // more about what to correct.
  ParseResult r = parse_fluent_resource("key =\n    .attr = { $x -> }\n");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].kind, ErrorKind::MissingDefaultVariant);
  EXPECT_EQ(std::get<Junk>(r.resource.body[0]).content, "key =\n    .attr = { $x -> }\n");
}

// The lines `}` and `[z]` stand at column 0 but cannot begin an entry, so they stay in the Junk.
// The letter that starts `ok` ends it.
TEST(ParseErrors, JunkOfSeveralLinesEndsBeforeAnEntryStart) {
  ParseResult r = parse_fluent_resource("# c\nerr = {\n  x\n  y\n}\n[z]\nok = 1\n");
  ASSERT_EQ(r.resource.body.size(), 3u);
  // The comment stays apart: the entry below it did not parse.
  EXPECT_EQ(std::get<Comment>(r.resource.body[0]).content, "c");
  EXPECT_EQ(std::get<Junk>(r.resource.body[1]).content, "err = {\n  x\n  y\n}\n[z]\n");
  // The comment belonged to the broken entry, so it must not skip over the Junk and attach itself
  // to the next message that parses.
  EXPECT_FALSE(std::get<Message>(r.resource.body[2]).comment);
}

// Spans are half-open byte ranges. Those of entries, comments and values leave out the line end
// that follows, and an identifier's span leaves out the sigil before it, so `$name` and `-brand`
// give `name` and `brand`.
TEST(Spans, PointIntoTheSource) {
  const std::string src = "# about\nhello-world = Hi { $name }!\n    .title = { other.attr }\n-brand = B\n";
  ParseResult r = parse_fluent_resource(src);
  ASSERT_TRUE(r.errors.empty());
  auto text = [&](ByteSpan s) { return src.substr(s.start, s.end - s.start); };
  const auto& m = std::get<Message>(r.resource.body[0]);
  EXPECT_EQ(text(m.comment->span), "# about");
  EXPECT_EQ(text(m.id.span), "hello-world");
  // The message starts at its identifier although it owns the comment above, whose span is
  // separate. It runs to the end of its last attribute.
  EXPECT_EQ(text(m.span), "hello-world = Hi { $name }!\n    .title = { other.attr }");
  EXPECT_EQ(text(m.value->span), "Hi { $name }!");
  // Element 0 is the text `Hi ` and element 2 the `!`, so the placeable sits between them at index
  // 1.
  const auto& pl = std::get<Placeable>(m.value->elements[1]);
  EXPECT_EQ(text(pl.span), "{ $name }");
  EXPECT_EQ(text(pl.expression->span()), "$name");
  EXPECT_EQ(text(pl.expression->as<VariableReference>()->id.span), "name");
  const auto& attr = m.attributes[0];
  // The span starts at the dot; the indentation before it belongs to the message's span only.
  EXPECT_EQ(text(attr.span), ".title = { other.attr }");
  const auto* ref = std::get<Placeable>(attr.value.elements[0]).expression->as<MessageReference>();
  ASSERT_NE(ref, nullptr);
  // A reference with an attribute spans both names and the dot, while the attribute's identifier
  // covers its own name alone.
  EXPECT_EQ(text(ref->span), "other.attr");
  EXPECT_EQ(text(ref->attribute->span), "attr");
  const auto& t = std::get<Term>(r.resource.body[1]);
  EXPECT_EQ(text(t.span), "-brand = B");
  EXPECT_EQ(text(t.id.span), "brand");
}

// A span shows the raw source and a text element the cleaned value. The value's span starts with
// the four spaces of its first line, but its text loses the indentation common to both lines: 4
// and 6 spaces become 0 and 2.
TEST(Spans, MultilineValueAndJoinedComment) {
  const std::string src = "## one\n## two\nkey =\n    first\n      second\n";
  ParseResult r = parse_fluent_resource(src);
  auto text = [&](ByteSpan s) { return src.substr(s.start, s.end - s.start); };
  EXPECT_EQ(text(std::get<Comment>(r.resource.body[0]).span), "## one\n## two");
  const auto& m = std::get<Message>(r.resource.body[1]);
  EXPECT_EQ(text(m.value->span), "    first\n      second");
  EXPECT_EQ(std::get<TextElement>(m.value->elements[0]).value, "first\n  second");
}

TEST(StringLiteral, UnescapedResolvesEscapes) {
  // The raw literal hands the backslashes to the parser untouched. The input also ends without a
  // line end, which is no error for a complete entry.
  ParseResult r = parse_fluent_resource(R"(key = { "a\"b\\c\u00e9\U01F602\uD800" })");
  ASSERT_TRUE(r.errors.empty());
  const auto& m = std::get<Message>(r.resource.body[0]);
  const auto* s = std::get<Placeable>(m.value->elements[0]).expression->as<StringLiteral>();
  // The node keeps the escapes as written; they are resolved only by unescaped().
  EXPECT_EQ(s->value, R"(a\"b\\c\u00e9\U01F602\uD800)");
  EXPECT_EQ(s->unescaped(), "a\"b\\c\xC3\xA9\xF0\x9F\x98\x82\xEF\xBF\xBD");
}

// Reserves the full size first, so that building inputs of several megabytes does not copy them
// again and again.
std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(Limits, DeepNestingIsAnErrorNotACrash) {
  struct Case {
    std::string open, close;
  };
  // Three separate ways to nest: a placeable in a placeable, a call in an argument and a select in
  // a variant. Two levels of the first give `key = {{1}}`. Each has to count towards the limit, or
  // it could exhaust the stack.
  const Case cases[] = {{"{", "}"}, {"{FUN(", ")}"}, {"{ $x ->\n *[a] ", "\n}"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    // The limit must lie between 20 levels, which have to parse, and 5000, which have to fail.
    ParseResult shallow = parse_fluent_resource("key = " + repeat(c.open, 20) + "1" + repeat(c.close, 20) + "\n");
    // The message after the check is evaluated only on failure, so reading the first error here is
    // fine although the list is normally empty.
    EXPECT_TRUE(shallow.errors.empty()) << shallow.errors[0].display();
    ParseResult deep =
        parse_fluent_resource("key = " + repeat(c.open, 5000) + "1" + repeat(c.close, 5000) + "\nnext = ok\n");
    // One error for the whole nest: the thousands of lines that the select case leaves behind must
    // join the same Junk and not be reported one by one.
    ASSERT_EQ(deep.errors.size(), 1u);
    EXPECT_EQ(deep.errors[0].kind, ErrorKind::TooDeeplyNested);
    EXPECT_EQ(std::get<Message>(deep.resource.body.back()).id.name, "next");
  }
}

// Inputs that would take minutes if any step rescanned what it had seen.
TEST(Limits, HostileInputsParseInLinearTime) {
  // Large enough to tell the two apart: one pass takes a few hundred thousand to a few million
  // steps, while rescanning from each of 200000 places takes billions.
  const std::size_t n = 200000;
  const std::string inputs[] = {
      repeat("a\n", n),                                  // every line a failing entry
      "key = {\n" + repeat("\n", n) + "x",               // unclosed placeable over blank lines
      "key = {FUN(\n" + repeat("a,\n", n),                // argument lines that look like entry starts
      "key = v\n" + repeat("    .a = {\n", n),           // failing attributes, each left over as Junk
      "key = v\n" + repeat("  {", n),                    // a block placeable nested past the limit
      repeat("# comment line\n", n),                     // one long joined comment
      "key = " + repeat("text ", n) + "\n" + repeat("    more\n", n),
      "key = { $x ->\n" + repeat("   [k] v\n", n) + "  *[o] o\n}\n",
      repeat("{", n) + repeat(" ", n),
      "key = { \"" + repeat("\\\\", n),
  };
  for (const std::string& input : inputs) {
    // A steady clock, so that a change of the system time during the parse cannot distort the
    // result.
    auto start = std::chrono::steady_clock::now();
    ParseResult r = parse_fluent_resource(input);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The bound is coarse, to leave room for slow builds and busy machines. Only the time is
    // checked here, and the message shows 30 bytes because the inputs can reach megabytes.
    EXPECT_LT(seconds, 5.0) << input.substr(0, 30);
  }
}

TEST(Robustness, RandomBytesAndGeneratedPieces) {
  // The fixed seed makes a failure repeatable. The generator is shared with the second loop, so
  // changing the number of rounds in the first also changes the mutations made there.
  std::mt19937 rng(12345);
  const std::string_view alphabet = fluent_test::kAlphabet;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 199, so empty input comes up as well.
    std::string s(rng() % 200, '\0');
    // Odd rounds use arbitrary bytes, mostly invalid UTF-8. Even rounds draw from the grammar's
    // own characters, which get much deeper into the parser.
    for (char& c : s) c = (i % 2) ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
    ParseResult r = parse_fluent_resource(s);
    check_invariants(s, r);
    // A fatal failure inside check_invariants returns only from that function, so it has to be
    // looked up here to end the loop and name the round.
    if (testing::Test::HasFatalFailure()) FAIL() << "input #" << i;
  }
  // Every prefix and a few mutations of generated resources.
  fluent_test::Rng gen(7);
  // All resources come from one running sequence: to get number 150 again, the ones before it must
  // be generated first.
  for (int i = 0; i < 200; ++i) {
    // Each resource is parsed once per prefix, so the cost grows with the square of its length.
    // The resources have to stay short for 200 of them to run quickly.
    ASSERT_NO_FATAL_FAILURE(
        fluent_test::check_pieces(fluent_test::generate_resource(gen), 20, rng, "resource " + std::to_string(i)));
  }
}

}  // namespace

/*
 * Renders messages through `render_snippet` and compares the text with what a user would see, down
 * to the gutter and the missing final line break. Most layouts are rows of a table: each `Case`
 * passes through `render`, which supplies the same level, title and origin, and the result must
 * equal the row's expected text. Separate tests cover what the table cannot vary: the title line,
 * several snippets in one message, a sweep over all ranges of an awkward text, and a very large
 * source.
 */
#include "snippet/snippet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessoc::snippet {
namespace {

// `name` becomes the suffix of the test's name, so it must be unique and made of letters, digits
// or underscores. `source` is an owning string because the snippet only holds a view of it.
struct Case {
  const char* name;
  std::string source;
  bool fold;
  std::vector<Annotation> annotations;
  std::string expected;
};

// The snippet's view points into `c.source`, which outlives the call. The fixed arguments are why
// each expected text in the table begins with `error: bad thing`.
std::string render(const Case& c) {
  return render_snippet({Level::Error, "bad thing", {{c.source, "res/a.ftl", c.fold, c.annotations}}});
}

// The first nine lines take three bytes each, so `l10` starts at byte 27 and `l12` at 35.
// Two-digit line numbers also make the gutter one column wider.
const std::string kTwelve = "l1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9\nl10\nl11\nl12\n";

class Render : public testing::TestWithParam<Case> {};

TEST_P(Render, Layout) { EXPECT_EQ(render(GetParam()), GetParam().expected); }

// The header and the markers count differently. In the tab row the range starts at byte 1, after
// one character, so the header says column 2, but the tab takes four columns, so the markers start
// under the fifth. The range's five bytes are three characters and get three markers. When folded,
// a range over eight or more lines shows its first two and last two: bytes 0 to 37 touch twelve
// lines, leaving 1, 2, 11 and 12.
INSTANTIATE_TEST_SUITE_P(
    Snippets, Render,
    testing::Values(
        Case{"LabelledRange", "key = value\nother = x\n", true, {{Level::Error, 6, 11, "here"}},
             "error: bad thing\n"
             " --> res/a.ftl:1:7\n"
             "  |\n"
             "1 | key = value\n"
             "  |       ^^^^^ here\n"
             "  |"},
        Case{"EmptyRangeMarksOneColumn", "abc\n", true, {{Level::Error, 1, 1, ""}},
             "error: bad thing\n --> res/a.ftl:1:2\n  |\n1 | abc\n  |  ^\n  |"},
        Case{"ReversedRangeMarksItsStart", "abc\n", true, {{Level::Error, 2, 0, ""}},
             "error: bad thing\n --> res/a.ftl:1:3\n  |\n1 | abc\n  |   ^\n  |"},
        Case{"OnALineBreakMarksAfterTheText", "ab\ncd\n", true, {{Level::Error, 2, 3, ""}},
             "error: bad thing\n --> res/a.ftl:1:3\n  |\n1 | ab\n  |   ^\n  |"},
        Case{"AtTheEndOfTheText", "ab\ncd", true, {{Level::Error, 5, 5, ""}},
             "error: bad thing\n --> res/a.ftl:2:3\n  |\n2 | cd\n  |   ^\n  |"},
        Case{"AfterAFinalLineBreakIsTheEmptyLastLine", "ab\n", true, {{Level::Error, 3, 3, ""}},
             "error: bad thing\n --> res/a.ftl:2:1\n  |\n2 |\n  | ^\n  |"},
        Case{"OffsetsPastTheEndAreClamped", "ab", true, {{Level::Error, 40, 90, ""}},
             "error: bad thing\n --> res/a.ftl:1:3\n  |\n1 | ab\n  |   ^\n  |"},
        Case{"EmptySource", "", true, {{Level::Error, 0, 0, ""}},
             "error: bad thing\n --> res/a.ftl:1:1\n  |\n1 |\n  | ^\n  |"},
        Case{"WithoutFoldingEveryLineShows", "a\nbb\nc", false, {{Level::Error, 2, 4, ""}},
             "error: bad thing\n --> res/a.ftl:2:1\n  |\n1 | a\n2 | bb\n  | ^^\n3 | c\n  |"},
        Case{"FoldingElidesFarLines", kTwelve, true, {{Level::Error, 3, 4, ""}, {Level::Error, 27, 29, ""}},
             "error: bad thing\n"
             "  --> res/a.ftl:2:1\n"
             "   |\n"
             " 2 | l2\n"
             "   | ^\n"
             "...\n"
             "10 | l10\n"
             "   | ^^\n"
             "   |"},
        Case{"FoldingShowsAOneLineGap", kTwelve, true, {{Level::Error, 3, 4, ""}, {Level::Error, 9, 10, ""}},
             "error: bad thing\n --> res/a.ftl:2:1\n  |\n2 | l2\n  | ^\n3 | l3\n4 | l4\n  | ^\n  |"},
        Case{"MultiLineRangeMarksEachLineAndLabelsTheLast", "a = {\n  b\n}\n", true,
             {{Level::Error, 4, 11, "unclosed"}},
             "error: bad thing\n"
             " --> res/a.ftl:1:5\n"
             "  |\n"
             "1 | a = {\n"
             "  |     ^\n"
             "2 |   b\n"
             "  | ^^^\n"
             "3 | }\n"
             "  | ^ unclosed\n"
             "  |"},
        Case{"LongRangeFoldedToItsEnds", kTwelve, true, {{Level::Error, 0, 37, ""}},
             "error: bad thing\n"
             "  --> res/a.ftl:1:1\n"
             "   |\n"
             " 1 | l1\n"
             "   | ^^\n"
             " 2 | l2\n"
             "   | ^^\n"
             "...\n"
             "11 | l11\n"
             "   | ^^^\n"
             "12 | l12\n"
             "   | ^^\n"
             "   |"},
        Case{"CharactersNotBytesAndTabsAsFourColumns", "\t\xc3\xa9t\xc3\xa9 = x\n", true,
             {{Level::Error, 1, 6, "word"}},
             "error: bad thing\n"
             " --> res/a.ftl:1:2\n"
             "  |\n"
             "1 |     \xc3\xa9t\xc3\xa9 = x\n"
             "  |     ^^^ word\n"
             "  |"},
        Case{"CarriageReturnsAreNotShown", "ab\r\ncd\r\n", true, {{Level::Error, 4, 6, ""}},
             "error: bad thing\n --> res/a.ftl:2:1\n  |\n2 | cd\n  | ^^\n  |"},
        Case{"SecondaryMarkersAndSeveralLabels", "one two three\n", true,
             {{Level::Note, 0, 3, "first"}, {Level::Error, 8, 13, "last"}, {Level::Help, 4, 7, "mid"}},
             "error: bad thing\n"
             " --> res/a.ftl:1:1\n"
             "  |\n"
             "1 | one two three\n"
             "  | --- --- ^^^^^ last\n"
             "  | first\n"
             "  |     mid\n"
             "  |"},
        Case{"PrimaryWinsWhereMarkersOverlap", "abcdef\n", true, {{Level::Note, 0, 4, ""}, {Level::Error, 2, 6, ""}},
             "error: bad thing\n --> res/a.ftl:1:1\n  |\n1 | abcdef\n  | --^^^^\n  |"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Covers the parts a message may lack: without snippets only the title line remains, and an empty
// title also drops the colon.
TEST(RenderSnippet, TitleLevelsAndSnippetCount) {
  EXPECT_EQ(render_snippet({Level::Warning, "careful", {}}), "warning: careful");
  EXPECT_EQ(render_snippet({Level::Help, "", {}}), "help");
  // No annotation: the origin alone, and with folding no line.
  EXPECT_EQ(render_snippet({Level::Note, "n", {{"a\n", "x.ftl", true, {}}}}), "note: n\n --> x.ftl\n  |\n  |");
  // Each snippet brings its own origin and gutter.
  EXPECT_EQ(render_snippet({Level::Error, "two", {{"a", "x", true, {{Level::Error, 0, 1, ""}}},
                                                  {"b", "y", true, {{Level::Note, 0, 1, ""}}}}}),
            "error: two\n --> x:1:1\n  |\n1 | a\n  | ^\n  |\n --> y:1:1\n  |\n1 | b\n  | -\n  |");
}

// Any range over awkward text (tabs, CRLF, a split UTF-8 sequence, a stray
// byte, blank lines) renders, with the origin naming a real position.
TEST(RenderSnippet, EveryRangeRenders) {
  // Ten bytes in four lines: `é` takes bytes 4 and 5, so some ranges start or end inside it, and
  // the last byte is not valid UTF-8.
  const std::string text = "a\tb\n\xc3\xa9\r\n\n\xff";
  for (bool fold : {false, true}) {
    // Both bounds run to one past the text's length and independently of each other, so clamped,
    // empty and reversed ranges are all included: 12 by 12 ranges, with and without folding.
    for (size_t start = 0; start <= text.size() + 1; ++start) {
      for (size_t end = 0; end <= text.size() + 1; ++end) {
        std::string out = render_snippet({Level::Error, "t", {{text, "f", fold, {{Level::Error, start, end, "l"}}}}});
        EXPECT_TRUE(out.starts_with("error: t\n --> f:")) << start << ".." << end;
        // The text contains no letter `l`, so a match can only be the label. It is always followed
        // by a line break because the closing gutter line comes after it.
        EXPECT_NE(out.find(" l\n"), std::string::npos) << out;
      }
    }
  }
}

// A large source is walked once, and folding keeps the output small.
TEST(RenderSnippet, LargeFoldedSourceStaysSmall) {
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "line of text\n";
  size_t at = big.size() / 2;
  std::string out = render_snippet({Level::Error, "t", {{big, "big.ftl", true, {{Level::Error, at, at + 4, ""}}}}});
  EXPECT_EQ(out, "error: t\n      --> big.ftl:100001:1\n       |\n100001 | line of text\n       | ^^^^\n       |");
}

}  // namespace
}  // namespace tessoc::snippet

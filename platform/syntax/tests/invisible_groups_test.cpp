// Fragments that a macro_rules! macro passes on arrive in invisible groups
// (`($ ...)` here): read through wherever their tokens may stand, kept as
// one node where a type, an operand or a pattern goes.
#include <vector>

#include "test_util.h"
#include "tokens/tests/invisible_groups.h"

namespace tessoc::syntax {
namespace {

using testing::at;
using testing::lex_ok;
using token_tests::count_invisible_groups;
using token_tests::with_invisible_groups;
using token_tests::without_invisible_groups;

// Drives the parser with token streams in which `($ ...)` has become an invisible group. The table
// of places is run by one parameterized test: each text is parsed as a node, printed, compared
// with the input once groups are stripped, and its remaining groups are counted. The tests after
// it look at what printing can't show: the values stored in nodes, the kinds chosen, the offsets
// of errors, the cursor's moves and the extents of items. Spans come from lexing the text itself,
// so expected offsets count the `($` characters too.
TokenStream grouped(std::string_view text) { return with_invisible_groups(lex_ok(text)); }

// Each instantiation is a plain function, so a table row can carry its node type as a function
// pointer. A parse error leaves as SpannedError for the test to catch.
template <class T>
TokenStream reparse(const TokenStream& in) {
  return to_token_stream(parse_whole<T>(in));
}

struct PlaceCase {
  // Names the row in failure messages and, after cleaning, in the test's name, so two rows must
  // not share a place.
  const char* place;
  TokenStream (*reparse)(const TokenStream&);
  const char* text;
  // Fewer than went in when a group is only read through: the generic arguments row has four
  // groups in its text and expects two back.
  size_t kept;  // groups the printed node still has: types, operands, patterns
};

// Each place a fragment can stand. The node parses, and prints the same
// tokens once the groups are taken away.
const std::vector<PlaceCase> kPlaces = {
    {"visibility before struct", reparse<DeriveItem>, "($ pub(crate)) struct S;", 0},
    {"empty visibility", reparse<DeriveItem>, "($) struct S;", 0},
    {"visibility of a field", reparse<DeriveItem>, "struct S { ($ pub) a: u8 }", 0},
    {"visibility of a tuple field", reparse<DeriveItem>, "struct S(($ pub(super)) u8);", 0},
    {"structure name", reparse<DeriveItem>, "struct ($ S) { a: u8 }", 0},
    {"field name", reparse<DeriveItem>, "struct S { ($ a): u8 }", 0},
    {"variant name", reparse<DeriveItem>, "enum E { ($ A)(u8), B }", 0},
    {"lifetime parameter", reparse<DeriveItem>, "struct S<($ 'a)>(&($ 'a) u8);", 0},
    {"type parameter with a path bound", reparse<DeriveItem>, "struct S<T: ($ core::fmt::Debug)>(T);", 0},
    {"field type", reparse<DeriveItem>, "struct S { a: ($ Vec<u8>) }", 1},
    {"array length", reparse<DeriveItem>, "struct S([u8; ($ 2 + 2)]);", 1},
    {"discriminant", reparse<DeriveItem>, "enum E { A = ($ 1 << 2) }", 1},
    {"where clause", reparse<DeriveItem>, "struct S<T>(T) where ($ T): ($ Copy), ($ 'static): 'static;", 1},
    {"whole item", reparse<DeriveItem>, "($ #[a] pub struct S { a: u8 })", 0},
    {"attribute contents", reparse<DeriveItem>, "#[($ repr(C))] #[($ doc = \"x\")] struct S;", 0},
    {"attribute value", reparse<Attribute>, "#[max = ($ 0x10)]", 1},
    {"negative literal", reparse<Attribute>, "#[max = ($ - 1)]", 1},
    {"attribute path", reparse<Attribute>, "#[($ a::b)(c)]", 0},
    {"literal", reparse<Lit>, "($ \"s\")", 0},
    {"lifetime", reparse<Lifetime>, "($ 'a)", 0},
    {"identifier", reparse<Ident>, "($ name)", 0},
    {"path", reparse<Path>, "($ a::b)", 0},
    {"path inside a group", reparse<Path>, "($ a::($ b))", 0},
    {"generic arguments", reparse<Type>, "Map<($ 'a), ($ u8), ($ 3), Item = ($ u16)>", 2},
    {"nested types", reparse<Type>, "($ ($ &'static str))", 2},
    {"reference to a type", reparse<Type>, "&($ 'a) mut ($ [u8])", 1},
    {"trait object path", reparse<Type>, "Box<dyn ($ core::any::Any) + ($ Send)>", 0},
    {"qualified self", reparse<Type>, "<($ Vec<u8>) as ($ IntoIterator)>::Item", 1},
    {"operand", reparse<Expr>, "($ 1 + 2) * 3", 1},
    {"unary operand", reparse<Expr>, "-($ a)", 1},
    {"method receiver and argument", reparse<Expr>, "($ v).push(($ 1))", 2},
    {"cast to a type", reparse<Expr>, "($ x) as ($ u8)", 2},
    {"block", reparse<Expr>, "($ { 1 })", 1},
    {"closure parameter", reparse<Expr>, "|($ x): ($ u8)| x", 2},
    {"pattern", reparse<Pat>, "($ Some(x)) | ($ None)", 2},
    {"range pattern", reparse<Pat>, "($ 1)..=($ 9)", 1},
    {"statement", reparse<Block>, "{ ($ let x = 1); ($ x); }", 1},
    {"item in a block", reparse<Block>, "{ ($ fn f() {}) f(); }", 0},
    {"function", reparse<Item>, "($ pub) fn ($ f)<($ 'a)>(x: &($ 'a) u8) -> ($ u8) { ($ *x) }", 2},
    {"impl of a trait", reparse<Item>, "impl ($ Clone) for ($ S) {}", 1},
    {"use tree", reparse<Item>, "use ($ a::b)::{c, d};", 0},
    {"macro call item", reparse<Item>, "($ m)!(x);", 0},
    {"constant in an impl", reparse<ImplItem>, "($ pub) const ($ N): ($ u8) = ($ 1);", 2},
    {"function without body in an impl", reparse<ImplItem>, "fn f() -> ($ u8);", 1},
    {"items of an impl in one group", reparse<ItemImpl>, "impl S { ($ fn f(); fn g() -> u8;) }", 0},
};

class Places : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Places, ReadThroughAndPrintedBack) {
  const PlaceCase& c = GetParam();
  TokenStream in = grouped(c.text);
  TokenStream out;
  // Caught here so that a failing row reports its place, text and offset instead of a bare
  // exception.
  try {
    out = c.reparse(in);
  } catch (const SpannedError& e) {
    FAIL() << c.place << ": " << c.text << ": " << e.message() << " at " << e.span().lo;
  }
  // Both sides are stripped because the output may hold fewer groups than the input. This check
  // alone would miss a group lost or kept by mistake, which is why the count follows.
  EXPECT_TRUE(same_tokens(without_invisible_groups(out), without_invisible_groups(in))) << c.text;
  EXPECT_EQ(count_invisible_groups(out), c.kept) << c.text;
}

INSTANTIATE_TEST_SUITE_P(InvisibleGroups, Places, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) {
                           std::string name;
                           // GoogleTest takes only letters, digits and underscores in these names,
                           // so "field name" becomes field_name. Names must still differ after
                           // this replacement.
                           for (char ch : std::string_view(info.param.place)) name += std::isalnum(ch) ? ch : '_';
                           return name;
                         });

TEST(InvisibleGroups, OperandKeepsItsPrecedence) {
  Expr e = parse_whole<Expr>(grouped("($ 1 + 2) * 3"));
  ASSERT_EQ(e.kind, ExprKind::Binary);
  // The root would be Binary even if the group were flattened to `1 + 2 * 3`, but then its left
  // child would be `1` alone. The Group kind of that child is what proves the sum stayed together.
  EXPECT_EQ(e.children[0].get<Expr>()->kind, ExprKind::Group);
  // A leading operator inside stays inside: `-` of `($ -1)` is no unary here.
  Expr m = parse_whole<Expr>(grouped("($ - 1) . abs()"));
  // Flattened, the text would read as a minus applied to `1.abs()`, and the root would not be a
  // method call.
  ASSERT_EQ(m.kind, ExprKind::MethodCall);
  EXPECT_EQ(m.children[0].get<Expr>()->kind, ExprKind::Group);
}

// Checks the stored values, since a node could print the right tokens and still have filed a
// fragment under the wrong field.
TEST(InvisibleGroups, ReadThroughValuesAreTheInnerTokens) {
  DeriveItem d = parse_whole<DeriveItem>(grouped("($ pub(crate)) struct ($ S)<($ 'a)> { ($ pub) ($ a): u8 }"));
  EXPECT_EQ(d.vis.kind, Visibility::Kind::Restricted);
  EXPECT_EQ(d.ident.ident_text(), "S");
  EXPECT_EQ(d.generics.params[0].lifetime()->lifetime.name(), "a");
  EXPECT_EQ(d.fields.fields[0].vis.kind, Visibility::Kind::Public);
  EXPECT_EQ(d.fields.fields[0].ident->ident_text(), "a");
  // Empty groups, nested ones included, add up to no visibility at all, and the parser must still
  // reach `struct`.
  EXPECT_TRUE(parse_whole<DeriveItem>(grouped("($) ($ ($)) struct S;")).vis.is_inherited());
}

TEST(InvisibleGroups, PathGoingOnPastTheGroupIsOnePath) {
  Type t = parse_whole<Type>(grouped("($ a::B)::C"));
  ASSERT_EQ(t.kind, TypeKind::Path);
  // The segments are a, B and C: the path runs on although the group closes after B.
  EXPECT_EQ(t.path.segments.size(), 3u);
  struct Case {
    const char* text;
    ExprKind kind;
  };
  // What follows the group decides the kind: braces make a struct literal, `!` a macro call, `::`
  // a longer path and parentheses a call.
  for (const Case& c : {Case{"($ a::S) { x: 1 }", ExprKind::Struct}, Case{"($ a::m)!(x)", ExprKind::Macro},
                        Case{"($ a::S)::new", ExprKind::Path}, Case{"($ S)(1)", ExprKind::Call}}) {
    Expr e = parse_whole<Expr>(grouped(c.text));
    EXPECT_EQ(e.kind, c.kind) << c.text;
    // path() answers for Path and Struct expressions only, so the call and macro rows are let
    // through by kind.
    EXPECT_TRUE(e.path() || e.kind == ExprKind::Call || e.kind == ExprKind::Macro) << c.text;
  }
  // In a condition the braces are the block.
  EXPECT_NO_THROW(parse_whole<Expr>(grouped("if ($ a::S) {}")));
  struct PatCase {
    const char* text;
    PatKind kind;
  };
  // The last row has nothing after the group, so it stays a Group pattern. In the others the path
  // takes in the group's tokens and the group is no node of its own.
  for (const PatCase& c : {PatCase{"($ a::S)(x)", PatKind::TupleStruct}, PatCase{"($ S) { x }", PatKind::Struct},
                           PatCase{"($ a)::B", PatKind::Path}, PatCase{"($ S)", PatKind::Group}}) {
    EXPECT_EQ(parse_whole<Pat>(grouped(c.text)).kind, c.kind) << c.text;
  }
}

TEST(InvisibleGroups, ExpressionViewsLookThrough) {
  Expr lit = parse_whole<Expr>(grouped("($ ($ 0x10))"));
  EXPECT_EQ(lit.kind, ExprKind::Group);
  // Two Group levels are peeled here, the outer and the inner one.
  EXPECT_EQ(lit.ungrouped().kind, ExprKind::Lit);
  ASSERT_TRUE(lit.literal());
  EXPECT_EQ(lit.literal()->literal_text(), "0x10");
  EXPECT_TRUE(parse_whole<Expr>(grouped("($ a::b)")).path());
  EXPECT_TRUE(parse_whole<Expr>(grouped("($ m!(x))")).macro());
}

TEST(InvisibleGroups, ErrorsPointInsideTheGroup) {
  struct Case {
    const char* text;
    const char* message;
    const char* where;
  };
  // Covers an error just after a group, at a token inside one, at tokens left over inside one, and
  // in a group that holds no type.
  for (const Case& c : {
           Case{"($ pub) fn f();", "expected `struct`, `enum` or `union`", "fn"},
           Case{"struct ($ type);", "expected identifier, found keyword `type`", "type"},
           Case{"struct S { a: ($ u8 u16) }", "unexpected token", "u16"},
           Case{"struct S(($ pub) ($ ;));", "expected type", ";"},
       }) {
    try {
      parse_whole<DeriveItem>(grouped(c.text));
      // Reached only when nothing was thrown, which would otherwise pass silently.
      ADD_FAILURE() << "parsed: " << c.text;
    } catch (const SpannedError& e) {
      EXPECT_EQ(e.message(), c.message) << c.text;
      // at() finds the first occurrence, so `where` must not appear earlier in the text. For the
      // first row, `fn` is at offset 8, counted with the `($ pub) ` before it.
      EXPECT_EQ(static_cast<int>(e.span().lo), at(c.text, c.where)) << c.text;
    }
  }
}

// The cursor's lookahead crosses group boundaries, and what it takes whole
// it leaves whole.
TEST(InvisibleGroups, CursorLooksAheadAcrossGroups) {
  TokenStream in = grouped("a ($ b ($) ($ c)) d");
  ParseState state;
  ParseCursor c(in, state);
  const char* names[] = {"a", "b", "c", "d"};
  // Lookahead counts only real tokens: the empty group between b and c takes up no place.
  for (size_t n = 0; n < 4; ++n) EXPECT_EQ(c.peek(n)->ident_text(), names[n]) << n;
  EXPECT_EQ(c.peek(4), nullptr);
  EXPECT_EQ(c.peek_invisible_group(), nullptr);
  c.next();
  ASSERT_NE(c.peek_invisible_group(), nullptr);
  EXPECT_EQ(c.position(), 1u);
  // A copy moves on its own, so one cursor can take the group whole while the other steps into it.
  ParseCursor whole = c;
  // The three trees are b, the empty group and the group around c.
  EXPECT_EQ(whole.eat_invisible_group()->stream().size(), 3u);
  EXPECT_EQ(whole.peek()->ident_text(), "d");
  // Positions count top-level trees: a and the group make two.
  EXPECT_EQ(whole.position(), 2u);
  c.enter_invisible_group();
  EXPECT_EQ(c.peek_invisible_group(), nullptr);
  EXPECT_EQ(c.next().ident_text(), "b");
  EXPECT_EQ(c.position(), 2u);  // partly read: counts as read
  ASSERT_NE(c.peek_invisible_group(), nullptr);
  // Size 1 shows that this is the group around c, and that the empty one before it was skipped.
  EXPECT_EQ(c.peek_invisible_group()->stream().size(), 1u);
  EXPECT_EQ(c.next().ident_text(), "c");
  // One cursor jumped over the group and the other read it to the end; both now stand before d and
  // must compare equal.
  EXPECT_TRUE(c.same_position(whole));
  c.next();
  EXPECT_TRUE(c.at_end());
}

TEST(InvisibleGroups, ItemBoundsOverGroups) {
  TokenStream in = grouped("($ pub) struct S; ($ m)!(x); fn f() {}");
  std::optional<ItemExtent> a = item_extent(in, 0);
  ASSERT_TRUE(a);
  // Trees 0 to 3 are the `pub` group, `struct`, `S` and `;`, and the end is one past the last of
  // them.
  EXPECT_EQ(a->end, 4u);
  std::optional<ItemExtent> b = item_extent(in, 4);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->kind, ItemKind::Macro);
  // The group around m is tree 4, `!` is 5 and `(x)` is 6, so the extent ends at 7.
  EXPECT_EQ(b->end, 7u);
}

}  // namespace
}  // namespace tessoc::syntax

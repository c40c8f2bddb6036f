// Attribute walking, the type walker, generics splitting, spans, accessors.
#include <optional>
#include <string>
#include <vector>

#include "test_util.h"
#include "tokens/printer.h"

namespace tessoc::syntax {
namespace {

using testing::at;
using testing::lex_ok;

// The stable_hasher reading: bare keys, `project(...)`, errors dropped.
struct HashAttrs {
  // Set by a bare `ignore` key, and kept even when a later item makes the walk fail.
  bool ignore = false;
  // The first single-identifier argument found in any `project(...)`; later ones do not replace
  // it.
  std::optional<std::string> project;
  // True once `ignore` or any item inside `project(...)` was seen, so `project(a::b)` sets it
  // while leaving `project` empty.
  bool recognised = false;
  std::optional<std::string> error;
};

// Wraps the attribute text in a one-field struct, so the attributes arrive as they would from a
// derive input, and folds every `stable_hasher` attribute of that field into one result.
HashAttrs read_hash_attr(std::string_view field) {
  DeriveItem item = parse_whole<DeriveItem>(lex_ok("struct S { " + std::string(field) + " x: u8 }"));
  HashAttrs out;
  for (const Attribute& attr : item.fields.fields[0].attrs) {
    if (!path_equals(attr_path(attr), "stable_hasher")) continue;
    // The try sits inside the loop, so a failed attribute keeps what it had already set and the
    // next attribute is still read.
    try {
      walk_attr_args(attr, [&](const Path& p, ParseCursor& c) {
        if (path_equals(p, "ignore")) out.ignore = out.recognised = true;
        if (path_equals(p, "project")) {
          // Bare `project` makes parse_parenthesized throw. Catching that here lets the outer walk
          // go on to the items after it.
          try {
            GroupCursor inner = parse_parenthesized(c);
            // The overload for a cursor walks the contents of a group already entered, with the
            // same comma rules as the attribute form.
            walk_attr_args(inner, [&](const Path& ip, ParseCursor&) {
              if (!out.project)
                if (auto id = path_single_ident(ip)) out.project = std::string(id->ident_text());
              out.recognised = true;
            });
          } catch (const SpannedError&) {
          }
        }
      });
    } catch (const SpannedError& e) {
      out.error = e.message();
    }
  }
  return out;
}

// Order matters for unknown items. In `foo(x), ignore` the handler leaves `(x)` unread, the walk
// fails there and `ignore` is never reached; in `ignore, foo(x)` the flag is set before the same
// failure. `foo, ignore` has nothing left to read after `foo` and goes on.
TEST(WalkAttrArgs, StableHasherForms) {
  struct Case {
    const char* attr;
    bool ignore;
    const char* project;
    bool recognised;
  };
  for (const Case& c : std::vector<Case>{
           {"#[stable_hasher(ignore)]", true, nullptr, true},
           {"#[stable_hasher(project(name))]", false, "name", true},
           {"#[stable_hasher(project(a, b))] #[stable_hasher(project(c))]", false, "a", true},
           {"#[stable_hasher(ignore, project(x))]", true, "x", true},
           {"#[stable_hasher(foo, ignore)]", true, nullptr, true},
           {"#[stable_hasher(foo(x), ignore)]", false, nullptr, false},
           {"#[stable_hasher(ignore, foo(x))]", true, nullptr, true},
           {"#[stable_hasher(ignore = true)]", true, nullptr, true},
           {"#[stable_hasher]", false, nullptr, false},
           {"#[stable_hasher = 1]", false, nullptr, false},
           {"#[stable_hasher()]", false, nullptr, false},
           {"#[stable_hasher(foo)]", false, nullptr, false},
           {"#[stable_hasher(project)]", false, nullptr, false},
           {"#[stable_hasher(project())]", false, nullptr, false},
           {"#[stable_hasher(project(a::b, c))]", false, "c", true},
       }) {
    HashAttrs h = read_hash_attr(c.attr);
    EXPECT_EQ(h.ignore, c.ignore) << c.attr;
    EXPECT_EQ(h.project.value_or("<none>"), c.project ? c.project : "<none>") << c.attr;
    EXPECT_EQ(h.recognised, c.recognised) << c.attr;
  }
}

// Returns the message of the walk's error or `<ok>`. The offset is written only on failure, so
// after an `<ok>` it still holds the value of an earlier call.
std::string walk_error(std::string_view attr_text, const AttrArgHandler& handler, int* offset = nullptr) {
  Attribute attr = parse_whole<Attribute>(lex_ok(attr_text));
  try {
    walk_attr_args(attr, handler);
  } catch (const SpannedError& e) {
    if (offset) *offset = static_cast<int>(e.span().lo);
    return e.message();
  }
  return "<ok>";
}

TEST(WalkAttrArgs, Errors) {
  auto ignore_all = [](const Path&, ParseCursor&) {};
  int off = -1;
  // The handler reads nothing, so after `b` the walk wants a comma and meets `=`, offset 6.
  EXPECT_EQ(walk_error("#[a(b = 1)]", ignore_all, &off), "expected `,`");
  EXPECT_EQ(off, at("#[a(b = 1)]", "="));
  EXPECT_EQ(walk_error("#[a]", ignore_all, &off), "unexpected end of input, expected parentheses");
  EXPECT_EQ(off, at("#[a]", "]"));
  EXPECT_EQ(walk_error("#[a = 1]", ignore_all, &off), "expected parentheses");
  EXPECT_EQ(off, at("#[a = 1]", "="));
  EXPECT_EQ(walk_error("#[a(\"lit\")]", ignore_all), "expected identifier");
  // Any delimiter opens an argument list, and a trailing comma is allowed.
  EXPECT_EQ(walk_error("#[a[b, c]]", ignore_all), "<ok>");
  EXPECT_EQ(walk_error("#[a{b, c,}]", ignore_all), "<ok>");
  // A handler that leaves a group partly read fails the walk once it ends,
  // after the later items were walked.
  std::vector<std::string> seen;
  const char* text = "#[s(code(\"x\"), other)]";
  EXPECT_EQ(walk_error(text,
                       [&](const Path& p, ParseCursor& c) {
                         seen.push_back(std::string(p.segments[0].ident.ident_text()));
                         // Enters the group and drops the cursor at once, which leaves `"x"` at
                         // offset 9 as the recorded leftover.
                         if (path_equals(p, "code")) parse_parenthesized(c);
                       },
                       &off),
            "unexpected token, expected `)`");
  EXPECT_EQ(off, at(text, "\"x\""));
  EXPECT_EQ(seen, (std::vector<std::string>{"code", "other"}));
  // skip_rest ends the walk after the current item.
  seen.clear();
  EXPECT_EQ(walk_error("#[s(a = 1 2, b)]",
                       [&](const Path& p, ParseCursor& c) {
                         seen.push_back(std::string(p.segments[0].ident.ident_text()));
                         // Consumes `= 1 2, b` in one go, so the stray `2` raises no error and `b`
                         // is never handed to the handler.
                         skip_rest(c);
                       }),
            "<ok>");
  EXPECT_EQ(seen, std::vector<std::string>{"a"});
}

TEST(WalkAttrArgs, TakeArgValue) {
  std::string value;
  Span value_span;
  auto handler = [&](const Path&, ParseCursor& c) {
    // Taken before take_arg_value moves the cursor past the `=`, so the span starts at the `=`,
    // offset 10, not at the literal.
    value_span = cursor_span(c);
    // take_arg_value checks for `=` and hands back a cursor at the value, which parse_next then
    // reads. Its failure is a thrown error, so `value` keeps its old content.
    LitStr lit = parse_next<LitStr>(take_arg_value(c));
    value = string_value(lit);
  };
  const char* text = "#[s(style = \"verbose\")]";
  EXPECT_EQ(walk_error(text, handler), "<ok>");
  EXPECT_EQ(value, "verbose");
  EXPECT_EQ(value_span.lo, static_cast<uint32_t>(at(text, "=")));
  EXPECT_EQ(walk_error("#[s(style)]", handler), "unexpected end of input, expected `=`");
  EXPECT_EQ(walk_error("#[s(style(x))]", handler), "expected `=`");
  EXPECT_EQ(walk_error("#[s(style = 1)]", handler), "expected string literal");
}

// A doc comment counts as an attribute of name-value form, which is why four written attributes
// give five. Its text keeps the space after the slashes.
TEST(Attributes, MetaFormsAndDocComments) {
  DeriveItem item = parse_whole<DeriveItem>(lex_ok("/// Docs.\n#[a] #[b(c)] #[d = \"e\"] #[f::g{h}] struct S;"));
  ASSERT_EQ(item.attrs.size(), 5u);
  EXPECT_TRUE(is_doc_comment(item.attrs[0]));
  EXPECT_EQ(string_value(Lit{*item.attrs[0].meta.value->get()->literal()}), " Docs.");
  EXPECT_EQ(item.attrs[1].meta.kind, AttrMeta::Kind::Path);
  EXPECT_EQ(item.attrs[2].meta.kind, AttrMeta::Kind::List);
  EXPECT_EQ(item.attrs[3].meta.kind, AttrMeta::Kind::NameValue);
  // `f::g{h}` is a list like `b(c)`: the delimiter does not change the kind.
  EXPECT_EQ(item.attrs[4].meta.kind, AttrMeta::Kind::List);
  EXPECT_TRUE(path_equals(attr_path(item.attrs[4]), {"f", "g"}));
  EXPECT_FALSE(path_equals(attr_path(item.attrs[4]), "f"));
  File f = parse_whole<File>(lex_ok("//! Inner.\n#![allow(x)] fn f() {}"));
  ASSERT_EQ(f.inner_attrs.size(), 2u);
  EXPECT_TRUE(f.inner_attrs[0].is_inner());
}

// A single identifier means one segment with neither a leading `::` nor generic arguments.
// path_equals also tells `::std::vec::Vec` from `std::vec::Vec`, so callers that accept both must
// ask twice.
TEST(Paths, SingleIdentAndEquals) {
  auto path = [](std::string_view s) { return parse_whole<Path>(lex_ok(s)); };
  EXPECT_EQ(path_single_ident(path("a"))->ident_text(), "a");
  EXPECT_FALSE(path_single_ident(path("a::b")));
  EXPECT_FALSE(path_single_ident(path("::a")));
  EXPECT_FALSE(path_single_ident(path("a<T>")));
  EXPECT_TRUE(path_equals(path("std::vec::Vec"), {"std", "vec", "Vec"}));
  EXPECT_FALSE(path_equals(path("::std::vec::Vec"), {"std", "vec", "Vec"}));
  EXPECT_TRUE(same_tokens(to_token_stream(make_path({"a", "b"}, true)), lex_ok("::a::b")));
}

// The interner rewrite: the first segment `I` of a type path without
// qualified self becomes `J`.
struct ItoJ : VisitMut {
  void visit_type_path(Type& ty) override {
    // The qself test keeps `<T as I<I>>::X` from losing its trait: there the first segment names
    // the trait, not the type. A leading `::` is not tested, so `::I::X` becomes `::J::X`.
    if (!ty.qself && !ty.path.segments.empty() && ty.path.segments[0].ident.is_ident("I")) {
      // Replaces the whole segment with its arguments, so `I<Value>::Region` becomes `J::Region`.
      // Later segments stay.
      ty.path.segments[0] = parse_template<Path>("J").segments[0];
    }
    // The override takes over the descent, so it has to go on to the nested types itself; without
    // this call `Foo<I>` would remain unchanged.
    walk_type_path(ty, *this);
  }
};

TEST(WalkTypeMut, InternerRewrite) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : std::vector<Case>{
           {"I", "J"},
           {"I::Region", "J::Region"},
           {"Vec<I::Region>", "Vec<J::Region>"},
           {"Foo<I>", "Foo<J>"},
           {"<I as Interner>::Region", "<J as Interner>::Region"},
           {"&'a [I::Region]", "&'a [J::Region]"},
           {"T", "T"},
           {"Foo<T>", "Foo<T>"},
           {"I<Value>::Region", "J::Region"},
           {"::I::X", "::J::X"},
           {"(I, *const I, [I; 2], fn(I) -> I)", "(J, *const J, [J; 2], fn(J) -> J)"},
           {"Box<dyn Fn(I) -> I + 'a>", "Box<dyn Fn(J) -> J + 'a>"},
           {"impl Iterator<Item = I::Ty>", "impl Iterator<Item = J::Ty>"},
           {"Foo<Item: Into<I>>", "Foo<Item: Into<J>>"},
           // A bound's trait and expression paths are not type paths; the
           // types inside them are.
           {"dyn I<I>", "dyn I<J>"},
           {"[u8; I::N]", "[u8; I::N]"},
           {"[u8; size_of::<I>()]", "[u8; size_of::<J>()]"},
           {"Foo<{ <I as X>::N }>", "Foo<{ <J as X>::N }>"},
           {"<T as I<I>>::X", "<T as I<J>>::X"},
       }) {
    // The type is rewritten in place and compared as tokens, so the expected text may be spaced
    // freely.
    Type ty = parse_whole<Type>(lex_ok(c.in));
    ItoJ v;
    walk_type_mut(ty, v);
    EXPECT_TRUE(same_tokens(to_token_stream(ty), lex_ok(c.out))) << c.in << " gave " << print_tokens(to_token_stream(ty));
  }
}

TEST(WalkTypeMut, CountsEveryNestedType) {
  struct Counter : VisitMut {
    int n = 0;
    void visit_type(Type& ty) override {
      ++n;
      // Calling the base visits the children. Without it the count would stop at 1, the outer
      // HashMap.
      VisitMut::visit_type(ty);
    }
  };
  Type ty = parse_whole<Type>(lex_ok("HashMap<&'a str, (Vec<u8>, Option<Box<[T]>>)>"));
  Counter c;
  walk_type_mut(ty, c);
  // HashMap, &str, str, tuple, Vec, u8, Option, Box, [T], T
  EXPECT_EQ(c.n, 10);
}

// Declaring and using generics need different text. For `<'a, T: Clone = u8, const N: usize = 3>`
// the impl list keeps bounds and drops defaults, giving `<'a, T: Clone, const N: usize>`, while
// the argument list keeps bare names, `<'a, T, N>`. A trailing comma is dropped from both, and a
// missing part is an empty stream.
TEST(SplitGenerics, Parts) {
  struct Case {
    const char* item;
    const char* impl_params;
    const char* type_args;
    const char* where_clause;
  };
  for (const Case& c : std::vector<Case>{
           {"struct S;", "", "", ""},
           {"struct S<'a, T: Clone = u8, const N: usize = 3>(T);", "<'a, T: Clone, const N: usize>", "<'a, T, N>", ""},
           {"struct S<'a: 'b, 'b, T>(T) where T: Copy;", "<'a: 'b, 'b, T>", "<'a, 'b, T>", "where T: Copy"},
           {"enum E<T: A + B,> where T: 'static {}", "<T: A + B>", "<T>", "where T: 'static"},
       }) {
    DeriveItem d = parse_whole<DeriveItem>(lex_ok(c.item));
    SplitGenerics s = split_generics(d.generics);
    EXPECT_TRUE(same_tokens(s.impl_params, lex_ok(c.impl_params))) << c.item << ": " << print_tokens(s.impl_params);
    EXPECT_TRUE(same_tokens(s.type_args, lex_ok(c.type_args))) << c.item << ": " << print_tokens(s.type_args);
    TokenStream args;
    // generic_args appends to a stream and has to agree with the `type_args` part of the split.
    generic_args(d.generics, args);
    EXPECT_TRUE(same_tokens(args, lex_ok(c.type_args))) << c.item << ": " << print_tokens(args);
    EXPECT_TRUE(same_tokens(s.where_clause, lex_ok(c.where_clause))) << c.item;
  }
}

// `hi` is exclusive. The tuple type starts at offset 26 and its `)` stands at 34, so `hi` is 35;
// the whole item ends at 37, the length of the text.
TEST(NodeSpan, FirstToLastToken) {
  const char* text = "struct S { a: Vec<u8>, b: (u8, u16) }";
  DeriveItem d = parse_whole<DeriveItem>(lex_ok(text));
  Span s = node_span(d);
  EXPECT_EQ(s.lo, 0u);
  EXPECT_EQ(s.hi, static_cast<uint32_t>(std::string_view(text).size()));
  Span f = node_span(d.fields.fields[1].ty);
  EXPECT_EQ(f.lo, static_cast<uint32_t>(at(text, "(u8")));
  EXPECT_EQ(f.hi, static_cast<uint32_t>(at(text, ") }") + 1));
  // A node that prints no tokens has no first or last span to join and falls back to the call
  // site.
  EXPECT_TRUE(node_span(Generics{}).is_call_site());
}

// The accessors return null when the node has another form, so each pointer is checked before use.
// `None` reads as an identifier pattern because syntax alone cannot tell a constant from a new
// binding; `a::B` has two segments and is a path.
TEST(Accessors, ExpressionsAndPatterns) {
  Expr lit = parse_whole<Expr>(lex_ok("\"text\""));
  EXPECT_EQ(lit.kind, ExprKind::Lit);
  EXPECT_EQ(string_value(Lit{*lit.literal()}), "text");
  Expr m = parse_whole<Expr>(lex_ok("env!(\"X\")"));
  ASSERT_TRUE(m.macro());
  EXPECT_TRUE(path_equals(m.macro()->path, "env"));
  Expr p = parse_whole<Expr>(lex_ok("a::b"));
  ASSERT_TRUE(p.path());
  EXPECT_TRUE(path_equals(p.path()->path, {"a", "b"}));
  struct PatCase {
    const char* text;
    PatKind kind;
    const char* ident;
    bool is_ref, is_mut, sub;
  };
  for (const PatCase& c : std::vector<PatCase>{
           {"x", PatKind::Ident, "x", false, false, false},
           {"ref mut y", PatKind::Ident, "y", true, true, false},
           {"mut z", PatKind::Ident, "z", false, true, false},
           {"w @ Some(_)", PatKind::Ident, "w", false, false, true},
           {"_", PatKind::Wild, nullptr, false, false, false},
           {"(a, b)", PatKind::Tuple, nullptr, false, false, false},
           {"S { a }", PatKind::Struct, nullptr, false, false, false},
           {"&x", PatKind::Reference, nullptr, false, false, false},
           {"None", PatKind::Ident, "None", false, false, false},
           {"a::B", PatKind::Path, nullptr, false, false, false},
       }) {
    Pat pat = parse_whole<Pat>(lex_ok(c.text));
    EXPECT_EQ(pat.kind, c.kind) << c.text;
    // ident() gives only the name bound by the pattern itself: for `(a, b)` it is null, as those
    // names belong to nested patterns.
    EXPECT_EQ(pat.ident() ? std::string(pat.ident()->ident_text()) : "<none>", c.ident ? c.ident : "<none>") << c.text;
    EXPECT_EQ(pat.has_ref(), c.is_ref) << c.text;
    EXPECT_EQ(pat.has_mut(), c.is_mut) << c.text;
    EXPECT_EQ(pat.subpattern() != nullptr, c.sub) << c.text;
  }
}

TEST(Accessors, Signatures) {
  ItemImpl im = parse_whole<ItemImpl>(lex_ok(
      "impl X { fn a(self) {} fn b(mut self) {} fn c(&self) {} fn d(&'a mut self) {} fn e(self: Box<Self>) {} "
      "fn f(x: u8) {} }"));
  ASSERT_EQ(im.items.size(), 6u);
  // These point into `im`, which has to outlive them.
  const Receiver* r[5];
  for (int i = 0; i < 5; ++i) {
    r[i] = im.items[i].fn()->sig.receiver();
    // Stops the test before the unchecked dereferences below.
    ASSERT_TRUE(r[i]) << i;
  }
  EXPECT_FALSE(r[0]->by_reference());
  EXPECT_TRUE(r[1]->mut_kw.has_value());
  EXPECT_TRUE(r[2]->by_reference());
  EXPECT_TRUE(r[3]->lifetime && r[3]->mut_kw);
  EXPECT_TRUE(r[4]->ty.has_value());
  // A first parameter that is not `self` yields no receiver; it is read through inputs[0].typed()
  // instead.
  EXPECT_EQ(im.items[5].fn()->sig.receiver(), nullptr);
  EXPECT_EQ(im.items[5].fn()->sig.inputs[0].typed()->pat->ident()->ident_text(), "x");
}

TEST(Accessors, DeriveShapeInputs) {
  DeriveItem d = parse_whole<DeriveItem>(
      lex_ok("enum E<'a, T> { A, B(#[x] u8, T), C { pub f: &'a T } = 3 }"));
  ASSERT_TRUE(d.is_enum());
  ASSERT_EQ(d.variants.size(), 3u);
  EXPECT_TRUE(d.variants[0].fields.is_unit());
  EXPECT_TRUE(d.variants[1].fields.is_unnamed());
  // An attribute inside a tuple variant belongs to the field after it, not to the variant.
  EXPECT_EQ(d.variants[1].fields.fields[0].attrs.size(), 1u);
  EXPECT_TRUE(d.variants[2].fields.is_named());
  EXPECT_EQ(d.variants[2].fields.fields[0].ident->ident_text(), "f");
  EXPECT_FALSE(d.variants[2].fields.fields[0].vis.is_inherited());
  EXPECT_TRUE(d.variants[2].discriminant.has_value());
  // A lifetime parameter's name comes without its apostrophe.
  EXPECT_EQ(d.generics.params[0].name().ident_text(), "a");
  EXPECT_TRUE(d.generics.params[1].is_type());
}

TEST(Templates, ParseTemplate) {
  TokenTree name = TokenTree::ident("Foo");
  Type t = parse_template<Type>("#name<'__lifted>", {{"name", name}});
  EXPECT_TRUE(same_tokens(to_token_stream(t), lex_ok("Foo<'__lifted>")));
  // One binding may fill several holes: `#ty` occurs twice, and a parsed Type goes in without
  // being turned into tokens first.
  WherePredicate p = parse_template<WherePredicate>("#ty: ::x::Lift<J, Lifted = #ty>", {{"ty", t}});
  EXPECT_TRUE(same_tokens(to_token_stream(p), lex_ok("Foo<'__lifted> : ::x::Lift<J, Lifted = Foo<'__lifted> >")));
  // An empty template is an error, not an empty node. This line also makes sure the parse below
  // throws, since that try block has no failure of its own.
  EXPECT_THROW(parse_template<AngleBracketedArgs>("", {}), SpannedError);
  try {
    parse_template<AngleBracketedArgs>("", {});
  } catch (const SpannedError& e) {
    EXPECT_EQ(e.message(), "unexpected end of input, expected `<`");
  }
}

}  // namespace
}  // namespace tessoc::syntax

// tessoc_queries!: the two query-list macros, the description and cache
// functions, the fallback doc text, the feedable conflicts, and every parse
// error with its span.
#include "query.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "test_util.h"
#include "tokens/literal.h"
#include "tokens/printer.h"
#include "tokens/token.h"

namespace tessoc::macros::query {
namespace {

using macros::testing::case_name;
using macros::testing::lex_ok;
using macros::testing::same_as;

// span_in puts this same id into the spans it expects, so lexing and the span checks must keep
// sharing the one constant to compare equal.
constexpr uint32_t kInputFile = 1;

// A parse error has no separate channel: it arrives in the returned stream as a `compile_error!`
// invocation, so good and bad input are compared the same way.
TokenStream expand(std::string_view input) { return tessoc_queries(lex_ok(input, kInputFile)); }

// The whole output around the five accumulators.
std::string whole_output(const std::string& all, const std::string& feedable, const std::string& descs,
                         const std::string& cached, const std::string& errors) {
  // The arguments are pasted in as source text, in the order the expansion must produce them, with
  // the errors after both modules. Five empty strings leave the bare frame, which is what an empty
  // invocation must give. The list of all sits in braces after the optional `$extra_fake_queries`
  // part, while the feedable list stands alone in parentheses; entries_of depends on both shapes.
  return R"(
    #[doc = r" Higher-order macro that invokes the specified macro with a prepared"]
    #[doc = r" list of all query signatures (including modifiers)."]
    #[doc = r""]
    #[doc = r" This allows multiple simpler macros to each have access to the list"]
    #[doc = r" of queries."]
    #[macro_export]
    macro_rules! tessoc_with_all_queries {
        ( $macro:ident ! $( [ $( $extra_fake_queries:tt )* ] )? ) => {
            $macro! {
                $( $( $extra_fake_queries )* )?
                )" + all + R"(
            }
        }
    }
    macro_rules! tessoc_feedable_queries {
        ( $macro:ident ! ) => {
            $macro!( )" + feedable + R"( );
        }
    }
    pub mod descs {
        use super::*;
        )" + descs + R"(
    }
    pub mod cached {
        use super::*;
        )" + cached + R"(
    }
    )" + errors;
}

struct ExpansionCase {
  const char* name;
  const char* input;
  const char* all;
  // The feedable entries carry no docs, and `feedable` itself does not show up among their
  // bracketed modifiers.
  const char* feedable;
  const char* descs;
  const char* cached;
  // Conflict errors follow the complete output, unlike a parse error, which replaces it.
  const char* errors;
};

class QueryExpansion : public ::testing::TestWithParam<ExpansionCase> {};

TEST_P(QueryExpansion, WholeOutput) {
  const ExpansionCase& c = GetParam();
  EXPECT_TRUE(same_as(expand(c.input), whole_output(c.all, c.feedable, c.descs, c.cached, c.errors)));
}

// Bindings decide the patterns. Without `|tcx|` the description function matches `(_, k)`; with
// it, `(tcx, key)`. `cache_on_disk_if(tcx)` names the context in the same way, and without a
// binding it stays `_`. A missing return type becomes `()`. In the last case query `a` writes
// `eval_always` before `anon`, yet the errors name `anon` first, and `a` stays in both lists.
// Query `b` has an empty `desc`, which its doc comment makes acceptable, and gets `format!()`.
const ExpansionCase kExpansions[] = {
    {"empty_invocation", "", "", "", "", "", ""},
    {"smallest_declaration", R"(query q(k: K) { desc { "d" } })",
     R"(#[doc = "[query description - consider adding a doc-comment!] d"] [] fn q(K) -> (),)", "",
     R"(#[allow(unused_variables)]
        pub fn q<'tcx>(tcx: TyCtxt<'tcx>, key: crate::query::queries::q::Key<'tcx>) -> String {
            let (_, k) = (tcx, key);
            ::tessoc_middle::ty::print::with_no_trimmed_paths!(format!("d"))
        })",
     R"(#[allow(tessoc::pass_by_value)]
        #[inline]
        pub fn q<'tcx>(_: TyCtxt<'tcx>, _: &crate::query::queries::q::Key<'tcx>) -> bool {
            let crate::query::Providers { q: _, .. };
            false
        })",
     ""},
    {"arena_cache_feedable_with_return_type", R"(query q(k: K) -> V { desc { "d {}", k } arena_cache feedable })",
     R"(#[doc = "[query description - consider adding a doc-comment!] d  `k` "] [(arena_cache)] fn q(K) -> V,)",
     "[(arena_cache)] fn q(K) -> V,",
     R"(#[allow(unused_variables)]
        pub fn q<'tcx>(tcx: TyCtxt<'tcx>, key: crate::query::queries::q::Key<'tcx>) -> String {
            let (_, k) = (tcx, key);
            ::tessoc_middle::ty::print::with_no_trimmed_paths!(format!("d {}", k))
        })",
     R"(#[allow(tessoc::pass_by_value)]
        #[inline]
        pub fn q<'tcx>(_: TyCtxt<'tcx>, _: &crate::query::queries::q::Key<'tcx>) -> bool {
            let crate::query::Providers { q: _, .. };
            false
        })",
     ""},
    {"cache_binding_desc_binding_and_doc",
     "/// Type of an item.\n"
     "#[doc = \"More.\"]\n"
     "query type_of(key: DefId) -> Ty<'tcx> {\n"
     "  cache_on_disk_if(tcx) { key.is_local() }\n"
     "  desc { |tcx| \"computing type of `{}`\", tcx.def_path_str(key), }\n"
     "}",
     "/// Type of an item.\n#[doc = \"More.\"] [(cache)] fn type_of(DefId) -> Ty<'tcx> ,", "",
     R"(#[allow(unused_variables)]
        pub fn type_of<'tcx>(tcx: TyCtxt<'tcx>, key: crate::query::queries::type_of::Key<'tcx>) -> String {
            let (tcx, key) = (tcx, key);
            ::tessoc_middle::ty::print::with_no_trimmed_paths!(format!("computing type of `{}`", tcx.def_path_str(key),))
        })",
     R"(#[allow(unused_variables, unused_braces, tessoc::pass_by_value)]
        #[inline]
        pub fn type_of<'tcx>(tcx: TyCtxt<'tcx>, key: &crate::query::queries::type_of::Key<'tcx>) -> bool {
            let crate::query::Providers { type_of: _, .. };
            { key.is_local() }
        })",
     ""},
    {"cache_without_binding_and_tuple_key",
     R"(query pair((a, b): (u32, u32)) { desc { "p" } cache_on_disk_if { a == b } })",
     R"(#[doc = "[query description - consider adding a doc-comment!] p"] [(cache)] fn pair((u32, u32)) -> (),)", "",
     R"(#[allow(unused_variables)]
        pub fn pair<'tcx>(tcx: TyCtxt<'tcx>, key: crate::query::queries::pair::Key<'tcx>) -> String {
            let (_, (a, b)) = (tcx, key);
            ::tessoc_middle::ty::print::with_no_trimmed_paths!(format!("p"))
        })",
     R"(#[allow(unused_variables, unused_braces, tessoc::pass_by_value)]
        #[inline]
        pub fn pair<'tcx>(_: TyCtxt<'tcx>, (a, b): &crate::query::queries::pair::Key<'tcx>) -> bool {
            let crate::query::Providers { pair: _, .. };
            { a == b }
        })",
     ""},
    {"feedable_conflicts_follow_the_modules",
     "/// A.\nquery a(k: K) { eval_always desc { \"a\" } anon feedable }\n"
     "/// B.\nquery b(k: K) { feedable desc {} }",
     "/// A.\n[(anon), (eval_always)] fn a(K) -> (), /// B.\n[] fn b(K) -> (),",
     "[(anon), (eval_always)] fn a(K) -> (), [] fn b(K) -> (),",
     R"(#[allow(unused_variables)]
        pub fn a<'tcx>(tcx: TyCtxt<'tcx>, key: crate::query::queries::a::Key<'tcx>) -> String {
            let (_, k) = (tcx, key);
            ::tessoc_middle::ty::print::with_no_trimmed_paths!(format!("a"))
        }
        #[allow(unused_variables)]
        pub fn b<'tcx>(tcx: TyCtxt<'tcx>, key: crate::query::queries::b::Key<'tcx>) -> String {
            let (_, k) = (tcx, key);
            ::tessoc_middle::ty::print::with_no_trimmed_paths!(format!())
        })",
     R"(#[allow(tessoc::pass_by_value)]
        #[inline]
        pub fn a<'tcx>(_: TyCtxt<'tcx>, _: &crate::query::queries::a::Key<'tcx>) -> bool {
            let crate::query::Providers { a: _, .. };
            false
        }
        #[allow(tessoc::pass_by_value)]
        #[inline]
        pub fn b<'tcx>(_: TyCtxt<'tcx>, _: &crate::query::queries::b::Key<'tcx>) -> bool {
            let crate::query::Providers { b: _, .. };
            false
        })",
     R"(::core::compile_error! { "Query a cannot be both `feedable` and `anon`." }
        ::core::compile_error! { "Query a cannot be both `feedable` and `eval_always`." })"},
};

INSTANTIATE_TEST_SUITE_P(Queries, QueryExpansion, ::testing::ValuesIn(kExpansions), case_name);

// The entries that the two macros pass on: the contents of
// `$macro! { $( .. )? ENTRIES }` and of `$macro!( ENTRIES );`.
struct Entries {
  TokenStream all;
  // Empty when no query is marked `feedable`.
  TokenStream feedable;
};

// Looks for the token run `macro_rules`, `!`, name, body and returns what is inside the right-hand
// braces of the rule. The result refers into `out`, so that stream must stay alive while it is
// used.
const TokenStream& transcriber(const TokenStream& out, std::string_view macro) {
  // Written as `i + 3 < size` because `size - 3` would wrap around for a stream of fewer than
  // three tokens.
  for (size_t i = 0; i + 3 < out.size(); ++i) {
    if (out[i].is_ident("macro_rules") && out[i + 2].is_ident(macro)) {
      const TokenStream& rule = out[i + 3].stream();  // ( .. ) => { .. }
      // Taking the last token avoids depending on how many tokens `=>` makes.
      return rule[rule.size() - 1].stream();
    }
  }
  // Static, because a reference is returned and the empty stream must outlive the call.
  // ADD_FAILURE does not stop the test, so the caller goes on with this stream and its size checks
  // skip it.
  static const TokenStream none;
  ADD_FAILURE() << "no macro " << macro << " in " << print_tokens(out);
  return none;
}

// Copies the entries, so the result stays usable after `out` is gone; the tests pass a temporary.
// A transcriber with an unexpected token count leaves its list empty instead of being indexed out
// of range.
Entries entries_of(const TokenStream& out) {
  Entries e;
  const TokenStream& all = transcriber(out, "tessoc_with_all_queries");  // $macro ! { .. }
  if (all.size() == 4) {
    const TokenStream& inner = all[3].stream();
    // The three skipped tokens are `$`, the parenthesised repetition and `?`. They belong to the
    // fixed frame and are there even with no queries, which `begin() + 3` relies on.
    e.all = TokenStream(std::vector<TokenTree>(inner.begin() + 3, inner.end()));  // after `$ (..) ?`
  }
  const TokenStream& feedable = transcriber(out, "tessoc_feedable_queries");  // $macro ! ( .. ) ;
  // The closing `;` makes this five tokens: `$`, `macro`, `!`, the group and the semicolon.
  if (feedable.size() == 5) e.feedable = feedable[3].stream();
  return e;
}

struct EntryCase {
  const char* name;
  const char* input;
  const char* all;
  const char* feedable;
};

class QueryEntryList : public ::testing::TestWithParam<EntryCase> {};

// Looks at the two lists alone. That lets `every_flag_in_fixed_order` combine `feedable` with
// `anon` and `eval_always`: the conflict errors come after the modules, and both lists still hold
// the query.
TEST_P(QueryEntryList, SignaturesAndModifiers) {
  const EntryCase& c = GetParam();
  Entries e = entries_of(expand(c.input));
  EXPECT_TRUE(same_as(e.all, c.all));
  EXPECT_TRUE(same_as(e.feedable, c.feedable));
}

// `every_flag_in_fixed_order` writes the flags in the reverse of the expected order, so output
// that followed the source would fail. `cache` comes last wherever `cache_on_disk_if` was written.
// The descriptions `{ x }` and `{}` pass here because a doc comment is present: the string-literal
// rule in kErrors applies when the doc text has to be made from the description. A trailing comma
// after the key type, as in `(k: A,)`, is accepted.
const EntryCase kEntries[] = {
    {"written_order_does_not_matter", "/// d\nquery q(k: K) { no_hash desc { \"d\" } arena_cache }",
     "/// d\n[(arena_cache), (no_hash)] fn q(K) -> (),", ""},
    {"every_flag_in_fixed_order",
     "/// d\nquery q(k: K) { return_result_from_ensure_ok feedable separate_provide_extern depth_limit eval_always "
     "anon no_hash cycle_stash cycle_delay_bug cycle_fatal arena_cache desc { \"d\" } cache_on_disk_if { true } }",
     "/// d\n[(arena_cache), (cycle_fatal), (cycle_delay_bug), (cycle_stash), (no_hash), (anon), (eval_always), "
     "(depth_limit), (separate_provide_extern), (return_result_from_ensure_ok), (cache)] fn q(K) -> (),",
     "[(arena_cache), (cycle_fatal), (cycle_delay_bug), (cycle_stash), (no_hash), (anon), (eval_always), "
     "(depth_limit), (separate_provide_extern), (return_result_from_ensure_ok), (cache)] fn q(K) -> (),"},
    {"cache_entry_once_after_the_flags", "/// d\nquery q(k: K) { cache_on_disk_if { true } arena_cache desc { \"d\" } }",
     "/// d\n[(arena_cache), (cache)] fn q(K) -> (),", ""},
    {"docs_only_in_the_list_of_all", "/// One.\n/// Two.\n#[doc(hidden)]\nquery q(k: K) -> u8 { feedable desc { x } }",
     "/// One.\n/// Two.\n#[doc(hidden)]\n[] fn q(K) -> u8,", "[] fn q(K) -> u8,"},
    {"queries_in_input_order", "/// a\nquery a(k: A,) -> Vec<(A, B)> { desc {} } /// b\nquery b(k: &'tcx [B]) { desc {} }",
     // The `>` ends the written type: it stays apart from our comma.
     "/// a\n[] fn a(A) -> Vec<(A, B)> , /// b\n[] fn b(&'tcx [B]) -> (),", ""},
};

INSTANTIATE_TEST_SUITE_P(Queries, QueryEntryList, ::testing::ValuesIn(kEntries), case_name);

// The doc attribute made from the description when no doc was written.
struct DocCase {
  const char* name;
  const char* desc;
  const char* text;
};

class QueryFallbackDoc : public ::testing::TestWithParam<DocCase> {};

TEST_P(QueryFallbackDoc, TextFromTheDescription) {
  const DocCase& c = GetParam();
  Entries e = entries_of(expand(std::string("query q(k: K) { desc { ") + c.desc + " } }"));
  // Lexing a template with an empty doc supplies the surrounding tokens. Token 1 is the bracket
  // group, whose `doc` and `=` are copied before the group is overwritten.
  TokenStream want = lex_ok("#[doc = \"\"] [] fn q(K) -> (),");
  TokenStream doc;
  doc.push(want[1].stream()[0]);  // doc
  doc.push(want[1].stream()[1]);  // =
  // Building the literal from plain text spares the cases a second layer of escaping for tabs and
  // backslashes.
  doc.push(make_str_literal(std::string("[query description - consider adding a doc-comment!] ") + c.text));
  want[1] = TokenTree::group(Delimiter::Bracket, doc);
  EXPECT_TRUE(same_tokens(e.all, want)) << print_tokens(e.all) << "\nwant: " << print_tokens(want);
}

// The format string is cut at `{}`, and arguments, in backquotes with a space on each side, go
// between neighbouring pieces. `a {} b {} c` with the one argument `x` gives the pieces `a `, ` b
// ` and ` c`; `x` joins the first two, and ` c` is dropped because no argument is left to join it.
// The added space next to the piece's own makes the double spaces. The cut ignores brace escapes,
// so `{{}}` splits into `{` and `}`. Backquotes already around `{}` are not doubled.
const DocCase kDocs[] = {
    {"placeholders_take_arguments", R"("checking {} in {}", key, tcx)", "checking  `key`  in  `tcx` "},
    {"pieces_beyond_the_arguments_dropped", R"("a {} b {} c", x)", "a  `x`  b "},
    {"arguments_beyond_the_pieces_dropped", R"("a", x, y)", "a"},
    {"backquoted_placeholder_unquoted", R"("`{}` x", a)", " `a`  x"},
    {"other_format_syntax_kept", R"("{0} {:?} {name}", a)", "{0} {:?} {name}"},
    {"doubled_braces_split_inside", R"("{{}}", a)", "{ `a` }"},
    {"field_dots_closed_up", R"("x {}", a.b.c)", "x  `a.b.c` "},
    {"method_call", R"("x {}", tcx.def_path_str(key))", "x  `tcx.def_path_str (key)` "},
    {"binding_and_trailing_comma", R"(|tcx| "d {}", k,)", "d  `k` "},
    {"raw_string_and_escapes", R"(r"raw {}\n", x)", "raw  `x` \\n"},
    {"escapes_resolved", R"("tab\t{}", x)", "tab\t `x` "},
};

INSTANTIATE_TEST_SUITE_P(Queries, QueryFallbackDoc, ::testing::ValuesIn(kDocs), case_name);

// A parse error replaces the whole output. `at` is the text the error spans
// (its `occurrence`-th appearance, counting from 0, or from the end when
// negative); null for the call site.
struct ErrorCase {
  const char* name;
  const char* input;
  const char* message;
  const char* at;
  // Counts plain text matches, also inside words: `y` with 1 skips the one in `query`.
  int occurrence;
};

class QueryParseError : public ::testing::TestWithParam<ErrorCase> {};

// Gives the half-open byte range of the text. In `query q(k: K) { desc("d") }`, `(` with
// occurrence 1 skips offset 7 and yields 20..21. In `query q(k: K) { anon }`, `}` with -1 is found
// from the end at 21..22.
Span span_in(std::string_view text, std::string_view at, int occurrence) {
  size_t pos = std::string_view::npos;
  if (occurrence >= 0) {
    pos = text.find(at);
    // The npos test is needed because npos + 1 is 0 and would start the search over from the
    // beginning.
    for (int i = 0; i < occurrence && pos != std::string_view::npos; ++i) pos = text.find(at, pos + 1);
  } else {
    pos = text.rfind(at);
    // -1 is the match already found, so the body first runs for -2. Without the `pos > 0` test,
    // `pos - 1` could wrap to npos and search from the end again.
    for (int i = -1; i > occurrence && pos != std::string_view::npos && pos > 0; --i) pos = text.rfind(at, pos - 1);
  }
  EXPECT_NE(pos, std::string_view::npos) << at;
  return Span{kInputFile, static_cast<uint32_t>(pos), static_cast<uint32_t>(pos + at.size())};
}

TEST_P(QueryParseError, OneCompileErrorAtItsSpan) {
  const ErrorCase& c = GetParam();
  TokenStream out = expand(c.input);
  std::string want = std::string("::core::compile_error! { ") + debug_str(c.message) + " }";
  // Fatal on a mismatch, because `out[0]` is read next and an empty stream has no such token.
  ASSERT_TRUE(same_as(out, want));
  Span want_span = c.at ? span_in(c.input, c.at, c.occurrence) : Span::call_site();
  EXPECT_EQ(out[0].span(), want_span) << "at " << out[0].span().lo << ".." << out[0].span().hi;
}

// The table also pins which error wins. A bad attribute is reported even if the declaration after
// it is malformed. Surplus tokens in the key or cache parentheses wait until the rest has parsed:
// `nonsense` in a later query beats the `x` left in an earlier one. Among leftovers the earlier
// declaration goes first, and within one declaration the cache group precedes the key. Running out
// of tokens inside a group points at its closing delimiter, while the end of the whole input has
// the call site.
const ErrorCase kErrors[] = {
    {"attribute_not_doc", "#[inline] query q(k: K) { desc { \"d\" } }", "attributes not supported on queries",
     "#[inline]", 0},
    {"attribute_before_malformed_declaration", "#[inline] query (x) ->", "attributes not supported on queries",
     "#[inline]", 0},
    {"first_bad_attribute_only", "/// ok\n#[cfg(x)] #[inline] query q(k: K) { desc { \"d\" } }",
     "attributes not supported on queries", "#[cfg(x)]", 0},
    {"doc_path_must_be_single", "#[a::doc = \"x\"] query q(k: K) { desc { \"d\" } }",
     "attributes not supported on queries", "#[a::doc = \"x\"]", 0},
    {"inner_attribute", "#![doc = \"x\"] query q(k: K) { desc { \"d\" } }", "expected square brackets", "!", 0},
    {"inner_doc_comment", "//! x\nquery q(k: K) { desc { \"d\" } }", "expected square brackets", "//! x", 0},
    {"not_the_keyword", "fn q(k: K) { desc { \"d\" } }", "expected `query`", "fn", 0},
    {"raw_keyword_is_no_keyword", "r#query q(k: K) { desc { \"d\" } }", "expected `query`", "r#query", 0},
    {"docs_end_the_input", "/// d", "unexpected end of input, expected `query`", nullptr, 0},
    {"name_is_a_keyword", "query type(k: K) { desc { \"d\" } }", "expected identifier, found keyword `type`",
     "type", 0},
    {"key_not_parenthesised", "query q[k: K] { desc { \"d\" } }", "expected parentheses", "[", 0},
    {"key_without_type", "query q(k) { desc { \"d\" } }", "unexpected end of input, expected `:`", ")", 0},
    {"key_pattern_alternatives", "query q(a | b: K) { desc { \"d\" } }", "expected `:`", "|", 0},
    {"key_with_extra_argument", "query q(k: K, x) { desc { \"d\" } }", "unexpected token, expected `)`", "x", 0},
    {"key_with_extra_token", "query q(k: K x) { desc { \"d\" } }", "unexpected token, expected `)`", "x", 0},
    {"leftover_reported_after_later_errors",
     "query q(k: K, x) { desc { \"d\" } } query r(k: K) { nonsense }", "unknown query modifier", "nonsense", 0},
    {"cache_group_leftover_before_key_leftover",
     "query q(k: K x) { desc { \"d\" } cache_on_disk_if(tcx y) { true } }", "unexpected token, expected `)`", "y",
     1},
    {"earlier_declaration_leftover_first",
     "query a(k: K x) { desc { \"d\" } } query b(k: K) { desc { \"d\" } cache_on_disk_if(t z) { true } }",
     "unexpected token, expected `)`", "x", 0},
    {"no_modifier_block", "query q(k: K) -> V;", "expected curly braces", ";", 0},
    {"declaration_ends_early", "query q(k: K)", "unexpected end of input, expected curly braces", nullptr, 0},
    {"unknown_modifier", "query q(k: K) { desc { \"d\" } cached }", "unknown query modifier", "cached", 0},
    {"comma_between_modifiers", "query q(k: K) { desc { \"d\" } arena_cache, no_hash }", "expected identifier", ",",
     -1},
    {"flag_twice", "query q(k: K) { anon desc { \"d\" } anon }", "duplicate modifier", "anon", 1},
    {"desc_twice", "query q(k: K) { desc { \"d\" } desc { \"e\" } }", "duplicate modifier", "desc", 1},
    {"second_desc_parsed_before_the_duplicate_check", "query q(k: K) { desc { \"d\" } desc { \"e\" f } }",
     "expected `,`", "f", 0},
    {"cache_twice", "query q(k: K) { desc { \"d\" } cache_on_disk_if { true } cache_on_disk_if { false } }",
     "duplicate modifier", "cache_on_disk_if", 1},
    {"cache_without_block", "query q(k: K) { desc { \"d\" } cache_on_disk_if(tcx) }",
     "unexpected end of input, expected curly braces", "}", -1},
    {"no_description", "query q(k: K) { anon }", "unexpected end of input, no description provided", "}", -1},
    {"empty_modifier_block", "query q(k: K) {}", "unexpected end of input, no description provided", "}", -1},
    {"desc_binding_unclosed", "query q(k: K) { desc { |tcx \"d\" } }", "expected `|`", "\"d\"", 0},
    {"desc_binding_not_an_identifier", "query q(k: K) { desc { || \"d\" } }", "expected identifier", "|", 1},
    {"desc_not_braced", "query q(k: K) { desc(\"d\") }", "expected curly braces", "(", 1},
    {"description_not_a_string", "query q(k: K) { desc { x, \"a\" } }", "Expected a string literal", "x, \"a\"", 0},
    {"description_not_a_literal_string", "query q(k: K) { desc { b\"d\" } }", "Expected a string literal",
     "b\"d\"", 0},
    {"description_empty", "query q(k: K) { desc {} }", "Expected a string literal", nullptr, 0},
};

INSTANTIATE_TEST_SUITE_P(Queries, QueryParseError, ::testing::ValuesIn(kErrors), case_name);

// The parentheses balance and a parenthesised type is valid Rust, so depth is the one thing wrong
// with this input. It must end in an ordinary error in the output, not in a crash.
TEST(QueryLimits, HostileNestingIsASpannedError) {
  std::string input = "query q(k: " + std::string(3000, '(') + "K" + std::string(3000, ')') + ") { desc { \"d\" } }";
  TokenStream out = expand(input);
  EXPECT_TRUE(same_as(out, "::core::compile_error! { \"nesting too deep\" }"));
}

// The name is `qq` because a text search for a single `q` would stop at `query`. It covers 12..14,
// `K` covers 18..19 and `no_hash` 28..35, and these tokens keep their ranges in the output. `fn`
// and the parentheses round a modifier have the call-site span, while the comma between modifiers
// takes the range of the name.
TEST(QuerySpans, InputTokensKeepTheirSpansAndCommasTakeTheName) {
  // "/// d\nquery qq(k: K) { anon no_hash desc { \"d\" } }"
  constexpr std::string_view input = "/// d\nquery qq(k: K) { anon no_hash desc { \"d\" } }";
  Entries e = entries_of(expand(input));
  // `# [doc ..] [ (no_hash) , (anon) ] fn qq ( K ) - > ( ) ,`
  ASSERT_EQ(e.all.size(), 10u) << print_tokens(e.all);
  // Refers into `e.all`. `no_hash` comes first here although `anon` was written first, since the
  // flags have a fixed order.
  const TokenStream& list = e.all[2].stream();
  ASSERT_EQ(list.size(), 3u);
  Span name = span_in(input, "qq", 0);
  EXPECT_EQ(list[1].span(), name);                            // the comma
  EXPECT_TRUE(list[0].span().is_call_site());                 // the parentheses
  EXPECT_EQ(list[0].stream()[0].span(), span_in(input, "no_hash", 0));
  EXPECT_EQ(e.all[4].span(), name);                           // the name
  EXPECT_EQ(e.all[5].stream()[0].span(), span_in(input, "K", 0));
  EXPECT_TRUE(e.all[3].span().is_call_site());                // `fn`
}

}  // namespace
}  // namespace tessoc::macros::query

// The derive entry frame: errors replace the output, the generator's stream
// passes through unchanged.
#include <string>

#include "plugin/host.h"
#include "shape/derive_frame.h"
#include "syntax/syntax.h"
#include "test_util.h"
#include "tokens/literal.h"

namespace tessoc::shape {
namespace {

using testing::lex_ok;
using testing::same_as;

// Leaves a marker, so a call shows in the output.
TokenStream marker(DeriveShape) { return lex("called").tokens; }

TokenStream nothing(DeriveShape) { return TokenStream(); }

// The item's name with its span, and one token per variant.
TokenStream echo(DeriveShape s) {
  TokenStream out;
  out.push(shape_item(s).ident);
  for (const auto& v : shape_variants(s)) out.push(v.name());
  return out;
}

// Uses the host it is given.
TokenStream report(plugin::Host& host, DeriveShape s) {
  host.emit(plugin::Diagnostic::spanned(shape_item(s).ident.span(), plugin::Level::Error, "seen"));
  return lex("reported").tokens;
}

TEST(Frame, UnionGivesOneCompileErrorOverTheWholeItem) {
  const char* text = "#[derive(X)] union U { a: u8 }";
  TokenStream out = run_derive(lex_ok(text), &marker);
  EXPECT_TRUE(same_as(out, "::core::compile_error! { \"unexpected unsupported untagged union\" }"));
  for (const auto& t : out) {
    EXPECT_EQ(t.span().lo, 0u);
    EXPECT_EQ(t.span().hi, std::string_view(text).size());
  }
}

TEST(Frame, SyntaxErrorGivesTheParserError) {
  const char* text = "struct S { a: u8 b: u8 }";
  TokenStream in = lex_ok(text);
  std::string message;
  Span span;
  try {
    syntax::parse_whole<DeriveItem>(in);
    FAIL() << "parsed";
  } catch (const SpannedError& e) {
    message = e.message();
    span = e.span();
  }
  TokenStream out = run_derive(in, &marker);
  EXPECT_TRUE(same_as(out, "::core::compile_error! { " + print_tokens(TokenStream({make_str_literal(message)})) + " }"));
  EXPECT_EQ(out[0].span(), span);
  // An empty input is a syntax error too, at the call site.
  TokenStream empty = run_derive(TokenStream(), &marker);
  ASSERT_FALSE(empty.empty());
  EXPECT_TRUE(empty[0].is_punct(':'));
  EXPECT_TRUE(empty[0].span().is_call_site());
}

TEST(Frame, GeneratorOutputIsReturnedUnchanged) {
  EXPECT_TRUE(run_derive(lex_ok("struct S;"), &nothing).empty());
  const char* text = "enum Eee { A, B }";
  TokenStream out = run_derive(lex_ok(text), &echo);
  EXPECT_TRUE(same_as(out, "Eee A B"));
  EXPECT_EQ(out[0].span().lo, 5u);
  EXPECT_EQ(out[2].span().lo, 14u);
}

}  // namespace
}  // namespace tessoc::shape

namespace tessoc::shape {
namespace {

TEST(Frame, HostFormPassesTheHost) {
  plugin::OfflineHost host;
  TokenStream out = run_derive(host, lex_ok("struct Sss;"), &report);
  EXPECT_TRUE(same_as(out, "reported"));
  ASSERT_EQ(host.diagnostics().size(), 1u);
  EXPECT_EQ(host.diagnostics()[0].span().lo, 7u);
  // The error path never reaches the generator.
  plugin::OfflineHost quiet;
  EXPECT_TRUE(same_as(run_derive(quiet, lex_ok("union U { a: u8 }"), &report),
                      "::core::compile_error! { \"unexpected unsupported untagged union\" }"));
  EXPECT_TRUE(quiet.diagnostics().empty());
}

}  // namespace
}  // namespace tessoc::shape

// The built plug-in through the host's loader: the registration table, and
// what every derive entry does before its generating function runs.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hash_stable.h"
#include "plugin/loader.h"
#include "serialize.h"
#include "shape/shape.h"
#include "syntax/syntax.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace tessoc::plugin {
namespace {

// Answers every query with nothing, so the environment cannot influence a result. Spans map to
// themselves, which keeps offsets in the output equal to offsets in the source.
struct NoServices : CallServices {
  std::optional<Span> join(Span, Span) override { return std::nullopt; }
  std::optional<std::string> local_file(Span) override { return std::nullopt; }
  void emit(const Diagnostic&) override {}
  std::optional<std::string> env_var(std::string_view) override { return std::nullopt; }
  void track_path(std::string_view) override {}
  Span map(Span s) const override { return s; }
};

class MacrosPlugin : public testing::Test {
 protected:
  // Loads the plug-in once for the whole suite. The static pointer takes over ownership from the
  // unique_ptr, and TearDownTestSuite deletes it after the last test.
  static void SetUpTestSuite() {
    std::string error;
    plugin_ = Plugin::load(TESSOC_MACROS_SO, error).release();
    ASSERT_TRUE(plugin_) << error;
  }
  static void TearDownTestSuite() {
    delete plugin_;
    plugin_ = nullptr;
  }
  // Returns a reference into the plug-in's own table, valid until it is unloaded. An unknown name
  // marks the test as failed but does not stop it: the first macro is returned instead, so the
  // table must not be empty.
  const MacroInfo& find(std::string_view name) {
    for (const MacroInfo& m : plugin_->macros())
      if (m.name == name) return m;
    ADD_FAILURE() << "no macro " << name;
    return plugin_->macros().front();
  }
  CallOutcome call(std::string_view name, std::string_view source) {
    TokenStream in = lex(source, 1).tokens;
    return call_macro(find(name), services_, {&in, 1});
  }
  static Plugin* plugin_;
  NoServices services_;
};
Plugin* MacrosPlugin::plugin_ = nullptr;

// Shared by Diagnostic and LintDiagnostic. Helpers are compared as vectors, so their order counts.
// The list must stay above kTable, which copies it while being initialized.
const std::vector<std::string> kDiagHelpers = {
    "diag", "help", "help_once", "note", "note_once", "warning", "skip_arg", "primary_span", "label",
    "subdiagnostic", "suggestion", "suggestion_short", "suggestion_hidden", "suggestion_verbose"};

struct Expected {
  MacroKind kind;
  std::string name;
  std::vector<std::string> helpers;
};

// Rows are matched by index, so a new macro needs its row at the same place as in the plug-in. The
// derive rows also drive EveryDeriveRefusesUnionsAndSyntaxErrors, which therefore covers a new
// derive without further change.
const std::vector<Expected> kTable = {
    {MacroKind::Function, "current_tessoc_version", {}},
    {MacroKind::Function, "tessoc_queries", {}},
    {MacroKind::Function, "symbols", {}},
    {MacroKind::Attribute, "extension", {}},
    {MacroKind::Derive, "HashStable", {"stable_hasher"}},
    {MacroKind::Derive, "HashStable_Generic", {"stable_hasher"}},
    {MacroKind::Derive, "HashStable_NoContext", {}},
    {MacroKind::Derive, "Decodable_NoContext", {}},
    {MacroKind::Derive, "Encodable_NoContext", {}},
    {MacroKind::Derive, "Decodable", {}},
    {MacroKind::Derive, "Encodable", {}},
    {MacroKind::Derive, "TyDecodable", {}},
    {MacroKind::Derive, "TyEncodable", {}},
    {MacroKind::Derive, "LazyDecodable", {}},
    {MacroKind::Derive, "BlobDecodable", {}},
    {MacroKind::Derive, "MetadataEncodable", {}},
    {MacroKind::Derive, "TypeFoldable", {"type_foldable"}},
    {MacroKind::Derive, "TypeVisitable", {"type_visitable"}},
    {MacroKind::Derive, "Walkable", {"visitable"}},
    {MacroKind::Derive, "Lift", {"lift"}},
    {MacroKind::Derive, "Diagnostic", kDiagHelpers},
    {MacroKind::Derive, "LintDiagnostic", kDiagHelpers},
    {MacroKind::Derive, "Subdiagnostic",
     {"label", "help", "help_once", "note", "note_once", "warning", "subdiagnostic", "suggestion",
      "suggestion_short", "suggestion_hidden", "suggestion_verbose", "multipart_suggestion",
      "multipart_suggestion_short", "multipart_suggestion_hidden", "multipart_suggestion_verbose", "skip_arg",
      "primary_span", "suggestion_part", "applicability"}},
    {MacroKind::Derive, "PrintAttribute", {}},
};

TEST_F(MacrosPlugin, TableHasEveryMacroInOrder) {
  EXPECT_EQ(plugin_->crate_name(), "tessoc_macros");
  const auto& macros = plugin_->macros();
  // Fatal, because the loop indexes both tables with one counter.
  ASSERT_EQ(macros.size(), kTable.size());
  for (size_t i = 0; i < kTable.size(); ++i) {
    SCOPED_TRACE(kTable[i].name);
    EXPECT_EQ(macros[i].kind, kTable[i].kind);
    EXPECT_EQ(macros[i].name, kTable[i].name);
    EXPECT_EQ(macros[i].helpers, kTable[i].helpers);
  }
}

// The frame refuses the item before any generating function runs, so this
// holds for the derives whose generators are still placeholders too.
TEST_F(MacrosPlugin, EveryDeriveRefusesUnionsAndSyntaxErrors) {
  const TokenStream union_error = lex(R"(::core::compile_error! { "unexpected unsupported untagged union" })", 1).tokens;
  for (const Expected& e : kTable) {
    if (e.kind != MacroKind::Derive) continue;
    SCOPED_TRACE(e.name);
    // The leading attribute belongs to the item, so the expected span starts at its `#`, offset 0,
    // and ends just after the closing brace at 39, the length of the text.
    constexpr std::string_view kUnion = "#[attr] pub union U<T> { a: u32, b: T }";
    CallOutcome out = call(e.name, kUnion);
    // A refused item is still a successful call, with the error carried in the output.
    // FatalStableHasherFailsTheCall shows the other kind, where the call itself fails.
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    EXPECT_TRUE(same_tokens(out.output, union_error)) << print_tokens(out.output);
    // The span runs from the item's first token to its last.
    ASSERT_FALSE(out.output.empty());
    EXPECT_EQ(out.output[0].span().lo, 0u);
    EXPECT_EQ(out.output[0].span().hi, kUnion.size());

    out = call(e.name, "struct S { a: }");
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    ASSERT_FALSE(out.output.empty());
    // rfind with position 0 can match only at the start, which makes this a prefix test. The
    // wording of the syntax error is not checked.
    EXPECT_EQ(print_tokens(out.output).rfind(":: core :: compile_error !", 0), 0u) << print_tokens(out.output);
  }
}

// The entry returns the generating function's stream as it is.
TEST_F(MacrosPlugin, DeriveEntriesReturnTheGeneratorsStream) {
  using Gen = TokenStream (*)(shape::DeriveShape);
  // Pairs each registered name with the function expected behind it. The spellings can differ, as
  // with TyDecodable and type_decodable_derive, so the pairing cannot be derived from the name.
  const std::pair<const char*, Gen> kDerives[] = {
      {"HashStable", &macros::hash_stable_derive},
      {"HashStable_Generic", &macros::hash_stable_generic_derive},
      {"HashStable_NoContext", &macros::hash_stable_no_context_derive},
      {"Decodable_NoContext", &macros::decodable_nocontext_derive},
      {"Encodable_NoContext", &macros::encodable_nocontext_derive},
      {"Decodable", &macros::decodable_derive},
      {"Encodable", &macros::encodable_derive},
      {"TyDecodable", &macros::type_decodable_derive},
      {"TyEncodable", &macros::type_encodable_derive},
      {"LazyDecodable", &macros::lazy_decodable_derive},
      {"BlobDecodable", &macros::blob_decodable_derive},
      {"MetadataEncodable", &macros::meta_encodable_derive},
  };
  // Has a lifetime, a type parameter, a tuple variant and a struct variant with a helper
  // attribute, so the comparison covers more than a plain struct.
  const char* item = "enum E<'a, T> { A(&'a T), B { #[stable_hasher(ignore)] x: Vec<T> } }";
  for (const auto& [name, gen] : kDerives) {
    SCOPED_TRACE(name);
    CallOutcome out = call(name, item);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    // Reaches the generator without the plug-in: lex, parse as one whole item, build the shape,
    // generate.
    TokenStream direct = gen(shape::make_shape(syntax::parse_whole<syntax::DeriveItem>(lex(item, 1).tokens)));
    EXPECT_TRUE(same_tokens(out.output, direct)) << print_tokens(out.output);
  }
}

// An unknown stable_hasher argument fails the call itself, with the reason in `message`.
// HashStable_NoContext is held to this too, although its row in kTable declares no helper
// attribute.
TEST_F(MacrosPlugin, FatalStableHasherFailsTheCall) {
  for (const char* name : {"HashStable", "HashStable_Generic", "HashStable_NoContext"}) {
    CallOutcome out = call(name, "struct S { #[stable_hasher(nothing)] a: u8 }");
    EXPECT_FALSE(out.ok) << name;
    // `message` is optional, and an empty one does not equal the text, so this also checks that a
    // reason is given.
    EXPECT_EQ(out.message, "error parsing stable_hasher") << name;
  }
}

}  // namespace
}  // namespace tessoc::plugin

// The built plug-in through the host's loader: its table and what each
// entry returns for good items, unions and syntax errors.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/loader.h"
#include "support.h"
#include "syntax/syntax.h"
#include "type_ir.h"

namespace tessoc::plugin {
namespace {

using type_ir_macros::testing::lex_ok;

// The host side of a call, reduced to what these derives may use. Emitting a diagnostic or reading
// the environment fails the test; joining spans and asking for a local file just get no answer.
struct NoServices : CallServices {
  std::optional<Span> join(Span, Span) override { return std::nullopt; }
  std::optional<std::string> local_file(Span) override { return std::nullopt; }
  void emit(const Diagnostic&) override { ADD_FAILURE() << "the type-IR derives emit no diagnostics"; }
  std::optional<std::string> env_var(std::string_view) override {
    // The failure is recorded without leaving the function, so a value must still be returned.
    ADD_FAILURE() << "the type-IR derives read no environment";
    return std::nullopt;
  }
  void track_path(std::string_view) override {}
  // Spans pass through unchanged, which lets a test compare the spans of an output with those it
  // gets by lexing the same text itself.
  Span map(Span s) const override { return s; }
};

// Loads the plug-in afresh for each test. A failed ASSERT in SetUp keeps the test body from
// running, so the bodies use `plugin_` without checking it.
class TypeIrPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    plugin_ = Plugin::load(TESSOC_TYPE_IR_MACROS_SO, error);
    ASSERT_TRUE(plugin_) << error;
  }
  const MacroInfo& entry(std::string_view name) {
    for (const MacroInfo& m : plugin_->macros()) {
      if (m.name == name) return m;
    }
    ADD_FAILURE() << "no macro " << name;
    // A reference has to be returned even after the failure, so the first entry stands in. With an
    // empty table, at() throws instead of reading past the end.
    return plugin_->macros().at(0);
  }
  CallOutcome call(std::string_view name, std::string_view source) {
    TokenStream in = lex_ok(source);
    // A derive gets exactly one input stream, passed as a view of the local `in`, which outlives
    // the call.
    return call_macro(entry(name), services_, {&in, 1});
  }
  std::unique_ptr<Plugin> plugin_;
  NoServices services_;
};

TEST_F(TypeIrPlugin, RegistersFourDerivesInOrder) {
  EXPECT_EQ(plugin_->crate_name(), "tessoc_type_ir_macros");
  struct Row {
    std::string_view name;
    std::vector<std::string> helpers;
  };
  const Row rows[] = {
      {"TypeVisitable_Generic", {"type_visitable"}},
      {"TypeFoldable_Generic", {"type_foldable"}},
      {"Lift_Generic", {}},
      {"GenericTypeVisitable", {}},
  };
  // Fatal on purpose of the loop below, which indexes both lists by the same `i`.
  ASSERT_EQ(plugin_->macros().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const MacroInfo& m = plugin_->macros()[i];
    EXPECT_EQ(m.kind, MacroKind::Derive) << i;
    EXPECT_EQ(m.name, rows[i].name) << i;
    EXPECT_EQ(m.helpers, rows[i].helpers) << i;
  }
}

// Shows that each name is wired to its own generator, by running that generator directly on the
// same text; two swapped entries would fail here. All three get the same item, so two of them also
// see a helper attribute that is not theirs.
TEST_F(TypeIrPlugin, GeneratingEntriesReturnTheGeneratorsStream) {
  const std::string_view item = "enum E<I> { A(#[type_visitable(ignore)] I::Ty), B { r: I::Region } }";
  struct Row {
    std::string_view name;
    TokenStream (*generate)(shape::DeriveShape);
  };
  const Row rows[] = {
      {"TypeVisitable_Generic", &type_ir_macros::type_visitable_derive},
      {"TypeFoldable_Generic", &type_ir_macros::type_foldable_derive},
      {"Lift_Generic", &type_ir_macros::lift_derive},
  };
  for (const Row& r : rows) {
    CallOutcome out = call(r.name, item);
    ASSERT_TRUE(out.ok) << r.name << ": " << out.message.value_or("");
    EXPECT_TRUE(same_tokens(out.output, type_ir_macros::testing::run(r.generate, item))) << r.name;
  }
}

// The frame refuses a union for each generating derive, spanning the item.
TEST_F(TypeIrPlugin, UnionIsRefusedByEveryGeneratingDerive) {
  const std::string_view item = "#[repr(C)] union U<I> { a: u32, b: f32 }";
  for (std::string_view name : {"TypeVisitable_Generic", "TypeFoldable_Generic", "Lift_Generic"}) {
    CallOutcome out = call(name, item);
    // A refusal is a successful call whose output is a compile error, not a failed call.
    ASSERT_TRUE(out.ok) << name;
    TokenStream in = lex_ok(item);
    // Runs from the `#` of the attribute to the closing brace, so the outer attribute is part of
    // the reported item.
    Span whole = in[0].span().join(in[in.size() - 1].span());
    EXPECT_TRUE(same_tokens(out.output, syntax::render_compile_error(
                                            SpannedError(whole, "unexpected unsupported untagged union"))))
        << name << ": " << print_tokens(out.output);
    for (const TokenTree& t : out.output) EXPECT_EQ(t.span(), whole) << name;
  }
}

TEST_F(TypeIrPlugin, SyntaxErrorIsTheParsersCompileError) {
  for (std::string_view name : {"TypeVisitable_Generic", "TypeFoldable_Generic", "Lift_Generic"}) {
    CallOutcome out = call(name, "struct S { a: }");
    ASSERT_TRUE(out.ok) << name;
    // Must be fatal, because the next check reads the first token.
    ASSERT_FALSE(out.output.empty()) << name;
    EXPECT_TRUE(out.output[0].is_punct(':')) << name << ": " << print_tokens(out.output);
    EXPECT_NE(print_tokens(out.output).find("compile_error"), std::string::npos) << name;
  }
}

// GenericTypeVisitable reads nothing: even what no derive could parse.
TEST_F(TypeIrPlugin, GenericTypeVisitableReturnsNothingForAnyInput) {
  // The last input is the one that the other three derives turn into a compile error.
  for (std::string_view input : {"struct S<I> { a: I::Ty }", "union U { a: u32 }", "fn f() {}", "", "struct S { a: }"}) {
    CallOutcome out = call("GenericTypeVisitable", input);
    ASSERT_TRUE(out.ok) << input;
    EXPECT_TRUE(out.output.empty()) << input << ": " << print_tokens(out.output);
  }
}

}  // namespace
}  // namespace tessoc::plugin

// The built plug-in through the host's loader: its table, a normal call and
// a panic becoming the call's failure.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "newtype.h"
#include "plugin/loader.h"
#include "tokens/lexer.h"

namespace tessoc::plugin {
namespace {

// Loads the built library as the host would and calls its macro through call_macro, so the table
// and the call boundary are tested rather than the generated text. The fixture loads the plug-in
// again for each test, and its call() runs the first macro on one lexed stream. These services
// answer the macro's requests and fail the test on a diagnostic or an environment read. Output is
// compared with that of the generator called directly.
struct NoServices : CallServices {
  std::optional<Span> join(Span, Span) override { return std::nullopt; }
  std::optional<std::string> local_file(Span) override { return std::nullopt; }
  void emit(const Diagnostic&) override { ADD_FAILURE() << "newtype_index emits no diagnostics"; }
  std::optional<std::string> env_var(std::string_view) override {
    ADD_FAILURE() << "newtype_index reads no environment";
    return std::nullopt;
  }
  void track_path(std::string_view) override {}
  Span map(Span s) const override { return s; }
};

class IndexPlugin : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    plugin_ = Plugin::load(TESSOC_INDEX_MACROS_SO, error);
    // A fatal failure in SetUp skips the test body, so the tests can use plugin_ without checking
    // it.
    ASSERT_TRUE(plugin_) << error;
  }
  CallOutcome call(std::string_view source) {
    TokenStream in = lex(source, 1).tokens;
    // The argument list points at `in`, which must live until the call returns.
    return call_macro(plugin_->macros().at(0), services_, {&in, 1});
  }
  std::unique_ptr<Plugin> plugin_;
  NoServices services_;
};

TEST_F(IndexPlugin, RegistersOnlyTheFunctionLikeMacro) {
  EXPECT_EQ(plugin_->crate_name(), "tessoc_index_macros");
  ASSERT_EQ(plugin_->macros().size(), 1u);
  const MacroInfo& m = plugin_->macros()[0];
  EXPECT_EQ(m.kind, MacroKind::Function);
  EXPECT_EQ(m.name, "newtype_index");
  EXPECT_TRUE(m.helpers.empty());
}

// A syntax error is an ordinary output too: the compile error.
TEST_F(IndexPlugin, CallReturnsTheGeneratorsStream) {
  for (std::string_view input : {"#[orderable] pub struct Local { const ROOT = 0; }", "struct S;"}) {
    CallOutcome out = call(input);
    ASSERT_TRUE(out.ok) << out.message.value_or("");
    EXPECT_TRUE(same_tokens(out.output, index_macros::newtype(lex(input, 1).tokens))) << input;
  }
}

// Called directly, the same input throws AbortExpansion; here it must arrive as a failed outcome.
TEST_F(IndexPlugin, PanicIsTheFailureWithItsMessage) {
  CallOutcome out = call("#[max = 1] #[max = 2] struct S {}");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "Specified multiple max: LitInt { token: 1 }");
}

}  // namespace
}  // namespace tessoc::plugin

// The built plug-in through the host's loader: its table, a call that reads
// a resource beside the source file, and an abort becoming the failure.
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plugin/loader.h"
#include "test_util.h"

namespace tessoc::plugin {
namespace {

using fluent_macro::testing::lex_ok;
using fluent_macro::testing::TempDir;

// Plays the host for one plug-in call: it records emitted diagnostics and tracked paths, and
// answers file lookups from `source`. The fixture loads the library in SetUp, call() lexes its
// text as file 1 and runs the macro with these services, and each test then reads the outcome and
// the records. A test that uses a relative path sets `source` before calling, and one that depends
// on the crate name puts it in the process environment first.
struct Services : CallServices {
  std::optional<std::string> source;
  std::vector<Diagnostic> diagnostics;
  std::vector<std::string> tracked;
  std::optional<Span> join(Span, Span) override { return std::nullopt; }
  std::optional<std::string> local_file(Span s) override {
    // File 1 is the number call() gives to lex_ok. While `source` is unset the answer is none for
    // this file too, which AbortIsTheCallsFailure relies on.
    if (s.file == 1) return source;
    return std::nullopt;
  }
  void emit(const Diagnostic& d) override { diagnostics.push_back(d); }
  std::optional<std::string> env_var(std::string_view name) override {
    ADD_FAILURE() << "tracked environment read of " << name;
    return std::nullopt;
  }
  void track_path(std::string_view path) override { tracked.emplace_back(path); }
  Span map(Span s) const override { return s; }
};

// The crate name comes from the process environment, so the test sets it.
class ScopedCrateName {
 public:
  explicit ScopedCrateName(const char* value) {
    // Copied into a string before setenv runs, because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv("TROVEK_CRATE_NAME")) old_ = old;
    ::setenv("TROVEK_CRATE_NAME", value, 1);
  }
  ~ScopedCrateName() {
    if (old_) ::setenv("TROVEK_CRATE_NAME", old_->c_str(), 1);
    else ::unsetenv("TROVEK_CRATE_NAME");
  }

 private:
  // Empty when the variable was not set before, so the destructor removes it again instead of
  // leaving an empty value.
  std::optional<std::string> old_;
};

class FluentPlugin : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    plugin_ = Plugin::load(TESSOC_FLUENT_MACRO_SO, error);
    // A fatal failure in SetUp keeps the test body from running, so call() can use plugin_ without
    // a null check.
    ASSERT_TRUE(plugin_) << error;
  }
  CallOutcome call(std::string_view source) {
    TokenStream in = lex_ok(source, 1);
    // The braces form a one-element view of the local `in`, which has to stay alive until the call
    // returns.
    return call_macro(plugin_->macros().at(0), services_, {&in, 1});
  }
  std::unique_ptr<Plugin> plugin_;
  Services services_;
};

TEST_F(FluentPlugin, RegistersOnlyTheFunctionLikeMacro) {
  EXPECT_EQ(plugin_->crate_name(), "tessoc_fluent_macro");
  ASSERT_EQ(plugin_->macros().size(), 1u);
  const MacroInfo& m = plugin_->macros()[0];
  EXPECT_EQ(m.kind, MacroKind::Function);
  EXPECT_EQ(m.name, "fluent_messages");
  EXPECT_TRUE(m.helpers.empty());
}

TEST_F(FluentPlugin, CallGivesTheGeneratorsOutput) {
  ScopedCrateName name("tessoc_errors");
  TempDir dir;
  dir.write("m.ftl", "");
  services_.source = dir.path() + "/lib.rs";
  CallOutcome out = call("\"m.ftl\"");
  ASSERT_TRUE(out.ok) << out.message.value_or("");
  fluent_macro::testing::TestHost host;
  host.source_file = services_.source;
  // The expected tokens come from calling the generator directly with the same path, crate name
  // and input. The comparison therefore checks that the loader passes everything through, not what
  // the generated text should be.
  EXPECT_TRUE(same_tokens(out.output, fluent_macro::fluent_messages(
                                          host, lex_ok("\"m.ftl\"", 1),
                                          fluent_macro::Process{"tessoc_errors", [](std::string_view) {}})));
  EXPECT_EQ(services_.tracked, std::vector<std::string>{dir.path() + "/m.ftl"});
  EXPECT_TRUE(services_.diagnostics.empty());
}

TEST_F(FluentPlugin, DiagnosticsReachTheHost) {
  ScopedCrateName name("tessoc_errors");
  TempDir dir;
  services_.source = dir.path() + "/lib.rs";
  CallOutcome out = call("\"none.ftl\"");
  // A missing resource is reported as a diagnostic while the call itself still succeeds, unlike
  // the abort in the last test.
  ASSERT_TRUE(out.ok);
  ASSERT_EQ(services_.diagnostics.size(), 1u);
  EXPECT_EQ(services_.diagnostics[0].message(),
            "could not open Fluent resource: No such file or directory (os error 2)");
}

// Read from the process, not the host: a value that is not UTF-8 counts as
// no crate name.
TEST_F(FluentPlugin, CrateNameNotUnicodeIsNoCrate) {
  // The byte 0xFF never occurs in valid UTF-8.
  ScopedCrateName name("tessoc_\xff");
  TempDir dir;
  dir.write("m.ftl", "errors_a = x\n");
  services_.source = dir.path() + "/lib.rs";
  ASSERT_TRUE(call("\"m.ftl\"").ok);
  ASSERT_EQ(services_.diagnostics.size(), 1u);
  EXPECT_EQ(services_.diagnostics[0].message(), "name `errors_a` does not start with the crate name");
  EXPECT_EQ(services_.diagnostics[0].parts().at(1).message,
            "prepend `no_crate_` to the slug name: `no_crate_errors_a`");
}

TEST_F(FluentPlugin, AbortIsTheCallsFailure) {
  ScopedCrateName name("tessoc_errors");
  CallOutcome out = call("\"m.ftl\"");  // no source file for a relative path
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message.value_or(""), "called `Option::unwrap()` on a `None` value");
}

}  // namespace
}  // namespace tessoc::plugin

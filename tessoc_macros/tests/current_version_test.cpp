// Expansion tests of current_tessoc_version!(): the version texts that parse
// and those that fail, with the exact compile-error messages.
#include "current_version.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/host.h"
#include "test_util.h"
#include "tokens/literal.h"
#include "tokens/printer.h"
#include "tokens/token.h"

namespace tessoc::macros {
namespace {

// A host whose environment is a table; it records every read.
class EnvHost final : public plugin::Host {
 public:
  // An empty optional stands for an environment in which `CFG_RELEASE` is not set.
  explicit EnvHost(std::optional<plugin::EnvVar> cfg_release) : cfg_release_(std::move(cfg_release)) {}
  std::optional<Span> join(Span, Span) const override { return std::nullopt; }
  std::optional<std::string> local_file(Span) const override { return std::nullopt; }
  // Only counted, so that tests can check that failures come back as tokens in the output and not
  // as host diagnostics.
  void emit(const plugin::Diagnostic&) override { ++emitted; }
  plugin::EnvVar env_var(std::string_view name) override {
    // The name is recorded before the answer is chosen, so reads of variables the table lacks show
    // up as well.
    reads.emplace_back(name);
    if (name == "CFG_RELEASE" && cfg_release_) return *cfg_release_;
    return plugin::EnvVar::not_present();
  }
  void track_path(std::string_view) override {}
  bool is_available() const override { return true; }

  std::vector<std::string> reads;
  int emitted = 0;

 private:
  std::optional<plugin::EnvVar> cfg_release_;
};

TokenStream lex_text(std::string_view text) { return testing::lex_ok(text, 1); }

// The parts are literal source text with their suffix, such as `94u16`, so a comparison also
// covers the type of each number.
TokenStream version_expr(const char* major, const char* minor, const char* patch) {
  return lex_text(std::string("Self { major: ") + major + ", minor: " + minor + ", patch: " + patch + " }");
}

// The message is pushed as a finished literal token in place of the empty brace group, so its
// quotes and backslashes need no escaping for the lexer.
TokenStream compile_error(std::string_view message) {
  TokenStream out = lex_text("::core::compile_error! {}");
  TokenStream body;
  body.push(make_str_literal(message));
  out[out.size() - 1] = TokenTree::group(Delimiter::Brace, std::move(body));
  return out;
}

// `major` alone decides which outcome is expected; the other two are read only when it is set.
struct VersionCase {
  const char* value;
  // The three literals; null when the text must be refused.
  const char* major;
  const char* minor;
  const char* patch;
};

class VersionText : public ::testing::TestWithParam<VersionCase> {};

// Besides the tokens, each case checks that `CFG_RELEASE` is read exactly once and nothing else
// is, and that nothing is emitted through the host, for accepted and refused texts alike.
TEST_P(VersionText, ExpandsOrRefuses) {
  const VersionCase& c = GetParam();
  EnvHost host(plugin::EnvVar::found(c.value));
  TokenStream out = current_version(host, TokenStream());
  TokenStream want = c.major ? version_expr(c.major, c.minor, c.patch)
                             : compile_error(std::string("CFG_RELEASE env var: failed to parse tessoc version: ") +
                                             debug_str(c.value));
  EXPECT_TRUE(same_tokens(out, want)) << "value " << debug_str(c.value) << "\ngot:  " << print_tokens(out)
                                      << "\nwant: " << print_tokens(want);
  EXPECT_EQ(host.reads, std::vector<std::string>{"CFG_RELEASE"});
  EXPECT_EQ(host.emitted, 0);
}

// The accepted rows show that a missing patch counts as 0, that a suffix starting with `-` is
// dropped even when empty, and that each part may have one leading `+` and any number of leading
// zeros. The refused rows cover empty parts, a fourth part, surrounding spaces, a leading `-`, a
// `+build` suffix and numbers beyond 16 bits: 65535 passes and 65536 does not.
const VersionCase kVersions[] = {
    {"1.94.0", "1u16", "94u16", "0u16"},
    {"1.94.0-nightly", "1u16", "94u16", "0u16"},
    {"1.94.0-beta.2", "1u16", "94u16", "0u16"},
    {"1.94", "1u16", "94u16", "0u16"},
    {"1.94-dev", "1u16", "94u16", "0u16"},
    {"1.94.3", "1u16", "94u16", "3u16"},
    {"01.094.00", "1u16", "94u16", "0u16"},
    {"+1.94.0", "1u16", "94u16", "0u16"},
    {"1.+94.+7", "1u16", "94u16", "7u16"},
    {"0000000000000000000001.2.3", "1u16", "2u16", "3u16"},
    {"1.65535.0", "1u16", "65535u16", "0u16"},
    {"65535.65535.65535", "65535u16", "65535u16", "65535u16"},
    {"1.2.3-", "1u16", "2u16", "3u16"},
    {"1.2.3--x", "1u16", "2u16", "3u16"},
    {"1.94.2.1", nullptr, nullptr, nullptr},
    {"1", nullptr, nullptr, nullptr},
    {"", nullptr, nullptr, nullptr},
    {"1.x", nullptr, nullptr, nullptr},
    {" 1.94.0", nullptr, nullptr, nullptr},
    {"1.94.0 ", nullptr, nullptr, nullptr},
    {"-1.94.0", nullptr, nullptr, nullptr},
    {"1.65536.0", nullptr, nullptr, nullptr},
    {"99999999999999999999.1.0", nullptr, nullptr, nullptr},
    {"1.", nullptr, nullptr, nullptr},
    {".1", nullptr, nullptr, nullptr},
    {"1..0", nullptr, nullptr, nullptr},
    {"1.94.", nullptr, nullptr, nullptr},
    {"++1.2", nullptr, nullptr, nullptr},
    {"+.2", nullptr, nullptr, nullptr},
    {"1.2+.0", nullptr, nullptr, nullptr},
    {"1.2.0+build", nullptr, nullptr, nullptr},
    {"\"1\".\\2\t.\n", nullptr, nullptr, nullptr},
};

// Without this line the parameterized test would have no cases to run.
INSTANTIATE_TEST_SUITE_P(CurrentVersion, VersionText, ::testing::ValuesIn(kVersions));

TEST(CurrentVersion, InvocationTokensPlayNoPart) {
  EnvHost empty(plugin::EnvVar::found("1.94.0-nightly"));
  EnvHost full(plugin::EnvVar::found("1.94.0-nightly"));
  TokenStream a = current_version(empty, TokenStream());
  TokenStream b = current_version(full, lex_text("anything at all ( { } ) ;"));
  // Equality alone would also hold if both expansions were wrong in the same way, so the next
  // check pins the actual version.
  EXPECT_TRUE(same_tokens(a, b)) << print_tokens(b);
  EXPECT_TRUE(same_tokens(a, version_expr("1u16", "94u16", "0u16"))) << print_tokens(a);
}

// When the variable cannot be read, the message carries the read error instead of the parse
// failure text. The second case begins with a readable `1.94`, yet no version is taken from it;
// the invalid byte appears as `\xFF` in the message.
TEST(CurrentVersion, ReadFailuresKeepTheHostMessage) {
  struct Case {
    std::optional<plugin::EnvVar> var;
    const char* message;
  };
  const Case cases[] = {
      {std::nullopt, "CFG_RELEASE env var: environment variable not found"},
      {plugin::EnvVar::not_unicode("1.94\xff\"x"),
       "CFG_RELEASE env var: environment variable was not valid unicode: \"1.94\\xFF\\\"x\""},
  };
  for (const Case& c : cases) {
    EnvHost host(c.var);
    TokenStream out = current_version(host, TokenStream());
    EXPECT_TRUE(same_tokens(out, compile_error(c.message))) << print_tokens(out);
    EXPECT_EQ(host.emitted, 0);
  }
}

// The message literal as it stands in the output, for values whose debug
// rendering quotes and escapes.
TEST(CurrentVersion, MessageQuotesTheValue) {
  // `literal` is the source text of the token, so the value is escaped twice. A quote inside the
  // value becomes `\"` in the debug text and then `\\\"` in the literal; the tab becomes `\t` and
  // then `\\t`.
  struct Case {
    const char* value;
    const char* literal;
  };
  const Case cases[] = {
      {"1.x", R"("CFG_RELEASE env var: failed to parse tessoc version: \"1.x\"")"},
      {"\"v\"\t1", R"("CFG_RELEASE env var: failed to parse tessoc version: \"\\\"v\\\"\\t1\"")"},
  };
  for (const Case& c : cases) {
    EnvHost host(plugin::EnvVar::found(c.value));
    TokenStream out = current_version(host, TokenStream());
    // These assertions stop the test before an empty output or a missing group could be indexed.
    ASSERT_FALSE(out.empty());
    const TokenTree& body = out[out.size() - 1];
    ASSERT_TRUE(body.is_group(Delimiter::Brace)) << print_tokens(out);
    ASSERT_EQ(body.stream().size(), 1u);
    EXPECT_EQ(body.stream()[0].literal_text(), c.literal);
  }
}

TEST(CurrentVersion, OutputStandsAtTheCallSite) {
  EnvHost bad(plugin::EnvVar::found("1.x"));
  TokenStream err = current_version(bad, lex_text("x"));
  // A compile error is reported at the span of its tokens, so call-site spans make it point at the
  // macro invocation.
  for (const TokenTree& t : err) EXPECT_TRUE(t.span().is_call_site()) << print_tokens(t);

  EnvHost good(plugin::EnvVar::found("2.3.4"));
  TokenStream ok = current_version(good, lex_text("x"));
  // A good expansion is two tokens, `Self` and a brace group. The fields are inside the group, so
  // its stream has to be checked separately.
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_TRUE(ok[0].span().is_call_site());
  for (const TokenTree& t : ok[1].stream()) EXPECT_TRUE(t.span().is_call_site()) << print_tokens(t);
}

}  // namespace
}  // namespace tessoc::macros

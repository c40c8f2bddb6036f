// tessoc-expand over small sources, with the test plug-in.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/tessoc_plugin.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"

namespace fs = std::filesystem;

namespace tessoc {
namespace {

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct Result {
  int status = -1;
  std::string out;
  std::string err;
  fs::path dir;
};

// A temporary directory per test, so that tests may run in parallel.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "tessoc-host-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    dir_ = tmpl;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Runs the host in the test's directory on `source` saved as input.rs.
  Result expand(const std::string& source, const std::vector<std::string>& args = {}, bool with_plugin = true) {
    write(dir_ / "input.rs", source);
    std::string cmd = std::string("cd ") + quote(dir_.string()) + " && " + quote(TESSOC_EXPAND_BIN) +
                      " --no-default-plugins";
    if (with_plugin) {
      cmd += " --plugin ";
      cmd += quote(TESSOC_TEST_PLUGIN);
    }
    for (const std::string& a : args) {
      cmd += ' ';
      cmd += quote(a);
    }
    cmd += " input.rs >out.txt 2>err.txt";
    return run(cmd);
  }

  Result run(const std::string& cmd) {
    Result r;
    int raw = std::system(cmd.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read(dir_ / "out.txt");
    r.err = read(dir_ / "err.txt");
    r.dir = dir_;
    return r;
  }

  fs::path dir_;
};

// Output and expectation compared as tokens, so layout does not matter.
::testing::AssertionResult same_as(const std::string& out, const std::string& expected) {
  TokenStream a = lex(out).tokens;
  TokenStream b = lex(expected).tokens;
  if (same_tokens(a, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "got:\n" << out << "\nexpected:\n" << print_pretty(b);
}

TEST_F(HostTest, SourceWithoutOurMacrosKeepsItsTokens) {
  const std::string source = R"(#![allow(dead_code)]
//! Crate docs.
use std::collections::HashMap;
/// A documented struct.
#[derive(Clone, Debug)]
pub struct S<'a, T: ?Sized + 'a> where T: Send { pub(crate) a: &'a T, b: [u8; 4] }
pub enum E { A = 1, B(u8), C { x: r#type } }
impl<'a, T: ?Sized> S<'a, T> where T: Send {
    pub const fn get(&self) -> &'a T { self.a }
}
macro_rules! m { ($x:expr) => { echo!($x) }; }
fn main() {
    let v = vec![1, 2, 3];
    let s = format!("{} {:?}", 1, v);
    let c = |x: u32| -> u32 { x >> 2 };
    match v.len() { 0 => {}, n if n > 1 => println!("{n}"), _ => () }
    let raw = r#"a "quoted" str"#; let b = b'x'; let f = 1.5e3f64;
    if let Some(x) = v.first() { assert!(*x == 1 && c(8) == 2, "bad {}", s); }
    'outer: loop { break 'outer; }
}
)";
  Result r = expand(source);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(same_as(r.out, source));
}

TEST_F(HostTest, FunctionLikeInvocationsInEveryPlace) {
  Result r = expand(R"(
echo!(struct A;);
echo! { struct B; }
mod m { echo![fn f() {}]; pub mod n { tessoc_test_macros::echo!(const C: u8 = 1;); } }
impl A { echo!(fn g() {}); }
trait T { echo!(fn h(); ); }
fn main() {
    let x = echo!(1 + 2) * 3;
    let y = [echo!(1 + 2), 3];
    echo!(x);
    let z = match x { 9 => echo!(1 + 1), _ => ::tessoc_test_macros::echo!(0) };
    struct Inner { f: [u8; echo!(2)] }
    assert_eq!(echo!(x), 9);
    assert_eq!(echo!(1 + 2) * 3, 9);
}
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, R"(
struct A;
struct B;
mod m { fn f() {} pub mod n { const C: u8 = 1; } }
impl A { fn g() {} }
trait T { fn h(); }
fn main() {
    let x = (1 + 2) * 3;
    let y = [1 + 2, 3];
    x;
    let z = match x { 9 => 1 + 1, _ => 0 };
    struct Inner { f: [u8; 2] }
    assert_eq!(x, 9);
    assert_eq!((1 + 2) * 3, 9);
}
)"));
}

TEST_F(HostTest, OutputIsExpandedAgain) {
  Result r = expand("fn main() { let a = nest!(7); nest!(struct S;); }\n");
  EXPECT_EQ(r.status, 0) << r.err;
  // In a block the `;` after the invocation stays, as an empty statement.
  EXPECT_TRUE(same_as(r.out, "fn main() { let a = 7; struct S; ; }"));
}

// The quick search of an output for anything to expand must find it at
// any depth, and beyond the depth it searches must assume there is some.
TEST_F(HostTest, OutputIsSearchedAtEveryDepth) {
  const std::string deep_open(40, '['), deep_close(40, ']');
  const struct {
    std::string source, expected;
  } cases[] = {
      {"echo! { fn f() { let a = [(echo!(1), 2)]; } }", "fn f() { let a = [(1, 2)]; }"},
      {"echo! { fn f() { ::tessoc_test_macros::echo!(g()); } }", "fn f() { g(); }"},
      {"echo! { mod m { #[echo_attr] fn g() {} } }", "mod m { fn g() {} }"},
      {"echo! { mod m { #[derive(Clone, NameOf)] struct S; } }",
       "mod m { #[derive(Clone)] struct S; impl ::tessoc_test_support::NameOf for S { fn name_of() -> &'static str "
       "{ \"S\" } } }"},
      {"echo! { mod m { use ::tessoc_test_macros::echo; extern crate tessoc_test_macros; } }", "mod m { }"},
      {"echo! { const A: u8 = " + deep_open + "echo!(1)" + deep_close + "; }",
       "const A: u8 = " + deep_open + "1" + deep_close + ";"},
      // Look-alikes: not an invocation, not a crate of ours.
      {"echo! { fn f() { r#use::tessoc_test_macros(); echo + !x; } }",
       "fn f() { r#use::tessoc_test_macros(); echo + !x; }"},
  };
  for (const auto& c : cases) {
    Result r = expand(c.source + "\n");
    EXPECT_EQ(r.status, 0) << c.source << "\n" << r.err;
    EXPECT_TRUE(same_as(r.out, c.expected)) << c.source;
  }
  // A compile_error! that only an output holds (the source names none).
  Result r = expand("fn main() { { call_site_error!(); } }\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: made at the call site\n", 0), 0u) << r.err;
}

TEST_F(HostTest, MacroRulesBodiesAreNotExpanded) {
  const std::string source = "macro_rules! m { () => { echo!(1) }; }\nfn main() { m!(); }\n";
  Result r = expand(source);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, source));
}

TEST_F(HostTest, DeriveInputAndRemainingDerives) {
  Result r = expand(R"(
/// Doc.
#[derive(Clone, ShowInput, Debug)]
#[show_helper(x)]
#[derive(PartialEq)]
#[repr(C)]
struct S { #[show_helper] a: u8, #[doc = "b"] b: u8 }
)");
  EXPECT_EQ(r.status, 0) << r.err;
  // The derive sees every other attribute, helpers included, but no derive;
  // the item keeps its builtin derives and loses the helpers.
  EXPECT_TRUE(same_as(r.out, R"(
/// Doc.
#[derive(Clone, Debug)]
#[derive(PartialEq)]
#[repr(C)]
struct S { a: u8, #[doc = "b"] b: u8 }
const _: &str = "# [doc = \" Doc.\"] # [show_helper (x)] # [repr (C)] struct S {# [show_helper] a : u8 , # [doc = \"b\"] b : u8}";
)")) << r.out;
}

TEST_F(HostTest, DerivesRunInOrderOnTheSameInputAndGoAfterTheItem) {
  Result r = expand(R"(
#[derive(CountFields, tessoc_test_macros::NameOf, Clone)]
#[name_of("Renamed")]
enum E { A, #[count_skip] B(#[name_of] u8), C { #[count_skip] f: u8, g: u8 } }
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, R"(
#[derive(Clone)]
enum E { A, B(u8), C { f: u8, g: u8 } }
impl ::tessoc_test_support::FieldCount for E { const COUNT: usize = 2; }
impl ::tessoc_test_support::NameOf for E { fn name_of() -> &'static str { "Renamed" } }
)"));
}

// The compiler expands one derive attribute at a time and puts its outputs
// right after the item: a later attribute's outputs come first.
TEST_F(HostTest, OutputsOfSeveralDeriveAttributesInTheCompilersOrder) {
  const struct {
    std::string source, expected;
  } cases[] = {
      {"#[derive(NameOf)] #[derive(CountFields)] struct A;",
       "struct A; impl ::tessoc_test_support::FieldCount for A { const COUNT: usize = 0; }"
       "impl ::tessoc_test_support::NameOf for A { fn name_of() -> &'static str { \"A\" } }"},
      // A derive that a cfg_attr gives stands where the cfg_attr stood.
      {"#[cfg_attr(all(), derive(NameOf))] #[derive(Clone)] #[derive(CountFields)] struct B;",
       "#[derive(Clone)] struct B; impl ::tessoc_test_support::FieldCount for B { const COUNT: usize = 0; }"
       "impl ::tessoc_test_support::NameOf for B { fn name_of() -> &'static str { \"B\" } }"},
      {"#[derive(CountFields, NameOf)] #[cfg_attr(all(), derive(Clone), derive(ShowInput))] struct C;",
       "#[derive(Clone)] struct C; const _: &str = \"struct C ;\";"
       "impl ::tessoc_test_support::FieldCount for C { const COUNT: usize = 0; }"
       "impl ::tessoc_test_support::NameOf for C { fn name_of() -> &'static str { \"C\" } }"},
  };
  for (const auto& c : cases) {
    Result r = expand(c.source + "\n");
    EXPECT_EQ(r.status, 0) << c.source << "\n" << r.err;
    EXPECT_TRUE(same_as(r.out, c.expected)) << c.source << "\n" << r.out;
  }
}

TEST_F(HostTest, HelpersOfDerivesNotExpandedOnTheItemStay) {
  Result r = expand("#[derive(NameOf)] struct S { #[count_skip] a: u8, #[name_of] b: u8 }\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, R"(struct S { #[count_skip] a: u8, b: u8 }
impl ::tessoc_test_support::NameOf for S { fn name_of() -> &'static str { "S" } })"));
}

TEST_F(HostTest, DerivesInsideFunctionsModulesAndOutputs) {
  Result r = expand(R"(
mod m { #[derive(NameOf)] pub struct A; }
fn main() { #[derive(NameOf)] struct B(u8); }
echo! { #[derive(NameOf)] struct C; }
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, R"(
mod m { pub struct A; impl ::tessoc_test_support::NameOf for A { fn name_of() -> &'static str { "A" } } }
fn main() { struct B(u8); impl ::tessoc_test_support::NameOf for B { fn name_of() -> &'static str { "B" } } }
struct C; impl ::tessoc_test_support::NameOf for C { fn name_of() -> &'static str { "C" } }
)"));
}

TEST_F(HostTest, AttributeMacroReplacesTheItem) {
  Result r = expand(R"(
#[inline]
#[show_attr(a, b = 1)]
#[echo_attr]
fn f() { echo!(1); }
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, R"(
#[inline]
fn f() { 1; }
const _: &str = "args: a , b = 1 item: # [inline] # [echo_attr] fn f () {echo ! (1) ;}";
)"));
}

TEST_F(HostTest, UseOfPluginCratesIsRemoved) {
  Result r = expand(R"(
use tessoc_test_macros::{NameOf, CountFields};
pub use ::tessoc_test_macros::echo;
#[allow(unused_imports)] use tessoc_test_macros as m;
extern crate tessoc_test_macros;
use std::fmt;
mod inner { use tessoc_test_macros::ShowInput; use super::fmt; }
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, "use std::fmt; mod inner { use super::fmt; }"));
}

TEST_F(HostTest, FailedInvocationsAreReportedAndTheOthersGoOn) {
  Result r = expand(R"(fn main() {
    fail!("boom");
    throw_foreign!();
    let a = echo!(1);
}
#[derive(Panics, NameOf)]
struct S;
)");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(same_as(r.out, R"(fn main() { ; ; let a = 1; }
struct S;
impl ::tessoc_test_support::NameOf for S { fn name_of() -> &'static str { "S" } })"));
  EXPECT_EQ(r.err, R"(error: proc macro `fail` panicked
 --> input.rs:2:5
  |
2 |     fail!("boom");
  |     ^^^^^^^^^^^^^
  |
  = help: message: boom

error: proc macro `throw_foreign` panicked
 --> input.rs:3:5
  |
3 |     throw_foreign!();
  |     ^^^^^^^^^^^^^^^^
  |
  = help: message: not for the host

error: proc-macro derive `Panics` panicked
 --> input.rs:6:10
  |
6 | #[derive(Panics, NameOf)]
  |          ^^^^^^
  |
  = help: message: Panics always panics

)");
}

TEST_F(HostTest, DiagnosticsWithNotesAndHelpsInTheCompilersFormat) {
  Result r = expand(R"(fn main() {
    emit_diag!(first middle
        last);
    emit_diag!({
        inner
    } end);
}
)");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(same_as(r.out, "fn main() { ; ; }"));
  EXPECT_EQ(r.err, R"(error: first token is wrong
 --> input.rs:2:16
  |
2 |     emit_diag!(first middle
  |                ^^^^^
  |
  = note: plain note
note: last token is here
 --> input.rs:3:9
  |
3 |         last);
  |         ^^^^
  = help: plain help

error: first token is wrong
 --> input.rs:4:16
  |
4 |       emit_diag!({
  |  ________________^
5 | |         inner
6 | |     } end);
  | |_____^
  |
  = note: plain note
note: last token is here
 --> input.rs:6:7
  |
6 |     } end);
  |       ^^^
  = help: plain help

)");
}

TEST_F(HostTest, LongLinesAreCutAroundTheSpan) {
  std::string line = "fn main() {";
  for (int i = 0; i < 12; ++i) line += " let a" + std::to_string(i) + " = 1;";
  line += " fail!(\"x\");";
  for (int i = 0; i < 30; ++i) line += " let b" + std::to_string(i) + " = 2;";
  line += " }";
  Result r = expand(line + "\n");
  EXPECT_EQ(r.status, 1);
  size_t col = line.find("fail!") + 1;
  std::string window = line.substr(col - 21, 140);
  EXPECT_EQ(r.err, "error: proc macro `fail` panicked\n --> input.rs:1:" + std::to_string(col) +
                       "\n  |\n1 | ..." + window + "...\n  |" + std::string(24, ' ') + std::string(10, '^') +
                       "\n  |\n  = help: message: x\n\n");
}

TEST_F(HostTest, CompileErrorsInTheOutputAreReported) {
  Result r = expand(R"(fn main() {
    call_site_error!();
    spanned_error!(here);
}
#[cfg(any())]
compile_error!("guarded by cfg");
macro_rules! m { () => { compile_error!("in a template") } }
)");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, R"(error: made at the call site
 --> input.rs:2:5
  |
2 |     call_site_error!();
  |     ^^^^^^^^^^^^^^^^^^

error: spanned here
 --> input.rs:3:20
  |
3 |     spanned_error!(here);
  |                    ^^^^

)");
  EXPECT_NE(r.out.find("compile_error"), std::string::npos);
}

TEST_F(HostTest, RecursionLimitStopsSelfExpandingMacros) {
  auto start = std::chrono::steady_clock::now();
  Result r = expand("fn main() {\n    recurse!();\n}\nfn after() { echo!(1); }\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: recursion limit reached while expanding `recurse!`\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("consider increasing the recursion limit"), std::string::npos);
  // One report for the chain, and the next invocation still expands.
  EXPECT_EQ(r.err.find("error:", 1), std::string::npos) << r.err;
  EXPECT_TRUE(same_as(r.out, "fn main() { ; } fn after() { 1; }"));
}

TEST_F(HostTest, TrackedEnvironmentAndDepInfo) {
  setenv("TESSOC_HOST_TEST_PROCESS", "from process", 1);
  setenv("TESSOC_HOST_TEST_BAD", "caf\xe9", 1);
  unsetenv("TESSOC_HOST_TEST_UNSET");
  Result r = expand(R"(fn main() {
    let a = env_probe!("TESSOC_HOST_TEST_SUPPLIED");
    let b = env_probe!("TESSOC_HOST_TEST_PROCESS");
    let c = env_probe!("TESSOC_HOST_TEST_UNSET");
    let d = env_probe!("TESSOC_HOST_TEST_BAD");
    let e = env_probe!("TESSOC_HOST_TEST_SUPPLIED");
    track!("data/messages.ftl");
    track!("data/messages.ftl");
    track!("other dir/b.ftl");
}
)",
                 {"--env", "TESSOC_HOST_TEST_SUPPLIED=line1\nline2\\", "--env", "TESSOC_HOST_TEST_PROCESS=override",
                  "--dep-info", "out.d", "-o", "expanded.rs"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(read(r.dir / "expanded.rs"), R"(fn main() {
    let a = "line1\nline2\\";
    let b = "override";
    let c = "environment variable not found";
    let d = "environment variable was not valid unicode: \"caf\\xE9\"";
    let e = "line1\nline2\\";
    ; ; ;
})"));
  EXPECT_EQ(read(r.dir / "out.d"), R"(expanded.rs: input.rs data/messages.ftl other\ dir/b.ftl

input.rs:
data/messages.ftl:
other\ dir/b.ftl:

# env-dep:TESSOC_HOST_TEST_BAD
# env-dep:TESSOC_HOST_TEST_PROCESS=override
# env-dep:TESSOC_HOST_TEST_SUPPLIED=line1\nline2\\
# env-dep:TESSOC_HOST_TEST_UNSET
)");
}

// A path the host cannot record would be missing from the dep-info file:
// the run fails instead, and the invocation's output is not used.
TEST_F(HostTest, AServiceThatFailsIsAnErrorOfTheRun) {
  Result r = expand("fn main() {\n    track!(\"\");\n    let a = echo!(1);\n}\n", {"--dep-info", "out.d"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: proc macro `track` panicked\n --> input.rs:2:5\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("= help: message: the macro tracked an empty path\n"), std::string::npos) << r.err;
  EXPECT_TRUE(same_as(r.out, "fn main() { ; let a = 1; }"));
}

TEST_F(HostTest, ProcessEnvironmentWhenTheHostSuppliesNothing) {
  setenv("TESSOC_HOST_TEST_PROCESS", "from process", 1);
  Result r = expand("const A: &str = env_probe!(\"TESSOC_HOST_TEST_PROCESS\");\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, "const A: &str = \"from process\";"));
}

TEST_F(HostTest, LiveServicesAndCallSiteFile) {
  Result r = expand("const A: (&str, bool) = host_info!();\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, "const A: (&str, bool) = (\"input.rs\", true);"));
}

TEST_F(HostTest, MisplacedMacrosAreErrors) {
  Result r = expand(R"(#[derive(NameOf)]
fn f() {}
fn g() {
    let y = (#[echo_attr] 1);
}
)");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: `derive` may only be applied to `struct`s, `enum`s and `union`s\n --> input.rs:1:1"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("error: attribute macro `echo_attr` can only be applied to items\n --> input.rs:4:14"),
            std::string::npos)
      << r.err;
}

TEST_F(HostTest, LexErrorsAreReportedAndTheRestIsExpanded) {
  Result r = expand("fn main() { let s = \"open; }\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("error: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" --> input.rs:1:"), std::string::npos) << r.err;
}

TEST_F(HostTest, UsageAndInputErrorsExitWithTwoAndOneLine) {
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"", "no input file"},
      {"a.rs b.rs", "more than one input file"},
      {"--bogus input.rs", "unknown option `--bogus`"},
      {"--env NOEQUALS input.rs", "--env expects NAME=VALUE"},
      {"-o", "-o needs a value"},
      {"missing.rs", "cannot read missing.rs"},
      {"--plugin ./libnothing.so input.rs", "cannot load plug-in ./libnothing.so"},
  };
  write(dir_ / "input.rs", "fn main() {}\n");
  for (const Case& c : cases) {
    Result r = run(std::string("cd ") + quote(dir_.string()) + " && " + quote(TESSOC_EXPAND_BIN) + " --no-default-plugins " + c.args +
                " >out.txt 2>err.txt");
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.err.rfind("tessoc-expand: " + c.message, 0), 0u) << c.args << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
  }
}

// A copied host finds no plug-ins beside it: without them every macro call
// would come out unchanged, so it stops and says which one is missing.
TEST_F(HostTest, MissingDefaultPluginIsAnError) {
  fs::create_directories(dir_ / "bin");
  fs::copy_file(TESSOC_EXPAND_BIN, dir_ / "bin" / "tessoc-expand");
  write(dir_ / "input.rs", "#[derive(Encodable)] struct S;\n");
  Result r = run("cd " + quote(dir_.string()) + " && bin/tessoc-expand input.rs >out.txt 2>err.txt");
  EXPECT_EQ(r.status, 2);
  const std::string missing = (dir_ / "tessoc_macros" / "libtessoc_macros.so").string();
  EXPECT_EQ(r.err, "tessoc-expand: cannot load default plug-in " + missing +
                       ": no such file (--no-default-plugins runs without them)\n");
  // Without them, on request, it runs.
  r = run("cd " + quote(dir_.string()) + " && bin/tessoc-expand --no-default-plugins input.rs >out.txt 2>err.txt");
  EXPECT_EQ(r.status, 0) << r.err;
}

// Deep input needs the big stack: without it the run stops rather than
// risk a crash. An address-space limit makes the stack impossible (the
// sanitizers reserve far more than the limit, so they cannot run this).
TEST_F(HostTest, NoBigStackIsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "needs a small address-space limit";
#else
  write(dir_ / "input.rs", "fn main() {}\n");
  Result r = run("cd " + quote(dir_.string()) + " && ulimit -v 262144 && " + quote(TESSOC_EXPAND_BIN) +
                 " --no-default-plugins input.rs >out.txt 2>err.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("tessoc-expand: cannot start the expansion on a thread with a 512 MiB stack: ", 0), 0u)
      << r.err;
#endif
}

// --help describes every option of the usage line, and itself and
// --version, on a line of its own that gives the default of each option;
// --version gives the version and the plug-in interface. Both exit 0.
TEST_F(HostTest, HelpAndVersion) {
  const std::string host = std::string("cd ") + quote(dir_.string()) + " && " + quote(TESSOC_EXPAND_BIN);
  Result help = run(host + " --help >out.txt 2>err.txt");
  EXPECT_EQ(help.status, 0) << help.err;
  std::istringstream lines(help.out);
  std::string usage;
  std::getline(lines, usage);
  ASSERT_EQ(usage.rfind("usage: tessoc-expand ", 0), 0u) << usage;
  std::vector<std::string> options{"--help", "--version"};
  for (std::size_t p = usage.find("[-"); p != std::string::npos; p = usage.find("[-", p + 1))
    options.push_back(usage.substr(p + 1, usage.find_first_of(" ]", p) - p - 1));
  // Option lines: "  -h, --help   what it does".
  std::map<std::string, std::string> described;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  -", 0) != 0) continue;
    std::istringstream flags(line.substr(2, line.find("  ", 2) - 2));
    for (std::string word; flags >> word;) {
      if (word[0] == '-') described[word.back() == ',' ? word.substr(0, word.size() - 1) : word] = line;
    }
  }
  for (const std::string& option : options) {
    ASSERT_TRUE(described.count(option)) << option << " is not described:\n" << help.out;
    if (option != "--help" && option != "--version") {
      EXPECT_NE(described[option].find("default: "), std::string::npos) << described[option];
    }
  }
  EXPECT_EQ(described.size(), options.size() + 1) << help.out;  // -h too

  Result version = run(host + " --version >out.txt 2>err.txt");
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, std::string("tessoc-expand ") + TESSOC_VERSION + "\nplug-in interface version " +
                             std::to_string(TESSOC_PLUGIN_ABI_VERSION) + "\n");
}

TEST_F(HostTest, WithoutPluginsNothingIsExpanded) {
  const std::string source = "#[derive(NameOf)] struct S; fn main() { echo!(1); }\n";
  Result r = expand(source, {}, /*with_plugin=*/false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, source));
}

}  // namespace
}  // namespace tessoc

namespace tessoc {
namespace {

// What our derives and attribute macros see, and what stays in the
// output, under `--cfg`: fields and variants under a false `cfg` are gone
// from the input only; `cfg_attr` holding something of ours is evaluated,
// other configuration is left for the compiler.
TEST_F(HostTest, ConfigurationBeforeOurMacrosReadAnItem) {
  const struct {
    std::vector<std::string> args;
    std::string source, expected;
  } cases[] = {
      {{},
       "#[derive(CountFields)] struct S { #[cfg(x)] a: HashMap<u8, u16>, b: u8, #[cfg(not(x))] c: u8 }",
       "struct S { #[cfg(x)] a: HashMap<u8, u16>, b: u8, #[cfg(not(x))] c: u8 }"
       "impl ::tessoc_test_support::FieldCount for S { const COUNT: usize = 2; }"},
      {{"--cfg", "x"},
       "#[derive(CountFields)] struct S(#[cfg(x)] u8, #[cfg(all(x, not(y)))] u8, #[cfg(any(y, z))] u8);",
       "struct S(#[cfg(x)] u8, #[cfg(all(x, not(y)))] u8, #[cfg(any(y, z))] u8);"
       "impl ::tessoc_test_support::FieldCount for S { const COUNT: usize = 2; }"},
      {{"--cfg", "feature=\"n\"", "--cfg", "feature=\"m\""},
       "#[derive(ShowInput)] enum E { #[cfg(feature = \"m\")] A(#[cfg(feature = \"x\")] u8, u16), B = 1 << 2, "
       "#[cfg(feature)] C }",
       "enum E { #[cfg(feature = \"m\")] A(#[cfg(feature = \"x\")] u8, u16), B = 1 << 2, #[cfg(feature)] C }"
       "const _: &str = \"enum E {A (u16) , B = 1 << 2 ,}\";"},
      // A helper behind cfg_attr is read, and goes from the output.
      {{},
       "#[derive(CountFields)] struct S { #[cfg_attr(all(), count_skip)] a: u8, #[cfg_attr(any(), count_skip)] b: u8, "
       "#[cfg_attr(true, cfg_attr(true, count_skip))] c: u8 }",
       "struct S { a: u8, b: u8, c: u8 } impl ::tessoc_test_support::FieldCount for S { const COUNT: usize = 1; }"},
      // cfg_attr holding a derive or an attribute macro of ours, wherever it stands.
      {{"--cfg", "x"}, "#[cfg_attr(x, derive(Clone, NameOf))] struct T;",
       "#[derive(Clone)] struct T; impl ::tessoc_test_support::NameOf for T { fn name_of() -> &'static str { \"T\" } }"},
      {{}, "#[cfg_attr(x, derive(NameOf))] struct T;", "struct T;"},
      {{}, "fn f() { #[cfg_attr(not(x), echo_attr)] let a = 1; mod m { #[cfg_attr(true, show_attr(q))] fn g() {} } }",
       "fn f() { let a = 1; mod m { fn g() {} const _: &str = \"args: q item: fn g () {}\"; } }"},
      // Configuration holding nothing of ours stays for the compiler.
      {{}, "#[cfg_attr(x, allow(dead_code))] #[cfg(y)] struct V; #[cfg(x)] fn f() {}",
       "#[cfg_attr(x, allow(dead_code))] #[cfg(y)] struct V; #[cfg(x)] fn f() {}"},
      // An item under a false `cfg` is left to the compiler, unexpanded.
      {{}, "#[cfg(x)] #[derive(NameOf)] struct W; #[cfg(x)] #[echo_attr] fn g() {}",
       "#[cfg(x)] #[derive(NameOf)] struct W; #[cfg(x)] #[echo_attr] fn g() {}"},
      {{"--cfg", "x"}, "#[cfg(x)] #[derive(NameOf)] struct W;",
       "#[cfg(x)] struct W; impl ::tessoc_test_support::NameOf for W { fn name_of() -> &'static str { \"W\" } }"},
  };
  for (const auto& c : cases) {
    Result r = expand(c.source + "\n", c.args);
    EXPECT_EQ(r.status, 0) << c.source << "\n" << r.err;
    EXPECT_TRUE(same_as(r.out, c.expected)) << c.source;
  }
}

TEST_F(HostTest, MalformedConfigurationIsReportedWhereItIsRead) {
  const struct {
    std::string source, message;
    int column;
  } cases[] = {
      {"#[derive(NameOf)] struct S { #[cfg(a = 1)] a: u8 }", "literal in `cfg` predicate value must be a string", 40},
      {"#[derive(NameOf)] struct S { #[cfg(a::b)] a: u8 }", "`cfg` predicate key must be an identifier", 36},
      {"#[derive(NameOf)] struct S { #[cfg(not(a, b))] a: u8 }", "expected 1 cfg-pattern", 36},
      {"#[derive(NameOf)] struct S { #[cfg()] a: u8 }", "expected 1 cfg-pattern", 36},
      {"#[derive(NameOf)] struct S { #[cfg(a, b)] a: u8 }", "expected 1 cfg-pattern", 37},
      {"#[cfg_attr(foo(x), derive(NameOf))] struct S;", "invalid predicate `foo`", 12},
      {"#[cfg_attr(x)] #[derive(NameOf)] struct S;", "expected `,`, found end of `cfg_attr` input", 13},
  };
  for (const auto& c : cases) {
    Result r = expand(c.source + "\n");
    EXPECT_EQ(r.status, 1) << c.source;
    EXPECT_NE(r.err.find("error: " + c.message + "\n --> input.rs:1:" + std::to_string(c.column) + "\n"),
              std::string::npos)
        << c.source << "\n" << r.err;
  }
  const struct {
    std::string arg;
  } bad[] = {{"1a"}, {"a=b"}, {"a=\"b"}, {""}};
  for (const auto& b : bad) {
    Result r = expand("fn main() {}\n", {"--cfg", b.arg});
    EXPECT_EQ(r.status, 2) << b.arg;
    EXPECT_EQ(r.err.rfind("tessoc-expand: invalid `--cfg` argument: `" + b.arg + "`", 0), 0u) << r.err;
  }
}

// Items whose generics or where clause hold a brace group before the body.
TEST_F(HostTest, BraceGroupsBeforeTheBodyStayInTheItem) {
  const struct {
    std::string source, expected;
  } cases[] = {
      {"#[derive(NameOf)] struct Args<'tcx, const N: usize = { 1 + 1 }> { a: &'tcx [u8; N] }",
       "struct Args<'tcx, const N: usize = { 1 + 1 }> { a: &'tcx [u8; N] }"
       "impl ::tessoc_test_support::NameOf for Args { fn name_of() -> &'static str { \"Args\" } }"},
      {"#[derive(ShowInput)] enum Lens<const N: usize = { 2 }> { A, B }",
       "enum Lens<const N: usize = { 2 }> { A, B }"
       "const _: &str = \"enum Lens < const N : usize = {2} > {A , B}\";"},
      {"#[derive(CountFields)] struct B<'tcx> where Len<{ 3 }>: Sized, { a: &'tcx u8 }",
       "struct B<'tcx> where Len<{ 3 }>: Sized, { a: &'tcx u8 }"
       "impl ::tessoc_test_support::FieldCount for B { const COUNT: usize = 1; }"},
      {"#[show_attr] impl Len<{ 1 + 1 }> { fn f() {} }",
       "impl Len<{ 1 + 1 }> { fn f() {} } const _: &str = \"args:  item: impl Len < {1 + 1} > {fn f () {}}\";"},
  };
  for (const auto& c : cases) {
    Result r = expand(c.source + "\n");
    EXPECT_EQ(r.status, 0) << c.source << "\n" << r.err;
    EXPECT_TRUE(same_as(r.out, c.expected)) << c.source;
  }
}

TEST_F(HostTest, RenamedImportsNameOurMacros) {
  Result r = expand(R"(use tessoc_test_macros::{echo as e, NameOf as N, nested::{show_attr as sa}, CountFields};
use ::tessoc_test_macros::NameOf as _;
#[derive(N)] struct S;
#[sa(x)] fn f() -> u8 { e!(1) }
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, R"(struct S;
impl ::tessoc_test_support::NameOf for S { fn name_of() -> &'static str { "S" } }
fn f() -> u8 { 1 }
const _: &str = "args: x item: fn f () -> u8 {e ! (1)}";
)"));
}

// Attribute macros on statements; helpers on generic parameters.
TEST_F(HostTest, AttributeMacrosOnStatementsAndHelpersOnGenerics) {
  Result r = expand(R"(fn f() {
    #[echo_attr] let x = 1;
    #[show_attr(q)] g(x);
    #[echo_attr] x
}
#[derive(ShowInput)] struct S<#[show_helper] T, #[other] U>(T, U);
)");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_as(r.out, R"(fn f() {
    let x = 1;
    g(x); const _: &str = "args: q item: g (x) ;";
    x
}
struct S<T, #[other] U>(T, U);
const _: &str = "struct S <# [show_helper] T , # [other] U > (T , U) ;";
)"));
}

// The compiler reads CRLF as LF; a CR on its own in a doc comment is its
// error.
TEST_F(HostTest, LineEndsAreReadAsTheCompilerReadsThem) {
  Result r = expand("/** a\r\n */\r\n#[derive(ShowInput)]\r\nstruct A { s: [u8; 2] }\r\nconst S: &str = \"x\r\ny\";\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
  EXPECT_TRUE(same_as(r.out, "#[doc = \" a\\n \"] struct A { s: [u8; 2] } "
                             "const _: &str = \"# [doc = \\\" a\\\\n \\\"] struct A {s : [u8 ; 2]}\";"
                             "const S: &str = \"x\ny\";"));
  r = expand("/// a\rb\nstruct A;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: bare CR not allowed in doc-comment\n --> input.rs:1:6\n"), std::string::npos) << r.err;
}

// compile_error! is ours to report only in our macros' outputs, even when
// its message cannot be read or the output is too deep to search whole.
TEST_F(HostTest, OnlyCompileErrorsOfOurOutputsAreReported) {
  Result r = expand(R"(cfg_if! { if #[cfg(unix)] { } else { compile_error!("user's own"); } }
fn f() { compile_error!("also the user's"); echo!(compile_error!("echoed"suffix)); }
)");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("error: user's own"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("error: also the user's"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("error: echoed\n --> input.rs:2:51\n"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("compile_error!(\"user's own\")"), std::string::npos) << r.out;

  std::string deep = "fn f() { echo!(" + std::string(3000, '(') + "deep_error!(3000)" + std::string(3000, ')') + "); }\n";
  r = expand(deep);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: macro output nested too deeply to search for `compile_error!`\n"), std::string::npos)
      << r.err.substr(0, 2000);
}

}  // namespace
}  // namespace tessoc

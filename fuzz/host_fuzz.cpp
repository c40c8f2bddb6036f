// The reference host on whole source files, with every plug-in loaded (the
// test plug-in included when it is built: it fails, recurses and emits).
//
// What must hold: lexing and expansion finish, the expanded file prints as
// text that lexes back to the same tokens, and the run's status agrees with
// what it reported: an error comes with a diagnostic that has a message,
// a clean run reports nothing. The expansion runs on a thread with the
// stack that tessoc-expand gives it.
#include <pthread.h>

#include <sstream>
#include <string>

#include "common.h"
#include "host/expand.h"
#include "host/report.h"
#include "plugins.h"

using namespace tessoc;

namespace {

struct Job {
  std::string_view text;
};

// The exit status of tessoc-expand and what it printed.
void check_status(int status, const std::string& report) {
  if (status == 0) {
    FUZZ_CHECK(report.empty(), "status 0, yet something was reported:\n" + report);
    return;
  }
  FUZZ_CHECK(report.starts_with("error: "), "an error status without an error diagnostic:\n" + report);
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    FUZZ_CHECK(line != "error: " && line != "error:", "a diagnostic without a message:\n" + report);
  }
}

void* run(void* arg) {
  const Job& job = *static_cast<Job*>(arg);
  const fuzz::Loaded& all = fuzz::loaded(TESSOC_FUZZ_PLUGINS);
  SourceMap sources;
  uint32_t file = sources.add_file("fuzz.rs", std::string(job.text));
  std::ostringstream diagnostics;
  host::Reporter reporter(sources, diagnostics);
  host::Expander ex(sources, reporter);
  ex.set_env("CFG_RELEASE", "1.80.0");
  ex.set_env("TROVEK_CRATE_NAME", "tessoc_fuzz");
  // The expander owns its plug-ins; load fresh handles to the libraries
  // already mapped (cheap: dlopen only counts references).
  for (const auto& p : all.plugins) {
    std::string error;
    auto again = plugin::Plugin::load(p->path(), error);
    FUZZ_CHECK(again != nullptr, error);
    ex.add_plugin(std::move(again));
  }
  LexResult lexed = lex(job.text, file);
  TokenStream out = ex.expand_file(lexed.tokens);
  // Tokens the lexer recovered after an error need not print back.
  if (lexed.ok()) fuzz::check_relexes(out, "expanded file prints back");
  check_status(reporter.error_count() > 0 ? 1 : 0, diagnostics.str());
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::run_deep({"#[derive(HashStable, Encodable, Walkable, Lift, TypeFoldable_Generic, Diagnostic)] "
                  "struct S<T> { a: T, b: @ }",
                  "fn f() { @ }", "newtype_index! { @ }", "mod m { @ } echo!(@);"},
                 LLVMFuzzerTestOneInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Job job{fuzz::as_text(data, size)};
  // On the default stack deep input could crash for want of room, which is
  // not what is under test: no big stack, no run.
  pthread_attr_t attr;
  pthread_t thread;
  FUZZ_CHECK(pthread_attr_init(&attr) == 0);
  FUZZ_CHECK(pthread_attr_setstacksize(&attr, size_t{512} << 20) == 0);
  FUZZ_CHECK(pthread_create(&thread, &attr, &run, &job) == 0);
  pthread_attr_destroy(&attr);
  FUZZ_CHECK(pthread_join(thread, nullptr) == 0);
  return 0;
}

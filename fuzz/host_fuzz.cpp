// The reference host on whole source files, with every plug-in loaded (the
// test plug-in included when it is built: it fails, recurses and emits).
//
// What must hold: lexing and expansion finish, and the expanded file prints
// as text that lexes back to the same tokens. The expansion runs on a thread
// with the stack that tessoc-expand gives it.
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
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{512} << 20);
  pthread_t thread;
  if (pthread_create(&thread, &attr, &run, &job) != 0) {
    run(&job);
  } else {
    pthread_join(thread, nullptr);
  }
  pthread_attr_destroy(&attr);
  return 0;
}

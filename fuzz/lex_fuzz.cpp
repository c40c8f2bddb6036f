// The lexer on raw bytes: every span lies in the input, errors carry a
// message, and when the text lexes cleanly both printers give text that
// lexes back to the same tokens.
#include "common.h"

using namespace tessoc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::run_deep({"@", "(@", "@)", "{ @ } @"}, LLVMFuzzerTestOneInput);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  LexResult r = lex(text, fuzz::kFile);
  FUZZ_CHECK(fuzz::spans_ok(r.tokens, size));
  for (const LexError& e : r.errors) {
    FUZZ_CHECK(!e.message.empty());
    FUZZ_CHECK(fuzz::span_ok(e.span, size) && e.span.file == fuzz::kFile, e.message);
    for (const auto& [span, note] : e.notes) FUZZ_CHECK(fuzz::span_ok(span, size) && !note.empty(), note);
  }
  if (r.ok()) {
    fuzz::check_relexes(r.tokens, "lexed tokens print back");
  } else {
    // Recovered tokens are still a well-formed stream.
    (void)print_tokens(r.tokens);
  }
  return 0;
}

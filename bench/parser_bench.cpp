// Parser throughput on a large file built from the syntax test corpus, at
// several sizes (the time per byte should stay flat). Not a test: prints MB/s.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "syntax/syntax.h"
#include "tokens/lexer.h"

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  using namespace tessoc;
  // Each file in a module of its own, so its inner attributes stay first.
  std::string corpus;
  int n = 0;
  for (const char* f : {"interner.rs", "typeck.rs", "runtime.rs", "diagnostics.rs"})
    corpus += "mod f" + std::to_string(n++) + " {\n" + read_file(std::string(SYNTAX_TEST_DATA) + "/" + f) + "\n}\n";
  if (corpus.size() < 1000) {
    std::fprintf(stderr, "corpus not found under %s\n", SYNTAX_TEST_DATA);
    return 1;
  }
  for (int copies : {4, 16, 64}) {
    std::string text;
    for (int i = 0; i < copies; ++i) text += "mod m" + std::to_string(i) + " {\n" + corpus + "\n}\n";
    LexResult lexed = lex(text, 1);
    if (!lexed.ok()) {
      std::fprintf(stderr, "lex error: %s\n", lexed.errors[0].message.c_str());
      return 1;
    }
    auto t0 = std::chrono::steady_clock::now();
    syntax::File file;
    try {
      file = syntax::parse_whole<syntax::File>(lexed.tokens);
    } catch (const SpannedError& e) {
      std::fprintf(stderr, "parse error: %s\n", e.message().c_str());
      return 1;
    }
    double parse_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    TokenStream out = syntax::to_token_stream(file);
    double print_s = seconds_since(t0);
    double mb = static_cast<double>(text.size()) / 1e6;
    std::printf("%6.2f MB: parse %7.1f MB/s (%.1f ns/byte), print %7.1f MB/s, round trip %s\n", mb, mb / parse_s,
                parse_s * 1e9 / static_cast<double>(text.size()), mb / print_s,
                same_tokens(out, lexed.tokens) ? "ok" : "DIFFERS");
  }
  return 0;
}

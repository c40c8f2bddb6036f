// tessoc_same_tokens SOURCE EXPANDED: whether EXPANDED holds the tokens of
// SOURCE as the compiler reads it (CRLF as LF). Exit 0 when it does, 1 with
// the first difference when not, 2 when SOURCE does not lex.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "host/source.h"
#include "tokens/lexer.h"
#include "tokens/printer.h"
#include "tokens/span.h"

namespace {

using namespace tessoc;

// Binary mode keeps CRLF as it is on every platform, so newlines change only where main normalizes
// them.
std::string read(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The first tree of `a` that differs from `b`'s, or null.
const TokenTree* first_difference(const TokenStream& a, const TokenStream& b, const TokenTree** other) {
  for (size_t i = 0; i < a.size(); ++i) {
    // `b` ran out first; main prints the null `other` as "(nothing)".
    if (i >= b.size()) {
      *other = nullptr;
      return &a[i];
    }
    const TokenTree& x = a[i];
    const TokenTree& y = b[i];
    if (x.is_group() && y.is_group() && x.delimiter() == y.delimiter()) {
      // Recursing reports the innermost differing tree instead of the whole enclosing group.
      if (const TokenTree* d = first_difference(x.stream(), y.stream(), other)) return d;
      // The recursion walks only x's trees, so extra ones at the end of y show up here: `(a)`
      // against `(a b)` reports the whole group.
      if (x.stream().size() != y.stream().size()) {
        *other = &y;
        return &x;
      }
      continue;
    }
    // Spacing counts only between two adjacent puncts, where `+ =` and `+=` differ; before any
    // other token it is ignored.
    bool spacing = x.is_punct() && i + 1 < a.size() && a[i + 1].is_punct() && x.spacing() != y.spacing();
    if (!same_tokens(x, y) || spacing) {
      *other = &y;
      return &x;
    }
  }
  // Null can also mean that `b` goes on after the last tree of `a`.
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tessoc_same_tokens SOURCE EXPANDED\n";
    return 2;
  }
  std::string source = read(argv[1]);
  // Must come before add_file and lex, so that span offsets and the source map refer to the same
  // text.
  host::normalize_newlines(source);
  std::string expanded = read(argv[2]);
  SourceMap sources;
  uint32_t file = sources.add_file(argv[1], source);
  LexResult a = lex(source, file);
  if (!a.errors.empty()) {
    LineCol lc = sources.line_col(file, a.errors[0].span.lo);
    std::cerr << argv[1] << ":" << lc.line << ":" << lc.column << ": does not lex: " << a.errors[0].message << '\n';
    return 2;
  }
  LexResult b = lex(expanded, 0);
  if (!b.errors.empty()) {
    std::cerr << argv[2] << ": the output does not lex: " << b.errors[0].message << '\n';
    return 1;
  }
  // This comparison alone decides success; first_difference only supplies the message.
  if (same_tokens(a.tokens, b.tokens)) return 0;
  const TokenTree* other = nullptr;
  const TokenTree* d = first_difference(a.tokens, b.tokens, &other);
  std::cerr << argv[1];
  if (d) {
    LineCol lc = sources.line_col(file, d->span().lo);
    std::cerr << ":" << lc.line << ":" << lc.column << ": `" << print_tokens(TokenStream({*d})) << "` became `"
              << (other ? print_tokens(TokenStream({*other})) : std::string("(nothing)")) << "`";
  } else {
    std::cerr << ": the output has more tokens";
  }
  std::cerr << '\n';
  return 1;
}

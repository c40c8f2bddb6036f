// tessoc-lex FILE: lexes a Rust file and prints it back readably; lex
// errors go to stderr in the compiler's format and the exit status is 1.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tokens/lexer.h"
#include "tokens/printer.h"
#include "tokens/span.h"

namespace {

// Prints one source line with a marker row under it, the line number right-aligned in `gutter`
// columns. A span whose file the map doesn't know prints nothing, so the caller's message then
// stands alone.
void show_at(const tessoc::SourceMap& map, tessoc::Span span, const std::string& label, char mark, int gutter) {
  if (!map.has_file(span.file)) return;
  tessoc::LineCol lc = map.line_col(span.file, span.lo);
  std::string_view line = map.line_text(span.file, lc.line);
  std::string pad(static_cast<size_t>(gutter), ' ');
  std::fprintf(stderr, "%s |\n", pad.c_str());
  std::fprintf(stderr, "%*u | %.*s\n", gutter, lc.line, static_cast<int>(line.size()), line.data());
  // Underline within the first line of the span, at least one column.
  tessoc::LineCol end = map.line_col(span.file, span.hi);
  // Columns 5 to 8 on one line give 3 marks. An empty span, or one that ends on a later line,
  // gives 1.
  uint32_t width = end.line == lc.line && end.column > lc.column ? end.column - lc.column : 1;
  std::string marker(lc.column - 1, ' ');
  // Tabs are copied into the padding so that the marks line up under the text whatever the
  // terminal's tab width.
  for (uint32_t i = 0; i < lc.column - 1 && i < line.size(); ++i) {
    if (line[i] == '\t') marker[i] = '\t';
  }
  marker.append(width, mark);
  std::fprintf(stderr, "%s | %s%s%s\n", pad.c_str(), marker.c_str(), label.empty() ? "" : " ", label.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool plain = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) {
      plain = true;
    } else if (!path) {
      path = argv[i];
    } else {
      // A second path clears the first, which leads to the usage message. The break matters:
      // without it a third argument would be taken as the path.
      path = nullptr;
      break;
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: tessoc-lex [--plain] FILE\n");
    // Status 2 means that nothing was lexed (bad arguments or an unreadable file), as against 1
    // for lex errors.
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "error: couldn't read `%s`: %s\n", path, std::strerror(errno));
    return 2;
  }
  std::stringstream buf;
  buf << in.rdbuf();
  tessoc::SourceMap map;
  uint32_t file = map.add_file(path, buf.str());
  // The lexer reads the map's own copy of the text, so span offsets can be looked up in the map
  // again below.
  tessoc::LexResult r = tessoc::lex(map.file(file).text, file);
  if (!r.ok()) {
    for (const auto& e : r.errors) {
      tessoc::LineCol lc = map.line_col(file, e.span.lo);
      int gutter = static_cast<int>(std::to_string(lc.line).size());
      for (const auto& [sp, _] : e.notes) {
        gutter = std::max(gutter, static_cast<int>(std::to_string(map.line_col(file, sp.lo).line).size()));
      }
      std::fprintf(stderr, "error: %s\n", e.message.c_str());
      std::fprintf(stderr, "%*s--> %s:%u:%u\n", gutter, "", path, lc.line, lc.column);
      show_at(map, e.span, "", '^', gutter);
      for (const auto& [sp, note] : e.notes) {
        tessoc::LineCol nlc = map.line_col(file, sp.lo);
        std::fprintf(stderr, "note: %s\n", note.c_str());
        std::fprintf(stderr, "%*s--> %s:%u:%u\n", gutter, "", path, nlc.line, nlc.column);
        show_at(map, sp, "", '-', gutter);
      }
      std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "error: aborting due to %zu previous error%s\n", r.errors.size(), r.errors.size() == 1 ? "" : "s");
    return 1;
  }
  std::string text = plain ? tessoc::print_tokens(r.tokens) : tessoc::print_pretty(r.tokens);
  // Written by length rather than as a C string, so a NUL in the text doesn't cut it short. Empty
  // output gets no newline either.
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!text.empty()) std::fputc('\n', stdout);
  return 0;
}

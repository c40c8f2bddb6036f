/*
 * Keeps the text of source files and answers position queries on it. Line starts are indexed once
 * when a file is added, so lookups search that index rather than the whole text. Returned views
 * point into the stored strings; adding a file may move them, so take views again afterwards.
 */
#include "tokens/span.h"

#include <algorithm>

namespace tessoc {

uint32_t SourceMap::add_file(std::string path, std::string text) {
  SourceFile f;
  f.path = std::move(path);
  f.text = std::move(text);
  f.line_starts.push_back(0);
  for (uint32_t i = 0; i < f.text.size(); ++i) {
    if (f.text[i] == '\n') f.line_starts.push_back(i + 1);
  }
  files_.push_back(std::move(f));
  // The id is the index plus one, which leaves 0 for the call site.
  return static_cast<uint32_t>(files_.size());
}

LineCol SourceMap::line_col(uint32_t id, uint32_t offset) const {
  if (!has_file(id)) return {};
  const SourceFile& f = file(id);
  offset = std::min<uint32_t>(offset, static_cast<uint32_t>(f.text.size()));
  auto it = std::upper_bound(f.line_starts.begin(), f.line_starts.end(), offset);
  uint32_t line = static_cast<uint32_t>(it - f.line_starts.begin());
  uint32_t start = f.line_starts[line - 1];
  uint32_t col = 1;
  for (uint32_t i = start; i < offset; ++i) {
    // Count characters, not UTF-8 continuation bytes.
    if ((static_cast<unsigned char>(f.text[i]) & 0xC0) != 0x80) ++col;
  }
  return {line, col};
}

std::string_view SourceMap::line_text(uint32_t id, uint32_t line) const {
  if (!has_file(id)) return {};
  const SourceFile& f = file(id);
  if (line == 0 || line > f.line_starts.size()) return {};
  uint32_t start = f.line_starts[line - 1];
  uint32_t end = line < f.line_starts.size() ? f.line_starts[line] : static_cast<uint32_t>(f.text.size());
  std::string_view s(f.text.data() + start, end - start);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string_view SourceMap::snippet(Span span) const {
  if (!has_file(span.file)) return {};
  const SourceFile& f = file(span.file);
  if (span.lo > span.hi || span.hi > f.text.size()) return {};
  return std::string_view(f.text).substr(span.lo, span.hi - span.lo);
}

}  // namespace tessoc

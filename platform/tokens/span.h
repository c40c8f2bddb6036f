// Source spans and the map of source files they point into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessoc {

// A span is a small value: a byte range of one source file, or the call site
// of the current invocation (file 0), which the host resolves to the
// invocation's own span when it takes the output back.
struct Span {
  uint32_t file = 0;
  uint32_t lo = 0;
  uint32_t hi = 0;

  static constexpr Span call_site() { return Span{}; }
  constexpr bool is_call_site() const { return file == 0; }

  // The smallest span covering both; when they lie in different files (or
  // one is the call site) the first one is kept.
  constexpr Span join(Span other) const {
    if (file != other.file || is_call_site()) return *this;
    return Span{file, lo < other.lo ? lo : other.lo, hi > other.hi ? hi : other.hi};
  }
  constexpr Span start() const { return Span{file, lo, lo}; }
  constexpr Span end() const { return Span{file, hi, hi}; }

  friend constexpr bool operator==(Span, Span) = default;
};

struct LineCol {
  uint32_t line = 1;    // from 1
  uint32_t column = 1;  // from 1, in characters
};

struct SourceFile {
  std::string path;
  std::string text;
  std::vector<uint32_t> line_starts;  // byte offset of each line
};

// Owns the text of every file that spans point into. Ids start at 1.
class SourceMap {
 public:
  uint32_t add_file(std::string path, std::string text);
  const SourceFile& file(uint32_t id) const { return files_[id - 1]; }
  bool has_file(uint32_t id) const { return id >= 1 && id <= files_.size(); }
  LineCol line_col(uint32_t file, uint32_t offset) const;
  // The text of the line holding `offset`, without its line break.
  std::string_view line_text(uint32_t file, uint32_t line) const;
  std::string_view snippet(Span span) const;

 private:
  std::vector<SourceFile> files_;
};

}  // namespace tessoc

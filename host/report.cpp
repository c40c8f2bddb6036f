#include "host/report.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace tessoc::host {
namespace {

using plugin::Diagnostic;
using plugin::DiagnosticPart;
using plugin::Level;

const char* level_name(Level level) {
  switch (level) {
    case Level::Error: return "error";
    case Level::Warning: return "warning";
    case Level::Note: return "note";
    case Level::Help: return "help";
  }
  return "error";
}

// Source text as shown: tabs become four spaces, as the compiler does.
std::string display_line(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  for (char c : line) {
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

// Long lines are cut to a window of this many columns around the span.
constexpr size_t kMaxCols = 140;

// Columns [from, from + count) of displayed text, by characters.
std::string cut_cols(std::string_view text, size_t from, size_t count) {
  size_t col = 0, begin = text.size(), end = text.size();
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (col == from) begin = std::min(begin, i);
    if (col == from + count) {
      end = i;
      break;
    }
    ++col;
  }
  if (begin > end) begin = end;
  return std::string(text.substr(begin, end - begin));
}

size_t col_count(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Display column (from 0) of byte `offset` in `line`.
size_t display_col(std::string_view line, size_t offset) {
  size_t col = 0;
  for (size_t i = 0; i < offset && i < line.size(); ++i) {
    if (line[i] == '\t') {
      col += 4;
    } else if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
      ++col;
    }
  }
  return col;
}

struct Located {
  bool ok = false;
  uint32_t line_lo = 0, line_hi = 0;
  uint32_t col_lo = 0;  // from 1, in characters, for the arrow line
  size_t disp_lo = 0;   // display columns of the span's ends on their lines
  size_t disp_hi = 0;
};

class Writer {
 public:
  Writer(const SourceMap& sources, std::ostream& out, size_t width) : sources_(sources), out_(out), width_(width) {}

  Located locate(Span span) const {
    Located l;
    if (!sources_.has_file(span.file)) return l;
    const SourceFile& f = sources_.file(span.file);
    if (span.lo > span.hi || span.hi > f.text.size()) return l;
    LineCol a = sources_.line_col(span.file, span.lo);
    LineCol b = sources_.line_col(span.file, span.hi);
    l.ok = true;
    l.line_lo = a.line;
    l.line_hi = b.line;
    l.col_lo = a.column;
    // A span ending right after a line break ends on the line before.
    if (l.line_hi > l.line_lo && b.column == 1) {
      --l.line_hi;
      std::string_view last = sources_.line_text(span.file, l.line_hi);
      l.disp_hi = display_col(last, last.size()) + 1;
    } else {
      std::string_view last = sources_.line_text(span.file, l.line_hi);
      l.disp_hi = display_col(last, span.hi - f.line_starts[l.line_hi - 1]);
    }
    std::string_view first = sources_.line_text(span.file, l.line_lo);
    l.disp_lo = display_col(first, span.lo - f.line_starts[l.line_lo - 1]);
    return l;
  }

  void gutter() { out_ << std::string(width_ + 1, ' ') << "|\n"; }
  // Prints the line from display column `from` (marked `...` when not 0),
  // cut with `...` when it goes on past the window.
  void source_line(uint32_t line, std::string_view prefix, std::string_view text, size_t from = 0) {
    std::string num = std::to_string(line);
    std::string shown = display_line(text);
    size_t total = col_count(shown);
    out_ << num << std::string(width_ + 1 - num.size(), ' ') << "| " << prefix;
    if (from > 0) out_ << "...";
    out_ << cut_cols(shown, from, kMaxCols);
    if (total > from + kMaxCols) out_ << "...";
    out_ << '\n';
  }
  void marker_line(std::string_view text) { out_ << std::string(width_ + 1, ' ') << "| " << text << '\n'; }

  void header(Level level, const std::string& message) { out_ << level_name(level) << ": " << message << '\n'; }

  void snippet(Span span, const Located& l) {
    out_ << std::string(width_, ' ') << "--> " << sources_.file(span.file).path << ':' << l.line_lo << ':'
         << l.col_lo << '\n';
    gutter();
    if (l.line_lo == l.line_hi) {
      std::string_view text = sources_.line_text(span.file, l.line_lo);
      size_t from = l.disp_lo + 20 > kMaxCols ? l.disp_lo - 20 : 0;
      source_line(l.line_lo, "", text, from);
      size_t n = l.disp_hi > l.disp_lo ? l.disp_hi - l.disp_lo : 1;
      n = std::min(n, kMaxCols - (l.disp_lo - from));
      std::string m(l.disp_lo - from + (from > 0 ? 3 : 0), ' ');
      m.append(n, '^');
      marker_line(m);
      return;
    }
    // A span over several lines: a bar down the left from its start to its end.
    std::string_view first = sources_.line_text(span.file, l.line_lo);
    size_t indent = first.find_first_not_of(" \t");
    bool at_indent = indent == std::string_view::npos || display_col(first, indent) >= l.disp_lo;
    if (at_indent) {
      source_line(l.line_lo, "/ ", first);
    } else {
      source_line(l.line_lo, "  ", first);
      std::string m(1, ' ');
      m.append(std::min(l.disp_lo, kMaxCols) + 1, '_');
      m += '^';
      marker_line(m);
    }
    uint32_t count = l.line_hi - l.line_lo + 1;
    for (uint32_t line = l.line_lo + 1; line <= l.line_hi; ++line) {
      // Long spans keep their first and last two lines.
      if (count > 6 && line == l.line_lo + 2) {
        out_ << "...\n";
        line = l.line_hi - 2;
        continue;
      }
      source_line(line, "| ", sources_.line_text(span.file, line));
    }
    size_t end = std::min(l.disp_hi > 0 ? l.disp_hi - 1 : 0, kMaxCols);
    std::string m(1, '|');
    m.append(end + 1, '_');
    m += '^';
    marker_line(m);
  }

 private:
  const SourceMap& sources_;
  std::ostream& out_;
  size_t width_;
};

}  // namespace

void Reporter::report(const Diagnostic& d) {
  if (d.level() == Level::Error) ++errors_;
  // One gutter width for the whole diagnostic: the widest line number shown.
  uint32_t max_line = 0;
  Writer probe(sources_, out_, 0);
  for (const DiagnosticPart& p : d.parts()) {
    if (!p.span) continue;
    Located l = probe.locate(*p.span);
    if (l.ok) max_line = std::max(max_line, l.line_hi);
  }
  Writer w(sources_, out_, std::to_string(max_line).size());

  // As the compiler does: one "|" line closes the main snippet before any
  // sub-message; a sub-message's own snippet is followed directly.
  bool pending_gutter = false;
  const auto& parts = d.parts();
  for (size_t i = 0; i < parts.size(); ++i) {
    const DiagnosticPart& p = parts[i];
    Located l = p.span ? w.locate(*p.span) : Located{};
    if (pending_gutter) {
      w.gutter();
      pending_gutter = false;
    }
    if (i > 0 && !l.ok) {
      out_ << std::string(std::to_string(max_line).size() + 1, ' ') << "= " << level_name(p.level) << ": "
           << p.message << '\n';
      continue;
    }
    w.header(p.level, p.message);
    if (l.ok) {
      w.snippet(*p.span, l);
      pending_gutter = i == 0;
    }
  }
  out_ << '\n';
  out_.flush();
}

}  // namespace tessoc::host

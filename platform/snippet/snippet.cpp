#include "snippet/snippet.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace tessoc::snippet {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "error";
    case Level::Warning: return "warning";
    case Level::Info: return "info";
    case Level::Note: return "note";
    case Level::Help: return "help";
  }
  return "error";
}

namespace {

// Longer annotations show their first and last lines only when folded.
constexpr size_t kFoldKeep = 2;
constexpr size_t kFoldSpan = 2 * kFoldKeep + 4;
constexpr size_t kTabWidth = 4;

bool is_primary(Level level) { return level == Level::Error || level == Level::Warning; }

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// A line of the source without its line break (and without a '\r' before it).
struct Line {
  size_t begin;
  size_t end;
};

std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    size_t end = i > begin && text[i - 1] == '\r' ? i - 1 : i;
    lines.push_back({begin, end});
    begin = i + 1;
  }
  lines.push_back({begin, text.size()});  // the last line, empty after a final '\n'
  return lines;
}

// Index of the line holding byte `offset`; a line break belongs to the line
// it ends.
size_t line_of(const std::vector<Line>& lines, size_t offset) {
  auto it = std::upper_bound(lines.begin(), lines.end(), offset,
                             [](size_t off, const Line& l) { return off < l.begin; });
  return it == lines.begin() ? 0 : static_cast<size_t>(it - lines.begin()) - 1;
}

// Characters from the line's start to `offset` (clamped to the line's text).
size_t char_column(std::string_view text, const Line& line, size_t offset) {
  size_t stop = std::min(std::max(offset, line.begin), line.end);
  size_t n = 0;
  for (size_t i = line.begin; i < stop; ++i)
    if (!is_continuation(static_cast<unsigned char>(text[i]))) ++n;
  return n;
}

// The same in display columns: a tab is kTabWidth wide.
size_t display_column(std::string_view text, const Line& line, size_t offset) {
  size_t stop = std::min(std::max(offset, line.begin), line.end);
  size_t n = 0;
  for (size_t i = line.begin; i < stop; ++i) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\t') n += kTabWidth;
    else if (!is_continuation(b)) ++n;
  }
  return n;
}

std::string display_text(std::string_view text, const Line& line) {
  std::string out;
  out.reserve(line.end - line.begin);
  for (size_t i = line.begin; i < line.end; ++i) {
    if (text[i] == '\t') out.append(kTabWidth, ' ');
    else out.push_back(text[i]);
  }
  return out;
}

size_t digits(size_t n) {
  size_t d = 1;
  while (n >= 10) {
    n /= 10;
    ++d;
  }
  return d;
}

// An annotation with its range clamped and its first and last line found.
struct Placed {
  const Annotation* a;
  size_t start;
  size_t end;  // > start unless the annotation marks one column at `start`
  size_t first_line;
  size_t last_line;
};

// The marked columns of one annotation on one of its lines, [from, to).
std::pair<size_t, size_t> marked_columns(std::string_view text, const Line& line, const Placed& p, size_t index) {
  size_t from = index == p.first_line ? display_column(text, line, p.start) : 0;
  size_t to = index == p.last_line ? display_column(text, line, p.end) : display_column(text, line, line.end);
  // An offset on a line break or at the end marks the column after the text.
  if (to <= from) to = from + 1;
  return {from, to};
}

// The snippet's lines after the title line, each ending in '\n' but the last.
void render_body(const Snippet& snippet, std::string& out) {
  std::string_view text = snippet.source;
  std::vector<Line> lines = split_lines(text);

  std::vector<Placed> placed;
  placed.reserve(snippet.annotations.size());
  for (const Annotation& a : snippet.annotations) {
    size_t start = std::min(a.start, text.size());
    size_t end = std::min(std::max(a.end, start), text.size());
    size_t first = line_of(lines, start);
    size_t last = end > start ? line_of(lines, end - 1) : first;
    placed.push_back({&a, start, end, first, last});
  }

  // Lines to show, in order.
  std::vector<size_t> shown;
  if (!snippet.fold) {
    shown.resize(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) shown[i] = i;
  } else {
    for (const Placed& p : placed) {
      if (p.last_line - p.first_line < kFoldSpan) {
        for (size_t i = p.first_line; i <= p.last_line; ++i) shown.push_back(i);
      } else {
        for (size_t i = 0; i < kFoldKeep; ++i) {
          shown.push_back(p.first_line + i);
          shown.push_back(p.last_line - i);
        }
      }
    }
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    // A gap of one line costs no more than its `...`, so show the line.
    std::vector<size_t> filled;
    filled.reserve(shown.size() * 2);
    for (size_t i = 0; i < shown.size(); ++i) {
      if (i > 0 && shown[i] == shown[i - 1] + 2) filled.push_back(shown[i] - 1);
      filled.push_back(shown[i]);
    }
    shown = std::move(filled);
  }

  size_t width = digits(shown.empty() ? 1 : shown.back() + 1);
  std::string pad(width, ' ');

  out += pad + "--> " + snippet.origin;
  if (!placed.empty()) {
    const Placed* first = &placed.front();
    for (const Placed& p : placed)
      if (p.start < first->start) first = &p;
    out += ':' + std::to_string(first->first_line + 1) + ':' +
           std::to_string(char_column(text, lines[first->first_line], first->start) + 1);
  }
  out += '\n';
  out += pad + " |\n";

  // Annotations by first line, so each shown line finds its own cheaply.
  std::vector<const Placed*> by_line;
  by_line.reserve(placed.size());
  for (const Placed& p : placed) by_line.push_back(&p);
  std::stable_sort(by_line.begin(), by_line.end(),
                   [](const Placed* x, const Placed* y) { return x->first_line < y->first_line; });
  // Annotations that began on an earlier line and may still cover this one.
  std::vector<const Placed*> open;
  size_t next = 0;

  for (size_t k = 0; k < shown.size(); ++k) {
    size_t index = shown[k];
    if (k > 0 && index != shown[k - 1] + 1) out += "...\n";
    const Line& line = lines[index];

    std::string num = std::to_string(index + 1);
    out += std::string(width - num.size(), ' ') + num + " |";
    std::string shown_text = display_text(text, line);
    if (!shown_text.empty()) out += ' ' + shown_text;
    out += '\n';

    while (next < by_line.size() && by_line[next]->first_line <= index) open.push_back(by_line[next++]);
    std::erase_if(open, [index](const Placed* p) { return p->last_line < index; });
    if (open.empty()) continue;

    std::string markers;
    struct Label {
      size_t from;
      size_t to;
      const std::string* text;
    };
    std::vector<Label> labels;
    for (const Placed* p : open) {
      auto [from, to] = marked_columns(text, line, *p, index);
      if (markers.size() < to) markers.resize(to, ' ');
      char mark = is_primary(p->a->level) ? '^' : '-';
      for (size_t c = from; c < to; ++c)
        if (markers[c] != '^') markers[c] = mark;
      if (index == p->last_line && !p->a->label.empty()) labels.push_back({from, to, &p->a->label});
    }
    // The label that ends rightmost goes after the markers, the others on
    // lines of their own under their first column.
    std::stable_sort(labels.begin(), labels.end(), [](const Label& x, const Label& y) { return x.to > y.to; });
    out += pad + " | " + markers;
    if (!labels.empty() && labels.front().to == markers.size()) {
      out += ' ' + *labels.front().text;
      labels.erase(labels.begin());
    }
    out += '\n';
    std::stable_sort(labels.begin(), labels.end(), [](const Label& x, const Label& y) { return x.from < y.from; });
    for (const Label& l : labels) out += pad + " | " + std::string(l.from, ' ') + *l.text + '\n';
  }
  out += pad + " |";
}

}  // namespace

std::string render_snippet(const Message& message) {
  std::string out(level_name(message.level));
  if (!message.title.empty()) out += ": " + message.title;
  for (const Snippet& snippet : message.snippets) {
    out += '\n';
    render_body(snippet, out);
  }
  return out;
}

}  // namespace tessoc::snippet

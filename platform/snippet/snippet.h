// Annotated source snippets rendered as plain text (no colour codes), in
// the layout compilers use for their messages:
//
//   error: expected a value
//    --> messages.ftl:3:7
//     |
//   3 | key =
//     |       ^ here
//     |
//
//   snippet::Message m{snippet::Level::Error, "expected a value",
//                      {{text, "messages.ftl", /*fold=*/true,
//                        {{snippet::Level::Error, 6, 6, "here"}}}}};
//   std::string out = snippet::render_snippet(m);  // no trailing line break
//
// Byte ranges are half-open offsets into the snippet's source; an empty
// range marks one column. Ranges past the end are clamped, so no input can
// make rendering fail. Columns count characters (UTF-8 code points); a tab
// is shown as four spaces and markers line up with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tessoc::snippet {

enum class Level { Error, Warning, Info, Note, Help };

// "error", "warning", "info", "note", "help".
std::string_view level_name(Level level);

struct Annotation {
  Level level = Level::Error;
  size_t start = 0;  // byte offset into the source
  size_t end = 0;    // one past the last byte; end <= start marks one column
  std::string label;  // may be empty
};

struct Snippet {
  std::string_view source;  // the whole text the offsets point into
  std::string origin;       // shown after `-->`, e.g. a file name
  // Folding shows only the lines that annotations touch (with a line of
  // context where that closes a gap) and elides the rest as `...`; without
  // it every line of the source is shown.
  bool fold = false;
  std::vector<Annotation> annotations;
};

struct Message {
  Level level = Level::Error;
  std::string title;
  std::vector<Snippet> snippets;
};

// The message as text, lines separated by '\n', without a final line break.
std::string render_snippet(const Message& message);

}  // namespace tessoc::snippet

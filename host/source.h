// A source file's text as the compiler reads it.
#pragma once

#include <string>

namespace tessoc::host {

// CRLF becomes LF, as when the compiler loads a file; a CR on its own
// stays, for the lexer to refuse where the compiler does.
inline void normalize_newlines(std::string& text) {
  size_t w = text.find("\r\n");
  if (w == std::string::npos) return;
  for (size_t r = w; r < text.size(); ++r) {
    if (text[r] == '\r' && r + 1 < text.size() && text[r + 1] == '\n') continue;
    text[w++] = text[r];
  }
  text.resize(w);
}

}  // namespace tessoc::host

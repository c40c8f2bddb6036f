// Character classes, UTF-8 and text helpers shared by the lexer and the literal code.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessoc::unicode {

// Decodes the UTF-8 sequence starting at s[i]. On success returns the code
// point and sets `len` to its byte length; on a malformed sequence returns
// -1 and sets `len` to 1 (so callers can skip one byte and resynchronise).
int32_t decode(std::string_view s, size_t i, int* len);

void encode(uint32_t cp, std::string& out);

// Identifier classes: ASCII exactly, the rest from a table that covers the
// common scripts (letters start, combining marks and digits continue).
bool is_xid_start(uint32_t c);
bool is_xid_continue(uint32_t c);

// Whitespace between tokens (Pattern_White_Space).
bool is_whitespace(uint32_t c);

// Whether `{:?}` prints the character as is.
bool is_printable(uint32_t c);
bool is_grapheme_extend(uint32_t c);

// Whether `text` is a plain identifier (`_` alone included), no `r#`.
bool is_identifier(std::string_view text);

// Joins pieces (operator+ on temporaries trips a GCC 12 false warning).
inline std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

}  // namespace tessoc::unicode

/*
 * Converts between the text of Rust literals and the values they stand for. To read, string_value
 * splits a literal token into body and suffix and hands a body with escapes to unescape, which the
 * lexer also runs to check literals as it meets them. To write, the make_ functions build the text
 * of a literal or identifier and wrap it in a token. Faults come out in three ways: as a list from
 * unescape, as a SpannedError thrown by string_value, and through abort_expansion where caller
 * text is not a valid integer or name.
 */
#include "tokens/literal.h"

#include <algorithm>
#include <cstdio>

#include "tokens/error.h"
#include "tokens/lexer.h"
#include "tokens/unicode.h"

namespace tessoc {

namespace {

using unicode::cat;

void append_hex_escape(std::string& out, uint32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", cp);
  out += buf;
}

// `{:?}` escaping of one code point; quote is the delimiter being escaped.
void escape_char(std::string& out, uint32_t cp, char quote) {
  switch (cp) {
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\\': out += "\\\\"; return;
    case '\0': out += "\\0"; return;
    default: break;
  }
  if (cp == static_cast<uint32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
    return;
  }
  // A combining character is escaped even if it is printable, as it would otherwise merge on
  // screen with the quote or letter before it.
  if (unicode::is_grapheme_extend(cp) || !unicode::is_printable(cp)) {
    append_hex_escape(out, cp);
    return;
  }
  unicode::encode(cp, out);
}

// Escapes `text` between double quotes; bytes that are not UTF-8 go through
// `bad_byte`.
template <typename BadByte>
std::string quote_str(std::string_view text, BadByte bad_byte) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int len;
    int32_t cp = unicode::decode(text, i, &len);
    if (cp < 0) {
      bad_byte(out, c);
    } else {
      escape_char(out, static_cast<uint32_t>(cp), '"');
    }
    i += len;
  }
  out.push_back('"');
  return out;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }
int hex_val(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Gives a form of the character at i that fits in an error message and stores its byte length in
// len, so the caller can mark or skip all of it. An invalid byte comes out like `\xFF`.
std::string show_char(std::string_view s, size_t i, size_t* len) {
  int l;
  int32_t cp = unicode::decode(s, i, &l);
  *len = static_cast<size_t>(l);
  if (cp < 0) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(s[i]));
    return buf;
  }
  std::string out;
  if (cp < 0x20 || cp == 0x7F) {
    escape_char(out, static_cast<uint32_t>(cp), 0);
  } else {
    unicode::encode(static_cast<uint32_t>(cp), out);
  }
  return out;
}

// body and suffix are views into the text given to split_quoted, so they last no longer than that
// text; string_value also relies on this to compute the body's offset.
struct LiteralParts {
  bool raw = false;
  std::string_view body;
  std::string_view suffix;
};

// Splits a quoted literal's text into its body and suffix; the text is as
// the lexer produced it, so the shape is known from the kind.
std::optional<LiteralParts> split_quoted(std::string_view text, LitKind kind) {
  LiteralParts p;
  size_t i = 0;
  switch (kind) {
    case LitKind::Str: break;
    case LitKind::ByteStr: case LitKind::CStr: i = 1; break;
    case LitKind::RawStr: i = 1; p.raw = true; break;
    case LitKind::RawByteStr: case LitKind::RawCStr: i = 2; p.raw = true; break;
    default: return std::nullopt;
  }
  size_t hashes = 0;
  while (p.raw && i < text.size() && text[i] == '#') ++hashes, ++i;
  if (i >= text.size() || text[i] != '"') return std::nullopt;
  size_t body_start = ++i;
  size_t end;
  if (p.raw) {
    // Builds the closing mark in one step: two hashes give `###`, and the first character is then
    // overwritten to make `"##`.
    std::string closing(hashes + 1, '#');
    closing[0] = '"';
    end = text.find(closing, body_start);
    if (end == std::string_view::npos) return std::nullopt;
    p.body = text.substr(body_start, end - body_start);
    p.suffix = text.substr(end + closing.size());
  } else {
    end = body_start;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size()) return std::nullopt;
    p.body = text.substr(body_start, end - body_start);
    p.suffix = text.substr(end + 1);
  }
  return p;
}

// Where a fault inside a literal points: the bytes themselves when the
// span covers the literal's text exactly, else the whole literal.
Span sub_span(const TokenTree& lit, size_t offset, size_t length) {
  Span s = lit.span();
  // A literal made by make_str_literal can carry the span of something else, such as a whole doc
  // comment, and offsets into its text would mean nothing there.
  if (s.is_call_site() || s.hi - s.lo != lit.literal_text().size()) return s;
  return Span{s.file, static_cast<uint32_t>(s.lo + offset), static_cast<uint32_t>(s.lo + offset + length)};
}

}  // namespace

// Decodes body and goes on after a fault, so that one pass can collect several. Either pointer may
// be null: the lexer passes no out when it only checks. After a false return out may hold part of
// a value and is not to be used. Error offsets are in bytes from the start of body.
bool unescape(std::string_view body, EscapeMode mode, std::string* out, std::vector<EscapeError>* errors) {
  bool ok = true;
  auto fail = [&](size_t at, size_t len, std::string msg) {
    ok = false;
    if (errors) errors->push_back({at, len, std::move(msg)});
  };
  const bool bytes = mode == EscapeMode::Byte || mode == EscapeMode::ByteStr;
  const bool single = mode == EscapeMode::Char || mode == EscapeMode::Byte;
  const size_t n = body.size();
  size_t i = 0;
  while (i < n) {
    char c = body[i];
    if (c != '\\') {
      unsigned char uc = static_cast<unsigned char>(c);
      if (c == '\r') {
        if (i + 1 < n && body[i + 1] == '\n') {
          ++i;  // CRLF reads as LF
          continue;
        }
        fail(i, 1, single ? "character constant must be escaped: `\\r`" : "bare CR not allowed in string, use \\r instead");
        ++i;
        continue;
      }
      if (single && (c == '\n' || c == '\t' || c == '\'')) {
        fail(i, 1, std::string("character constant must be escaped: `") + (c == '\n' ? "\\n" : c == '\t' ? "\\t" : "'") + "`");
      }
      if (uc >= 0x80) {
        int len;
        int32_t cp = unicode::decode(body, i, &len);
        if (bytes) {
          fail(i, static_cast<size_t>(len),
               mode == EscapeMode::Byte ? "non-ASCII character in byte literal" : "non-ASCII character in byte string literal");
        } else if (cp < 0) {
          fail(i, 1, "invalid UTF-8 in literal");
        }
        // The value gets the whole character even after an error, and i moves by its full length,
        // so the bytes inside it are not reported again.
        if (out) out->append(body.substr(i, static_cast<size_t>(len)));
        i += static_cast<size_t>(len);
        continue;
      }
      if (out) out->push_back(c);
      ++i;
      continue;
    }
    // An escape.
    size_t start = i;
    if (i + 1 >= n) {
      fail(i, 1, "invalid trailing slash in literal");
      break;
    }
    char e = body[i + 1];
    i += 2;
    switch (e) {
      case 'n': if (out) out->push_back('\n'); break;
      case 'r': if (out) out->push_back('\r'); break;
      case 't': if (out) out->push_back('\t'); break;
      case '\\': if (out) out->push_back('\\'); break;
      case '\'': if (out) out->push_back('\''); break;
      case '"': if (out) out->push_back('"'); break;
      case '0':
        if (mode == EscapeMode::CStr) fail(start, 2, "null characters in C string literals are not supported");
        if (out) out->push_back('\0');
        break;
      case 'x': {
        size_t k = i;
        while (k < n && k < i + 2 && is_hex(body[k])) ++k;
        // Fewer than two hex digits. In `\x4g` the `g` is named in the error and reading resumes
        // at it, so it is then taken as an ordinary character; at the end of the body the escape
        // itself is marked.
        if (k - i < 2) {
          if (k < n) {
            size_t len;
            std::string shown = show_char(body, k, &len);
            fail(k, len, "invalid character in numeric character escape: `" + shown + "`");
          } else {
            fail(start, k - start, "numeric character escape is too short");
          }
          i = k;
          break;
        }
        int v = hex_val(body[i]) * 16 + hex_val(body[i + 1]);
        i += 2;
        // In text `\x7F` (7 * 16 + 15 = 127) is the highest allowed, since a larger value is not a
        // UTF-8 character by itself. Byte and C strings take values up to `\xFF`.
        if (!bytes && mode != EscapeMode::CStr && v > 0x7F) {
          fail(start, 4, "out of range hex escape: must be a character in the range [\\x00-\\x7f]");
        } else if (mode == EscapeMode::CStr && v == 0) {
          fail(start, 4, "null characters in C string literals are not supported");
        }
        if (out) out->push_back(static_cast<char>(v));
        break;
      }
      case 'u': {
        if (i >= n || body[i] != '{') {
          fail(start, 2, "incorrect unicode escape sequence");
          break;
        }
        ++i;
        uint32_t v = 0;
        int digits = 0;
        // Set once a leading underscore was reported, so the same escape does not produce a second
        // error.
        bool bad = false;
        if (i < n && body[i] == '_') {
          fail(start, i + 1 - start, "invalid start of unicode escape: `_`");
          bad = true;
        }
        while (i < n && body[i] != '}') {
          char d = body[i];
          if (d == '_') {
            ++i;
            continue;
          }
          if (!is_hex(d)) break;
          // Six digits give at most 0xFFFFFF, which fits in v. Further digits are counted but not
          // added, so v cannot overflow and the overlong case can still be reported.
          if (++digits <= 6) v = v * 16 + static_cast<uint32_t>(hex_val(d));
          ++i;
        }
        if (i >= n || body[i] != '}') {
          if (!bad) {
            if (i < n && body[i] != '"' && body[i] != '\\' && body[i] != '\'') {
              size_t len;
              std::string shown = show_char(body, i, &len);
              fail(i, len, "invalid character in unicode escape: `" + shown + "`");
            } else {
              fail(start, i - start, "unterminated unicode escape");
            }
          }
          break;
        }
        ++i;
        if (bad) break;
        if (digits == 0) {
          fail(start, i - start, "empty unicode escape");
        } else if (digits > 6) {
          fail(start, i - start, "overlong unicode escape: must have at most 6 hex digits");
        } else if (bytes) {
          fail(start, i - start, "unicode escape in byte string");
        } else if (v > 0x10FFFF) {
          fail(start, i - start, "invalid unicode character escape: unicode escape must be at most 10FFFF");
        } else if (v >= 0xD800 && v <= 0xDFFF) {
          fail(start, i - start, "invalid unicode character escape: unicode escape must not be a surrogate");
        } else if (mode == EscapeMode::CStr && v == 0) {
          fail(start, i - start, "null characters in C string literals are not supported");
        } else if (out) {
          unicode::encode(v, *out);
        }
        break;
      }
      case '\n':
      case '\r':
        // A continuation needs a real line break after the backslash: LF alone or CR with LF.
        // Character and byte literals cannot have one at all.
        if (single || (e == '\r' && (i >= n || body[i] != '\n'))) {
          fail(start, 2, e == '\n' ? "unknown character escape: `\\n`" : "unknown character escape: `\\r`");
          break;
        }
        // A line continuation skips the line break and the next line's indentation.
        while (i < n && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' || body[i] == '\r')) ++i;
        break;
      default: {
        size_t len;
        std::string shown = show_char(body, start + 1, &len);
        fail(start, 1 + len, "unknown character escape: `" + shown + "`");
        // i already moved by 2, which could land inside a character of several bytes, so it is set
        // again from the true length.
        i = start + 1 + len;
        break;
      }
    }
  }
  return ok;
}

std::string debug_str(std::string_view text) {
  return quote_str(text, [](std::string& out, unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\x%02X", c);
    out += buf;
  });
}

TokenTree make_str_literal(std::string_view value, Span span) {
  // Invalid bytes become the replacement character, because unescape refuses `\x80` and above in a
  // text string and the form used by debug_str would not read back.
  std::string text = quote_str(value, [](std::string& out, unsigned char) { out += "\xEF\xBF\xBD"; });
  return TokenTree::literal(LitKind::Str, std::move(text), span);
}

TokenTree make_raw_str_literal(std::string_view value, Span span) {
  // One more `#` than the longest run of them after a quote.
  size_t need = 0;
  bool has_quote = false;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '"') continue;
    has_quote = true;
    size_t run = 0;
    while (i + 1 + run < value.size() && value[i + 1 + run] == '#') ++run;
    // The value `a"#b` has one hash after its quote, so need is 2 and the text becomes
    // `r##"a"#b"##`. With one hash the string would end after the `a`.
    need = std::max(need, run + 1);
  }
  if (!has_quote) need = 0;
  std::string text(need + 1, '#');
  text[0] = 'r';
  text += '"';
  text.append(value);
  text += '"';
  text.append(need, '#');
  return TokenTree::literal(LitKind::RawStr, std::move(text), span);
}

TokenTree make_byte_str_literal(std::string_view bytes, Span span) {
  std::string text = "b\"";
  for (unsigned char c : bytes) {
    switch (c) {
      // continue goes on with the outer loop and so skips the general case below; a break would
      // append the byte a second time.
      case '\t': text += "\\t"; continue;
      case '\r': text += "\\r"; continue;
      case '\n': text += "\\n"; continue;
      case '\\': text += "\\\\"; continue;
      case '"': text += "\\\""; continue;
      case '\0': text += "\\0"; continue;
      default: break;
    }
    if (c >= 0x20 && c < 0x7F) {
      text.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      text += buf;
    }
  }
  text += "\"";
  return TokenTree::literal(LitKind::ByteStr, std::move(text), span);
}

TokenTree make_char_literal(uint32_t cp, Span span) {
  std::string text = "'";
  // Surrogates and values above 0x10FFFF are not characters, so the replacement character is used
  // and the literal stays well formed.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  escape_char(text, cp, '\'');
  text += "'";
  return TokenTree::literal(LitKind::Char, std::move(text), span);
}

TokenTree make_int_literal(uint64_t value, std::string_view suffix, Span span) {
  std::string text = std::to_string(value);
  text.append(suffix);
  return TokenTree::literal(LitKind::Integer, std::move(text), span);
}

// Lets the lexer judge the text: it has to give exactly one integer token without errors. `-5` is
// refused as a punct and a literal, `1.5` as a float. The text is kept as written, so `0xFF_u8` is
// not rewritten.
TokenTree make_int_literal_text(std::string_view text, Span span) {
  LexResult r = lex(text);
  if (!r.ok() || r.tokens.size() != 1 || !r.tokens[0].is_literal() || r.tokens[0].lit_kind() != LitKind::Integer) {
    abort_expansion(cat({"`", text, "` is not a valid integer literal"}));
  }
  return TokenTree::literal(LitKind::Integer, std::string(text), span);
}

TokenTree make_literal(LiteralForm form, std::string_view text, Span span) {
  return form == LiteralForm::IntegerText ? make_int_literal_text(text, span) : make_str_literal(text, span);
}

bool is_string_literal(const TokenTree& tree) {
  if (!tree.is_literal()) return false;
  switch (tree.lit_kind()) {
    case LitKind::Str: case LitKind::RawStr: case LitKind::ByteStr:
    case LitKind::RawByteStr: case LitKind::CStr: case LitKind::RawCStr:
      return true;
    default:
      return false;
  }
}

// Throws for anything but a well-formed string literal without a suffix, and only the first error
// from unescape is passed on. The result need not be UTF-8 for a byte or C string: `b"\xFF"` gives
// the single byte 0xFF.
std::string string_value(const TokenTree& literal) {
  if (!is_string_literal(literal)) throw SpannedError(literal.span(), "expected string literal");
  std::string_view text = literal.literal_text();
  auto parts = split_quoted(text, literal.lit_kind());
  if (!parts) throw SpannedError(literal.span(), "malformed string literal");
  if (!parts->suffix.empty()) {
    throw SpannedError(literal.span(), cat({"suffixes on string literals are invalid (found `", parts->suffix, "`)"}));
  }
  // Distance from the start of the token to its body, 2 for `b"..."`, so that error offsets can be
  // turned into positions in the token.
  size_t body_offset = static_cast<size_t>(parts->body.data() - text.data());
  std::string value;
  value.reserve(parts->body.size());
  if (parts->raw) {
    for (size_t i = 0; i < parts->body.size(); ++i) {
      char c = parts->body[i];
      if (c == '\r' && i + 1 < parts->body.size() && parts->body[i + 1] == '\n') continue;
      value.push_back(c);
    }
    return value;
  }
  EscapeMode mode = literal.lit_kind() == LitKind::ByteStr ? EscapeMode::ByteStr
                    : literal.lit_kind() == LitKind::CStr  ? EscapeMode::CStr
                                                           : EscapeMode::Str;
  std::vector<EscapeError> errors;
  if (!unescape(parts->body, mode, &value, &errors)) {
    const EscapeError& e = errors.front();
    throw SpannedError(sub_span(literal, body_offset + e.offset, e.length), e.message);
  }
  return value;
}

// Returns nothing when there are no digits, a digit is too large for the base, the value exceeds
// 64 bits or the rest is not a valid suffix. A sign is not accepted.
std::optional<IntLiteral> parse_int_literal(std::string_view text) {
  size_t i = 0;
  unsigned base = 10;
  if (text.size() >= 2 && text[0] == '0') {
    switch (text[1]) {
      case 'x': base = 16; i = 2; break;
      case 'o': base = 8; i = 2; break;
      case 'b': base = 2; i = 2; break;
      default: break;
    }
  }
  uint64_t value = 0;
  bool any = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') continue;
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && is_hex(c)) {
      d = static_cast<unsigned>(hex_val(c));
    } else {
      break;
    }
    if (d >= base) return std::nullopt;
    // Checks before multiplying, so value cannot wrap. For 18446744073709551615 the last step
    // compares 1844674407370955161 with the same number and passes; with a final 6 the limit drops
    // to 1844674407370955160 and the text is refused.
    if (value > (UINT64_MAX - d) / base) return std::nullopt;
    value = value * base + d;
    any = true;
  }
  if (!any) return std::nullopt;
  std::string_view suffix = text.substr(i);
  if (!suffix.empty()) {
    // `1e5` and `1.5` are floats, not suffixed integers.
    if (base == 10 && (suffix[0] == 'e' || suffix[0] == 'E') && suffix.size() > 1 &&
        ((suffix[1] >= '0' && suffix[1] <= '9') || suffix[1] == '+' || suffix[1] == '-' || suffix[1] == '_')) {
      return std::nullopt;
    }
    if (!unicode::is_identifier(suffix)) return std::nullopt;
  }
  return IntLiteral{value, std::string(suffix)};
}

// These names keep their special meaning and cannot be written with `r#`. The lexer uses this test
// for raw identifiers and raw lifetimes alike.
bool is_reserved_raw_name(std::string_view name) {
  return name == "self" || name == "Self" || name == "super" || name == "crate" || name == "_";
}

bool is_valid_ident(std::string_view text) {
  if (text.size() > 2 && text[0] == 'r' && text[1] == '#') {
    std::string_view name = text.substr(2);
    return unicode::is_identifier(name) && !is_reserved_raw_name(name);
  }
  return unicode::is_identifier(text);
}

// The `r#` is not part of the stored name; the raw flag carries it instead. abort_expansion does
// not return, which is why no value follows it. A bad raw name reaches the final message, while a
// reserved one gets its own.
TokenTree make_ident(std::string_view text, Span span) {
  if (text.size() > 2 && text[0] == 'r' && text[1] == '#') {
    std::string_view name = text.substr(2);
    if (unicode::is_identifier(name)) {
      if (is_reserved_raw_name(name)) abort_expansion(cat({"`", text, "` cannot be a raw identifier"}));
      return TokenTree::ident(name, span, true);
    }
  } else if (unicode::is_identifier(text)) {
    return TokenTree::ident(text, span, false);
  }
  abort_expansion(cat({"`", text, "` is not a valid identifier"}));
}

}  // namespace tessoc

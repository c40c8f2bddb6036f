/*
 * Sorts environment values into usable text and raw bytes, and answers for the offline host.
 * OfflineHost::env_var reads the process environment and hands a value that is set to
 * EnvVar::from_raw, which keeps the bytes either way and records whether they are UTF-8. If they
 * are not, error_message quotes them through debug_bytes, which goes character by character with
 * the helpers above it.
 */
#include "plugin/host.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plugin/codec.h"

namespace tessoc::plugin {
namespace {

// Length of the UTF-8 character starting at s[i], or 0 if none does.
size_t utf8_char_len(std::string_view s, size_t i) {
  auto c = static_cast<unsigned char>(s[i]);
  size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  return is_valid_utf8(s.substr(i, n)) ? n : 0;
}

uint32_t decode_char(std::string_view s) {
  auto c = static_cast<unsigned char>(s[0]);
  if (s.size() == 1) return c;
  // Keeps the payload bits of the lead byte: the mask is 0x1F for two bytes, 0x0F for three, 0x07
  // for four. C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t cp = c & (0x7F >> s.size());
  for (size_t k = 1; k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
  return cp;
}

void append_hex(std::string& out, const char* fmt, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, fmt, value);
  out += buf;
}

}  // namespace

EnvVar EnvVar::from_raw(std::string raw) {
  if (is_valid_utf8(raw)) return found(std::move(raw));
  return not_unicode(std::move(raw));
}

std::string EnvVar::error_message() const {
  switch (kind_) {
    case Kind::Found:
      return {};
    case Kind::NotPresent:
      return "environment variable not found";
    case Kind::NotUnicode:
      return "environment variable was not valid unicode: " + debug_bytes(bytes_);
  }
  return {};
}

std::string debug_bytes(std::string_view raw) {
  std::string out = "\"";
  size_t i = 0;
  while (i < raw.size()) {
    size_t n = utf8_char_len(raw, i);
    if (n == 0) {
      append_hex(out, "\\x%02X", static_cast<unsigned char>(raw[i]));
      // Only one byte is skipped, so the next may start a character: FF 41 is written \xFFA.
      ++i;
      continue;
    }
    std::string_view ch = raw.substr(i, n);
    uint32_t cp = decode_char(ch);
    switch (cp) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      default:
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
          append_hex(out, "\\u{%x}", cp);
        } else {
          out += ch;
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::optional<Span> OfflineHost::join(Span a, Span b) const {
  if (a.file != b.file) return std::nullopt;
  return a.join(b);
}

EnvVar OfflineHost::env_var(std::string_view name) {
  // getenv needs a terminating zero, which a string_view does not promise.
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return EnvVar::not_present();
  return EnvVar::from_raw(v);
}

}  // namespace tessoc::plugin

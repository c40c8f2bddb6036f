// Helpers on syntax-tree nodes and parse errors.
#include <cstdint>

#include "fluent/fluent.h"

namespace tessoc::fluent {
namespace {

// Writes a code point as one to four bytes, with the lead byte carrying the top bits and each
// later byte six more. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02, 0x80 | 0x2C,
// giving E2 82 AC.
void append_utf8(std::string& out, uint32_t cp) {
  if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate has no encoding
  // Six hex digits can spell values up to 0xFFFFFF, so the upper bound has to be enforced here
  // before the four-byte branch.
  if (cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Accepts both letter cases and returns -1 for anything else, so callers must test the sign before
// using the digit.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The switch has no default, which lets a compiler warn when a new ErrorKind has no text here.
std::string ParseError::display() const {
  switch (kind) {
    case ErrorKind::ExpectedToken: return "Expected a token starting with \"" + detail + "\"";
    case ErrorKind::ExpectedCharRange: return "Expected one of \"" + detail + "\"";
    case ErrorKind::ExpectedMessageField: return "Expected a message field for \"" + detail + "\"";
    case ErrorKind::ExpectedTermField: return "Expected a term field for \"" + detail + "\"";
    case ErrorKind::ForbiddenCallee: return "Callee is not allowed here";
    case ErrorKind::MissingDefaultVariant: return "The select expression must have a default variant";
    case ErrorKind::MissingValue: return "Expected a value";
    case ErrorKind::MultipleDefaultVariants: return "A select expression can only have one default variant";
    case ErrorKind::MessageReferenceAsSelector: return "Message references can't be used as a selector";
    case ErrorKind::TermReferenceAsSelector: return "Term references can't be used as a selector";
    case ErrorKind::MessageAttributeAsSelector: return "Message attributes can't be used as a selector";
    case ErrorKind::TermAttributeAsPlaceable: return "Term attributes can't be used as a selector";
    case ErrorKind::UnterminatedStringLiteral: return "Unterminated string literal";
    case ErrorKind::PositionalArgumentFollowsNamed: return "Positional arguments must come before named arguments";
    case ErrorKind::DuplicatedNamedArgument: return "The \"" + detail + "\" argument appears twice";
    case ErrorKind::UnknownEscapeSequence: return "Unknown escape sequence";
    case ErrorKind::InvalidUnicodeEscapeSequence: return "Invalid unicode escape sequence, \"" + detail + "\"";
    case ErrorKind::UnbalancedClosingBrace: return "Unbalanced closing brace";
    case ErrorKind::ExpectedInlineExpression: return "Expected an inline expression";
    case ErrorKind::ExpectedSimpleExpressionAsSelector: return "Expected a simple expression as selector";
    case ErrorKind::ExpectedLiteral: return "Expected a string or number literal";
    case ErrorKind::TooDeeplyNested: return "Placeables are nested too deeply";
  }
  // Reached only when `kind` holds a value outside the enumerators.
  return "Unknown error";
}

// Copies `value` while resolving escapes from left to right. No escape resolves to more bytes than
// it occupies, so the reserved size is enough.
std::string StringLiteral::unescaped() const {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash in last place has nothing to escape and is copied as it stands; this test also
    // keeps the read of `value[i + 1]` in range.
    if (c != '\\' || i + 1 >= value.size()) {
      out += c;
      continue;
    }
    char e = value[i + 1];
    if (e == 'u' || e == 'U') {
      std::size_t digits = e == 'u' ? 4 : 6;
      uint32_t cp = 0;
      // All digits must lie inside the string before the loop reads them.
      bool ok = i + 2 + digits <= value.size();
      for (std::size_t k = 0; ok && k < digits; ++k) {
        int h = hex_value(value[i + 2 + k]);
        // The -1 still gets mixed into `cp`, but `ok` ends the loop and the number is then not
        // used.
        if (h < 0) ok = false;
        cp = cp * 16 + static_cast<uint32_t>(h);
      }
      if (ok) {
        append_utf8(out, cp);
        i += 1 + digits;
        continue;
      }
    }
    // `\\` and `\"`; the parser lets no other escape through.
    out += e;
    // Skips the escaped character too, so the second backslash of `\\` does not start another
    // escape.
    ++i;
  }
  return out;
}

ByteSpan Expression::span() const {
  // Works for whichever alternative is held, so a type added to the variant needs a `span` member.
  return std::visit([](const auto& n) { return n.span; }, node);
}

}  // namespace tessoc::fluent

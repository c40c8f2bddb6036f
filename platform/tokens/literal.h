// Building literal and identifier tokens, and reading literal values back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc {

// ---- Construction ---------------------------------------------------------

// `"..."` whose value is `value`, escaped as `{:?}` escapes (invalid UTF-8
// becomes U+FFFD): make_str_literal("a\"b") is the token `"a\"b"`.
TokenTree make_str_literal(std::string_view value, Span span = Span::call_site());

// `r"..."` with as many `#` as the value needs: `r#"say "hi""#`.
TokenTree make_raw_str_literal(std::string_view value, Span span = Span::call_site());

// `b"..."` holding these bytes; non-ASCII and control bytes become `\xNN`.
TokenTree make_byte_str_literal(std::string_view bytes, Span span = Span::call_site());

// `'x'` for one code point (escaped like `{:?}` of a char).
TokenTree make_char_literal(uint32_t cp, Span span = Span::call_site());

// A decimal integer with this suffix (empty for none): make_int_literal(0,
// "usize") is `0usize`.
TokenTree make_int_literal(uint64_t value, std::string_view suffix, Span span = Span::call_site());

// An integer literal from its token text, kept as written (`0xFFFF_FF00`,
// `7u8`). Text that does not lex as one integer literal aborts the expansion.
TokenTree make_int_literal_text(std::string_view text, Span span = Span::call_site());

enum class LiteralForm { IntegerText, StringValue };

// A literal node at a span: an integer literal from its token text, or a
// string literal from its value.
//   make_literal(LiteralForm::IntegerText, "0xFFFF_FF00", Span::call_site())
//   make_literal(LiteralForm::StringValue, "{}", Span::call_site())
TokenTree make_literal(LiteralForm form, std::string_view text, Span span = Span::call_site());

// ---- Reading values -------------------------------------------------------

// The value of a string literal (plain, raw, byte, raw byte, C, raw C) with
// escapes resolved; byte and C strings give their bytes. Throws SpannedError
// "expected string literal" for any other token, and a message naming the
// fault for an invalid escape or a suffix.
std::string string_value(const TokenTree& literal);

// Whether the token is a string literal of any of the kinds above.
bool is_string_literal(const TokenTree& tree);

struct IntLiteral {
  uint64_t value = 0;
  std::string suffix;  // empty when unsuffixed; not checked against the integer types
};

// `0x1F_u8` -> {31, "u8"}. Nothing for other text, floats and values that do
// not fit in 64 bits.
std::optional<IntLiteral> parse_int_literal(std::string_view text);

// ---- Identifiers ----------------------------------------------------------

// An identifier token; `r#name` gives a raw identifier. Text that is not an
// identifier (`1abc`, `a-b`, `r#self`) aborts the expansion naming the text.
TokenTree make_ident(std::string_view text, Span span = Span::call_site());

// Whether make_ident accepts the text.
bool is_valid_ident(std::string_view text);

// Identifiers that `r#` cannot prefix.
bool is_reserved_raw_name(std::string_view name);

// ---- Text -----------------------------------------------------------------

// `{:?}` of a string: quoted, `"` `\` and control characters escaped, `'`
// not escaped, printable Unicode kept. Bytes that are not UTF-8 appear as
// `\xNN` (as `{:?}` shows an OS string).
std::string debug_str(std::string_view text);

// ---- Escapes (shared with the lexer) --------------------------------------

enum class EscapeMode { Str, Char, ByteStr, Byte, CStr };

struct EscapeError {
  size_t offset;  // into the body
  size_t length;
  std::string message;
};

// Resolves the escapes of a literal body (the text between the quotes).
// Appends the value to `out` when it is not null; every fault is appended to
// `errors` when it is not null. Returns whether the body was valid.
bool unescape(std::string_view body, EscapeMode mode, std::string* out, std::vector<EscapeError>* errors);

}  // namespace tessoc

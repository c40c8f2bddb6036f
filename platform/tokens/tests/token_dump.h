// A compact text form of token trees for test expectations:
// idents as written (`r#x` for raw), puncts as `p(+)` or `p(+j)` when Joint,
// literals as `Kind(text)`, groups as `( ... )`, `[ ... ]`, `{ ... }`, `<< ... >>`.
#pragma once

#include <string>

#include "tokens/token.h"

namespace tessoc::testing {

// The names match the LitKind enumerators, since test expectations spell them out, as in
// `Str("a")`. The "?" after the switch covers a value outside the enum.
inline const char* kind_name(LitKind k) {
  switch (k) {
    case LitKind::Integer: return "Integer";
    case LitKind::Float: return "Float";
    case LitKind::Str: return "Str";
    case LitKind::RawStr: return "RawStr";
    case LitKind::ByteStr: return "ByteStr";
    case LitKind::RawByteStr: return "RawByteStr";
    case LitKind::CStr: return "CStr";
    case LitKind::RawCStr: return "RawCStr";
    case LitKind::Char: return "Char";
    case LitKind::Byte: return "Byte";
  }
  return "?";
}

// Appends to whatever `out` already holds. Nested groups recurse with the same string, so the
// separator test sees the text written just before.
inline void dump_into(std::string& out, const TokenStream& ts) {
  for (const TokenTree& t : ts) {
    // This gives exactly one space between trees and none in front: ident `a` and a Joint `+`
    // become `a p(+j)`.
    if (!out.empty() && out.back() != ' ') out += ' ';
    switch (t.kind()) {
      case TokenKind::Ident:
        if (t.is_raw()) out += "r#";
        out += t.ident_text();
        break;
      case TokenKind::Punct:
        out += "p(";
        out += t.punct_char();
        if (t.spacing() == Spacing::Joint) out += 'j';
        out += ')';
        break;
      case TokenKind::Literal:
        out += kind_name(t.lit_kind());
        out += '(';
        out += t.literal_text();
        out += ')';
        break;
      case TokenKind::Group: {
        // Both tables are indexed by the numeric value of Delimiter, so they must keep its order:
        // Parenthesis 0, Brace 1, Bracket 2, None 3.
        static const char* const kOpen[] = {"(", "{", "[", "<<"};
        static const char* const kClose[] = {")", "}", "]", ">>"};
        int d = static_cast<int>(t.delimiter());
        out += kOpen[d];
        out += ' ';
        dump_into(out, t.stream());
        // An empty group already ends in the space after its opener, so it prints as `( )`; one
        // holding `x` needs the space added and prints as `( x )`.
        if (out.back() != ' ') out += ' ';
        out += kClose[d];
        break;
      }
    }
  }
}

inline std::string dump(const TokenStream& ts) {
  std::string out;
  dump_into(out, ts);
  return out;
}

}  // namespace tessoc::testing

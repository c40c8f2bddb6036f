/*
 * Turns Rust source text into a tree of tokens, collecting errors on the side instead of throwing,
 * so one run can report many faults and still return balanced groups. The main loop looks at the
 * first byte of each token and hands over to code that pushes its trees and moves `pos_` past what
 * it read. Trees land in one flat buffer; opening a delimiter records where its contents begin,
 * and closing it folds that tail into a single group. Punctuation spacing depends on state carried
 * between pushes, so code that bypasses the push helpers has to reset it.
 */
#include "tokens/lexer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tokens/literal.h"
#include "tokens/unicode.h"

namespace tessoc {

namespace {

using unicode::cat;

// A byte can carry several of these. A letter both starts and continues an identifier, while a
// digit only continues one, which is why `x1` is a name but `1x` is a number with a suffix.
enum : uint8_t {
  kIdStart = 1,
  kIdCont = 2,
  kPunct = 4,
  kSpace = 8,
  kDigit = 16,
};

// Bytes left at class 0 need other handling: quotes and brackets go through the switch in `run`,
// bytes from 0x80 up are decoded as UTF-8, and the rest, such as a backslash or a backtick, end in
// `unknown`.
struct CharTable {
  uint8_t cls[256] = {};
  constexpr CharTable() {
    for (int c = 'a'; c <= 'z'; ++c) cls[c] = kIdStart | kIdCont;
    for (int c = 'A'; c <= 'Z'; ++c) cls[c] = kIdStart | kIdCont;
    for (int c = '0'; c <= '9'; ++c) cls[c] = kIdCont | kDigit;
    cls[static_cast<int>('_')] = kIdStart | kIdCont;
    for (char c : "!#$%&*+,-./:;<=>?@^|~") cls[static_cast<unsigned char>(c)] |= kPunct;
    cls[0] = 0;  // the terminator of the literal above
    for (char c : "\t\n\v\f\r ") cls[static_cast<unsigned char>(c)] |= kSpace;
    // This loop visited its literal's terminator as well. Zero must stay without a class because
    // `at` returns it past the end of the input, where no class test may succeed.
    cls[0] = 0;
  }
};

constexpr CharTable kChars;

inline uint8_t cls(unsigned char c) { return kChars.cls[c]; }

// Nesting beyond this is refused: token trees are freed and compared
// recursively, so the depth has to stay well within any thread's stack.
constexpr size_t kMaxDepth = 4096;

// Offset of the first byte of `s` that does not start a valid UTF-8
// character, or npos.
size_t bad_utf8_at(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    int len;
    if (unicode::decode(s, i, &len) < 0) return i;
    i += static_cast<size_t>(len);
  }
  return std::string_view::npos;
}

char open_char(Delimiter d) { return d == Delimiter::Parenthesis ? '(' : d == Delimiter::Bracket ? '[' : '{'; }
char close_char(Delimiter d) { return d == Delimiter::Parenthesis ? ')' : d == Delimiter::Bracket ? ']' : '}'; }

class Lexer {
 public:
  // The lexer keeps only a view of the text, so the text has to outlive the run.
  Lexer(std::string_view text, uint32_t file) : src_(text), s_(text.data()), n_(text.size()), file_(file) {}

  LexResult run();

 private:
  // Open groups share one buffer of trees; a frame owns the tail from
  // `start`, which moves into an exactly sized stream when the group closes.
  struct Frame {
    Delimiter delim;
    size_t open_lo;
    // An index into `buf_`, not into the text. For `a (b c)` one tree is in the buffer when the
    // group opens, so `start` is 1; closing moves out trees 1 and 2 and puts the group back at
    // index 1.
    size_t start;
  };

  Span span(size_t lo, size_t hi) const {
    if (file_ == 0) return Span::call_site();
    return Span{file_, static_cast<uint32_t>(lo), static_cast<uint32_t>(hi)};
  }
  // Reads 0 past the end, so lookahead needs no bounds check. A NUL in the source gives the same
  // value, so a loop that must tell the two apart also compares with `n_`.
  unsigned char at(size_t i) const { return i < n_ ? static_cast<unsigned char>(s_[i]) : 0; }

  void error(size_t lo, size_t hi, std::string msg) { errors_.push_back({span(lo, hi), std::move(msg), {}}); }

  std::vector<TokenTree>& out() { return buf_; }
  // Takes everything from `start` to the end of the buffer, so frames must close innermost first;
  // otherwise an outer group would swallow the trees of an inner one that is still open.
  TokenStream take_from(size_t start) {
    std::vector<TokenTree> trees(std::make_move_iterator(buf_.begin() + static_cast<std::ptrdiff_t>(start)),
                                 std::make_move_iterator(buf_.end()));
    buf_.erase(buf_.begin() + static_cast<std::ptrdiff_t>(start), buf_.end());
    return TokenStream(std::move(trees));
  }
  void push(TokenTree t) {
    last_punct_ = false;
    out().push_back(std::move(t));
  }
  // For `+=` the `+` goes in as Alone and turns Joint when `=` arrives at the offset where it
  // ended. In `+ =` the offsets differ, so both stay Alone without whitespace having to reset
  // anything.
  void push_punct(char ch, size_t lo) {
    // A punct directly after another one makes the first Joint.
    if (last_punct_ && last_punct_end_ == lo) out().back().set_spacing(Spacing::Joint);
    out().push_back(TokenTree::punct(ch, Spacing::Alone, span(lo, lo + 1)));
    last_punct_ = true;
    last_punct_end_ = lo + 1;
  }
  void push_literal(LitKind kind, size_t lo, size_t hi) {
    push(TokenTree::literal(kind, std::string(src_.substr(lo, hi - lo)), span(lo, hi)));
  }

  // Identifier characters from `p`; returns the end.
  size_t scan_ident(size_t p) const;
  bool ident_start_at(size_t p) const;
  // A suffix is any identifier glued to a literal, as in `1u8`, and becomes part of the literal's
  // text. Whether it names a real type is not checked here.
  size_t scan_suffix(size_t p) const { return ident_start_at(p) ? scan_ident(p) : p; }

  void lex_ident(size_t lo);
  void lex_number(size_t lo);
  void lex_quote(size_t lo);
  void lex_char_like(size_t lo, size_t body, EscapeMode mode);
  void lex_string(size_t lo, size_t quote, EscapeMode mode, LitKind kind);
  // `hash_at` is the position after the prefix letters (`r`, `br`, `cr`).
  bool lex_raw_string(size_t lo, size_t hash_at, LitKind kind);
  void lex_line_comment(size_t lo);
  void lex_block_comment(size_t lo);
  void push_doc(size_t lo, size_t hi, bool inner, std::string_view text);
  void open_group(Delimiter d, size_t lo);
  void close_group(Delimiter d, size_t lo);
  void finish_frame(Span close);
  void unknown(size_t lo);
  void check_escapes(std::string_view body, size_t body_lo, EscapeMode mode);

  std::string_view src_;
  const char* s_;
  size_t n_;
  size_t pos_ = 0;
  uint32_t file_;
  std::vector<Frame> frames_;
  std::vector<TokenTree> buf_;
  std::vector<LexError> errors_;
  // How many groups of each delimiter are open, indexed by `Delimiter`. It lets `close_group` tell
  // a stray closer from one that matches an outer group without searching the frames. The root
  // frame is not counted.
  size_t open_count_[3] = {0, 0, 0};
  // Valid only while the last tree in `buf_` is a punct, since `push_punct` changes that tree's
  // spacing in place.
  bool last_punct_ = false;
  size_t last_punct_end_ = 0;
};

bool Lexer::ident_start_at(size_t p) const {
  unsigned char c = at(p);
  if (c < 0x80) return (cls(c) & kIdStart) != 0;
  int len;
  int32_t cp = unicode::decode(src_, p, &len);
  return cp >= 0 && unicode::is_xid_start(static_cast<uint32_t>(cp));
}

// Returns `p` itself when no identifier character is there, and stops in front of invalid UTF-8,
// leaving it to whoever lexes the next token.
size_t Lexer::scan_ident(size_t p) const {
  while (p < n_) {
    unsigned char c = static_cast<unsigned char>(s_[p]);
    if (c < 0x80) {
      if (!(cls(c) & kIdCont)) break;
      ++p;
      continue;
    }
    int len;
    int32_t cp = unicode::decode(src_, p, &len);
    if (cp < 0 || !unicode::is_xid_continue(static_cast<uint32_t>(cp))) break;
    p += static_cast<size_t>(len);
  }
  return p;
}

LexResult Lexer::run() {
  // The root frame stays for the whole run, so a size of 1 means that no group is open.
  frames_.push_back(Frame{Delimiter::None, 0, 0});
  buf_.reserve(std::min<size_t>(n_ / 4 + 16, 1 << 16));
  if (n_ >= 3 && std::memcmp(s_, "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
  // A `#!` line that does not start an inner attribute is a shebang.
  if (file_ != 0 && n_ >= pos_ + 2 && s_[pos_] == '#' && s_[pos_ + 1] == '!') {
    size_t p = pos_ + 2;
    while (p < n_ && (s_[p] == ' ' || s_[p] == '\t')) ++p;
    // `#!/bin/sh` is skipped up to its newline, while `#![allow(x)]` and `#! [allow(x)]` are left
    // to be lexed as tokens.
    if (p >= n_ || s_[p] != '[') {
      const void* nl = std::memchr(s_ + pos_, '\n', n_ - pos_);
      pos_ = nl ? static_cast<size_t>(static_cast<const char*>(nl) - s_) : n_;
    }
  }
  while (pos_ < n_) {
    size_t lo = pos_;
    unsigned char c = static_cast<unsigned char>(s_[lo]);
    uint8_t k = cls(c);
    if (k & kSpace) {
      ++pos_;
      continue;
    }
    if (k & kIdStart) {
      lex_ident(lo);
      continue;
    }
    if (k & kDigit) {
      lex_number(lo);
      continue;
    }
    switch (c) {
      case '/':
        if (at(lo + 1) == '/') {
          lex_line_comment(lo);
          continue;
        }
        if (at(lo + 1) == '*') {
          lex_block_comment(lo);
          continue;
        }
        // A lone `/` is ordinary punctuation and goes on to the class test below the switch.
        break;
      case '\'': lex_quote(lo); continue;
      case '"': lex_string(lo, lo, EscapeMode::Str, LitKind::Str); continue;
      case '(': open_group(Delimiter::Parenthesis, lo); continue;
      case '[': open_group(Delimiter::Bracket, lo); continue;
      case '{': open_group(Delimiter::Brace, lo); continue;
      case ')': close_group(Delimiter::Parenthesis, lo); continue;
      case ']': close_group(Delimiter::Bracket, lo); continue;
      case '}': close_group(Delimiter::Brace, lo); continue;
      default: break;
    }
    if (k & kPunct) {
      push_punct(static_cast<char>(c), lo);
      ++pos_;
      continue;
    }
    if (c >= 0x80) {
      int len;
      int32_t cp = unicode::decode(src_, lo, &len);
      if (cp >= 0 && unicode::is_whitespace(static_cast<uint32_t>(cp))) {
        pos_ += static_cast<size_t>(len);
        continue;
      }
      if (cp >= 0 && unicode::is_xid_start(static_cast<uint32_t>(cp))) {
        lex_ident(lo);
        continue;
      }
    }
    unknown(lo);
  }
  // Whatever is still open at the end of the input.
  for (size_t i = 1; i < frames_.size(); ++i) {
    // Each open group gets its own error, outermost first. This has to happen before the frames
    // are closed, since closing pops them along with their opening offsets.
    const Frame& f = frames_[i];
    LexError e{span(f.open_lo, f.open_lo + 1), "this file contains an unclosed delimiter", {}};
    e.notes.push_back({span(n_, n_), std::string("the input ends here without a closing `") + close_char(f.delim) + "`"});
    errors_.push_back(std::move(e));
  }
  while (frames_.size() > 1) finish_frame(span(n_, n_));
  LexResult r;
  r.tokens = take_from(0);
  r.errors = std::move(errors_);
  return r;
}

void Lexer::unknown(size_t lo) {
  int len;
  int32_t cp = unicode::decode(src_, lo, &len);
  size_t hi = lo + static_cast<size_t>(len);
  // A run of the same bad character is one error.
  while (hi + static_cast<size_t>(len) <= n_ && std::memcmp(s_ + hi, s_ + lo, static_cast<size_t>(len)) == 0) {
    hi += static_cast<size_t>(len);
  }
  if (cp < 0) {
    error(lo, hi, "invalid UTF-8 in source");
  } else {
    std::string shown;
    uint32_t c = static_cast<uint32_t>(cp);
    if (unicode::is_printable(c) && !unicode::is_grapheme_extend(c)) {
      unicode::encode(c, shown);
    } else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", c);
      shown = buf;
    }
    error(lo, hi, "unknown start of token: " + shown);
  }
  pos_ = hi;
}

void Lexer::lex_ident(size_t lo) {
  unsigned char c = at(lo);
  unsigned char c1 = at(lo + 1);
  if (c == 'r' || c == 'b' || c == 'c') {
    // Tested before raw strings because both begin with `r#`. In `r#"x"#` the character after the
    // hash cannot start an identifier, so it falls through to the raw string case.
    if (c == 'r' && c1 == '#' && ident_start_at(lo + 2)) {
      size_t hi = scan_ident(lo + 2);
      std::string_view name = src_.substr(lo + 2, hi - lo - 2);
      if (is_reserved_raw_name(name)) error(lo, hi, cat({"`", name, "` cannot be a raw identifier"}));
      push(TokenTree::ident(name, span(lo, hi), true));
      pos_ = hi;
      return;
    }
    if (c == 'r' && (c1 == '"' || c1 == '#')) {
      if (lex_raw_string(lo, lo + 1, LitKind::RawStr)) return;
    } else if (c == 'b' && c1 == '\'') {
      lex_char_like(lo, lo + 2, EscapeMode::Byte);
      return;
    } else if (c == 'b' && c1 == '"') {
      lex_string(lo, lo + 1, EscapeMode::ByteStr, LitKind::ByteStr);
      return;
    } else if (c == 'c' && c1 == '"') {
      lex_string(lo, lo + 1, EscapeMode::CStr, LitKind::CStr);
      return;
    } else if ((c == 'b' || c == 'c') && c1 == 'r' && (at(lo + 2) == '"' || at(lo + 2) == '#')) {
      if (lex_raw_string(lo, lo + 2, c == 'b' ? LitKind::RawByteStr : LitKind::RawCStr)) return;
    }
  }
  // Reached by plain names such as `bar`, and also when `lex_raw_string` returns false: for `r#1`
  // the `r` becomes an identifier and the main loop goes on at `#`.
  size_t hi = scan_ident(lo);
  push(TokenTree::ident(src_.substr(lo, hi - lo), span(lo, hi), false));
  pos_ = hi;
}

void Lexer::lex_number(size_t lo) {
  size_t p = lo;
  unsigned base = 10;
  if (at(p) == '0') {
    unsigned char b = at(p + 1);
    if (b == 'x') base = 16;
    if (b == 'o') base = 8;
    if (b == 'b') base = 2;
  }
  if (base != 10) {
    p += 2;
    size_t digits_lo = p;
    bool any = false;
    while (p < n_) {
      unsigned char d = at(p);
      bool dec = (cls(d) & kDigit) != 0;
      bool hex = base == 16 && ((d | 0x20) >= 'a' && (d | 0x20) <= 'f');
      if (!dec && !hex && d != '_') break;
      if (d != '_') {
        any = true;
        // A letter gets this far only in base 16, so 10 can stand for every hex letter and still
        // pass the test. Decimal digits are accepted in any base and reported when too large, so
        // `0b12` stays one token with one error.
        unsigned v = dec ? d - '0' : 10;
        if (v >= base) error(p, p + 1, "invalid digit for a base " + std::to_string(base) + " literal");
      }
      ++p;
    }
    if (!any) error(lo, p, "no valid digits found for number");
    (void)digits_lo;
  } else {
    while (p < n_ && ((cls(at(p)) & kDigit) || at(p) == '_')) ++p;
  }
  bool is_float = false;
  auto exponent = [&](size_t e) -> size_t {
    // `e` at `e`; returns the end of the exponent, or `e` when what follows
    // is a suffix rather than an exponent.
    size_t q = e + 1;
    bool sign = at(q) == '+' || at(q) == '-';
    if (sign) ++q;
    size_t d = q;
    while (at(d) == '_') ++d;
    // `1em` has neither sign nor digit after the `e`, so `em` is a suffix and the number an
    // integer. After a sign or an underscore it can only be a broken exponent, so `1e+` is an
    // error.
    if (!(cls(at(d)) & kDigit)) {
      if (!sign && d == q) return e;
      error(lo, d, "expected at least one digit in exponent");
      return d;
    }
    while (d < n_ && ((cls(at(d)) & kDigit) || at(d) == '_')) ++d;
    return d;
  };
  unsigned char c = at(p);
  // The dot belongs to the number only when neither another dot nor a name follows: `1.5` and `1.`
  // are floats, while `1..2` is a range and `1.max(2)` a method call on an integer.
  if (c == '.' && at(p + 1) != '.' && !ident_start_at(p + 1)) {
    is_float = true;
    ++p;
    if (cls(at(p)) & kDigit) {
      while (p < n_ && ((cls(at(p)) & kDigit) || at(p) == '_')) ++p;
      if ((at(p) | 0x20) == 'e') p = exponent(p);
    }
  } else if (base == 10 && (c | 0x20) == 'e') {
    // An unchanged position means that the `e` began a suffix, so the literal stays an integer.
    size_t q = exponent(p);
    if (q != p) {
      is_float = true;
      p = q;
    }
  }
  if (is_float && base != 10) {
    error(lo, p, std::string(base == 16 ? "hexadecimal" : base == 8 ? "octal" : "binary") +
                     " float literal is not supported");
  }
  p = scan_suffix(p);
  push_literal(is_float ? LitKind::Float : LitKind::Integer, lo, p);
  pos_ = p;
}

// Fault offsets are relative to the body, hence `body_lo` is added to point into the source.
void Lexer::check_escapes(std::string_view body, size_t body_lo, EscapeMode mode) {
  std::vector<EscapeError> errs;
  if (unescape(body, mode, nullptr, &errs)) return;
  for (auto& e : errs) error(body_lo + e.offset, body_lo + e.offset + e.length, std::move(e.message));
}

void Lexer::lex_quote(size_t lo) {
  size_t p = lo + 1;
  if (p < n_ && s_[p] != '\\') {
    int len;
    int32_t cp = unicode::decode(src_, p, &len);
    bool starts_name = cp >= 0 && (unicode::is_xid_start(static_cast<uint32_t>(cp)) || cp == '_' ||
                                   (cls(at(p)) & kDigit));
    // A quote right after one character makes a literal, as in `'a'`; without it, as in `'a`, this
    // is a lifetime. Digits count as names here so that `'1a` is reported as a bad lifetime and
    // not as an unterminated literal.
    if (starts_name && at(p + static_cast<size_t>(len)) != '\'') {
      bool raw = at(p) == 'r' && at(p + 1) == '#' && ident_start_at(p + 2);
      size_t name_lo = raw ? p + 2 : p;
      size_t hi = scan_ident(name_lo);
      if (at(hi) == '\'') {
        // `'ab'`: a character literal with too much in it.
        error(lo, hi + 1, "character literal may only contain one codepoint");
        hi = scan_suffix(hi + 1);
        push_literal(LitKind::Char, lo, hi);
        pos_ = hi;
        return;
      }
      std::string_view name = src_.substr(name_lo, hi - name_lo);
      if (cls(at(p)) & kDigit) error(lo, hi, "lifetimes cannot start with a number");
      if (raw && is_reserved_raw_name(name)) error(lo, hi, cat({"`", name, "` cannot be a raw lifetime"}));
      // A lifetime is two trees, a Joint `'` and an identifier. The spacing is set by hand because
      // only a following punct would make it Joint. Going through `push_punct` also makes the `&`
      // of `&'a` Joint.
      push_punct('\'', lo);
      out().back().set_spacing(Spacing::Joint);
      push(TokenTree::ident(name, span(p, hi), raw));
      pos_ = hi;
      return;
    }
  }
  lex_char_like(lo, p, EscapeMode::Char);
}

// `body` is the offset just after the opening quote and `lo` that of the whole token, including a
// `b` prefix. Every path pushes one literal, even a faulty one, so the tokens after it keep their
// context.
void Lexer::lex_char_like(size_t lo, size_t body, EscapeMode mode) {
  const bool byte = mode == EscapeMode::Byte;
  size_t p = body;
  if (at(p) == '\'' && p < n_) {
    error(lo, p + 1, byte ? "empty byte literal" : "empty character literal");
    size_t hi = scan_suffix(p + 1);
    push_literal(byte ? LitKind::Byte : LitKind::Char, lo, hi);
    pos_ = hi;
    return;
  }
  // One character then the quote is the common case; anything longer is
  // scanned to the closing quote on the same line.
  bool closed = false;
  while (p < n_) {
    unsigned char c = at(p);
    if (c == '\'' && p > body) {
      closed = true;
      break;
    }
    if (c == '\\') {
      // Skips the escaped character too, so the middle quote of `'\''` does not close the literal.
      // A backslash as the last byte takes `p` one past the end, which is why it is clamped below.
      p += 2;
      continue;
    }
    // A slash is accepted only as the first character: `'/'` is a literal, but in `'+// note` the
    // scan stops before the comment, which is then lexed as one.
    if (c == '/' && p > body) break;
    if (c == '\n' && at(p + 1) != '\'') break;
    ++p;
  }
  if (!closed) {
    p = std::min(p, n_);
    error(lo, p, byte ? "unterminated byte constant" : "unterminated character literal");
    push_literal(byte ? LitKind::Byte : LitKind::Char, lo, p);
    pos_ = p;
    return;
  }
  std::string_view text = src_.substr(body, p - body);
  std::string value;
  std::vector<EscapeError> errs;
  if (unescape(text, mode, &value, &errs)) {
    int len;
    // The value is one character when decoding its first one uses up all its bytes. The comma
    // operator makes sure `len` is set before it is compared.
    bool one = !value.empty() && (unicode::decode(value, 0, &len), static_cast<size_t>(len) == value.size());
    if (byte) one = value.size() == 1;
    if (!one) error(lo, p + 1, byte ? "byte literal may only contain one byte" : "character literal may only contain one codepoint");
  } else {
    for (auto& e : errs) error(body + e.offset, body + e.offset + e.length, std::move(e.message));
  }
  size_t hi = scan_suffix(p + 1);
  push_literal(byte ? LitKind::Byte : LitKind::Char, lo, hi);
  pos_ = hi;
}

void Lexer::lex_string(size_t lo, size_t quote, EscapeMode mode, LitKind kind) {
  size_t p = quote + 1;
  // Bodies of plain ASCII without backslash or CR skip the escape check. C strings always take it,
  // since a NUL byte passes the scan below unnoticed.
  bool check = mode == EscapeMode::CStr;
  bool closed = false;
  while (p < n_) {
    // Jump to the next byte that matters.
    const char* q = s_ + p;
    const char* end = s_ + n_;
    while (q < end && *q != '"' && *q != '\\' && *q != '\r' && static_cast<unsigned char>(*q) < 0x80) ++q;
    p = static_cast<size_t>(q - s_);
    if (p >= n_) break;
    char c = s_[p];
    if (c == '"') {
      closed = true;
      break;
    }
    check = true;
    // A backslash takes the next byte with it, so `\"` does not end the string. Stepping through a
    // multi-byte character one byte at a time is fine, as none of its bytes can equal a quote or a
    // backslash.
    p += c == '\\' ? 2 : 1;
  }
  if (!closed) {
    // Indexed by the order of `EscapeMode`. The empty entries are Char and Byte, which go through
    // `lex_char_like` instead.
    static const char* const kWhat[] = {"unterminated double quote string", "", "unterminated double quote byte string", "",
                                        "unterminated C string"};
    error(lo, n_, kWhat[static_cast<int>(mode)]);
    push_literal(kind, lo, n_);
    pos_ = n_;
    return;
  }
  if (check) check_escapes(src_.substr(quote + 1, p - quote - 1), quote + 1, mode);
  size_t hi = scan_suffix(p + 1);
  push_literal(kind, lo, hi);
  pos_ = hi;
}

// Returns false when no raw string starts here, with nothing pushed and `pos_` unmoved, so the
// caller can lex the prefix as an identifier. True means a literal was pushed, even if it was
// unterminated.
bool Lexer::lex_raw_string(size_t lo, size_t hash_at, LitKind kind) {
  size_t p = hash_at;
  while (p < n_ && s_[p] == '#') ++p;
  size_t hashes = p - hash_at;
  if (at(p) != '"' || p >= n_) {
    if (hashes == 0) return false;
    // `r#` before something that is neither a quote nor an identifier.
    error(lo, std::min(p + 1, n_), "found invalid character; only `#` is allowed in raw string delimitation");
    return false;
  }
  if (hashes > 255) error(lo, p, "too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols");
  size_t body = p + 1;
  size_t q = body;
  size_t close = std::string_view::npos;
  while (q < n_) {
    const void* hit = std::memchr(s_ + q, '"', n_ - q);
    if (!hit) break;
    size_t at_q = static_cast<size_t>(static_cast<const char*>(hit) - s_);
    // The close is a quote followed by as many hashes as the opening had. In `r##"a"#b"##` the
    // quote after `a` has only one, so the search resumes just behind it.
    size_t h = 0;
    while (h < hashes && at_q + 1 + h < n_ && s_[at_q + 1 + h] == '#') ++h;
    if (h == hashes) {
      close = at_q;
      break;
    }
    q = at_q + 1;
  }
  if (close == std::string_view::npos) {
    error(lo, n_, kind == LitKind::RawStr ? "unterminated raw string" : kind == LitKind::RawByteStr ? "unterminated raw byte string" : "unterminated raw C string");
    push_literal(kind, lo, n_);
    pos_ = n_;
    return true;
  }
  for (size_t i = body; i < close; ++i) {
    unsigned char c = static_cast<unsigned char>(s_[i]);
    // A CR is accepted only as part of a CRLF that lies inside the body.
    if (c == '\r' && (i + 1 >= close || s_[i + 1] != '\n')) error(i, i + 1, "bare CR not allowed in raw string");
    if (c >= 0x80 && kind == LitKind::RawByteStr) {
      error(i, i + 1, "non-ASCII character in raw byte string literal");
      break;
    }
    if (c == 0 && kind == LitKind::RawCStr) error(i, i + 1, "null characters in C string literals are not supported");
  }
  // Token texts are UTF-8; a raw body is the only text taken unchecked.
  if (kind != LitKind::RawByteStr) {
    size_t bad = bad_utf8_at(src_.substr(body, close - body));
    if (bad != std::string_view::npos) error(body + bad, body + bad + 1, "invalid UTF-8 in literal");
  }
  size_t hi = scan_suffix(close + 1 + hashes);
  push_literal(kind, lo, hi);
  pos_ = hi;
  return true;
}

void Lexer::lex_line_comment(size_t lo) {
  const void* nl = std::memchr(s_ + lo, '\n', n_ - lo);
  size_t end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - s_) : n_;
  // The newline is left for the main loop, which skips it as whitespace.
  pos_ = end;
  unsigned char c2 = at(lo + 2);
  bool outer = c2 == '/' && at(lo + 3) != '/' && lo + 2 < end;
  bool inner = c2 == '!' && lo + 2 < end;
  if (!outer && !inner) return;
  size_t text_end = end;
  // With CRLF line ends the CR belongs to the line break, not to the documentation text.
  if (text_end > lo + 3 && s_[text_end - 1] == '\r') --text_end;
  push_doc(lo, end, inner, src_.substr(lo + 3, text_end - (lo + 3)));
}

void Lexer::lex_block_comment(size_t lo) {
  size_t p = lo + 2;
  int depth = 1;
  while (p < n_) {
    const char* q = s_ + p;
    const char* end = s_ + n_;
    while (q < end && *q != '*' && *q != '/') ++q;
    p = static_cast<size_t>(q - s_);
    if (p >= n_) break;
    if (s_[p] == '*' && at(p + 1) == '/') {
      p += 2;
      if (--depth == 0) break;
    } else if (s_[p] == '/' && at(p + 1) == '*') {
      p += 2;
      ++depth;
    } else {
      ++p;
    }
  }
  if (depth != 0) {
    error(lo, n_, "unterminated block comment");
    pos_ = n_;
    return;
  }
  pos_ = p;
  // `/**` and `/*!` are docs; `/***`, `/**/` and `/*!*/`-like empties too
  // but `/***/` is not.
  unsigned char c2 = at(lo + 2);
  bool outer = c2 == '*' && at(lo + 3) != '*' && p - lo > 4;
  bool inner = c2 == '!';
  if (!outer && !inner) return;
  push_doc(lo, p, inner, src_.substr(lo + 3, p - 2 - (lo + 3)));
}

// Writes a doc comment as the attribute it stands for: `/// x` becomes `#[doc = " x"]`, and `//!
// x` becomes `#![doc = " x"]`. Every tree gets the span of the whole comment. `text` must be a
// view into the source, because error offsets are computed from its data pointer.
void Lexer::push_doc(size_t lo, size_t hi, bool inner, std::string_view text) {
  Span sp = span(lo, hi);
  if (size_t bad = bad_utf8_at(text); bad != std::string_view::npos) {
    size_t at = static_cast<size_t>(text.data() - s_) + bad;
    error(at, at + 1, "invalid UTF-8 in doc comment");
  }
  // Sources come with CRLF made LF (as the compiler loads them): a CR left
  // is a bare one.
  for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
    size_t at = static_cast<size_t>(text.data() - s_) + cr;
    error(at, at + 1, "bare CR not allowed in doc-comment");
  }
  // The trees below go straight into the buffer, so the punct state has to be cleared by hand.
  last_punct_ = false;
  out().push_back(TokenTree::punct('#', inner ? Spacing::Joint : Spacing::Alone, sp));
  if (inner) out().push_back(TokenTree::punct('!', Spacing::Alone, sp));
  TokenStream body;
  body.reserve(3);
  body.push(TokenTree::ident("doc", sp));
  body.push(TokenTree::punct('=', Spacing::Alone, sp));
  body.push(make_str_literal(text, sp));
  out().push_back(TokenTree::group(Delimiter::Bracket, std::move(body), sp, sp));
}

void Lexer::open_group(Delimiter d, size_t lo) {
  pos_ = lo + 1;
  // The root frame is included in the size, so exactly `kMaxDepth` groups can be open and the next
  // one is refused.
  if (frames_.size() > kMaxDepth) {
    error(lo, lo + 1, "delimiters nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)");
    // Give up on the rest: what is open gets closed quietly.
    pos_ = n_;
    while (frames_.size() > 1) finish_frame(span(lo, lo));
    return;
  }
  last_punct_ = false;
  ++open_count_[static_cast<int>(d)];
  frames_.push_back(Frame{d, lo, buf_.size()});
}

// Must not be called on the root frame; callers check the frame count or know that a matching
// group is open. `close` is an empty span when the group ends without a delimiter of its own.
void Lexer::finish_frame(Span close) {
  Frame f = frames_.back();
  frames_.pop_back();
  --open_count_[static_cast<int>(f.delim)];
  last_punct_ = false;
  TokenStream inner = take_from(f.start);
  buf_.push_back(TokenTree::group(f.delim, std::move(inner), span(f.open_lo, f.open_lo + 1), close));
}

void Lexer::close_group(Delimiter d, size_t lo) {
  pos_ = lo + 1;
  last_punct_ = false;
  std::string shown = std::string("`") + close_char(d) + "`";
  if (frames_.size() == 1) {
    error(lo, lo + 1, "unexpected closing delimiter: " + shown);
    return;
  }
  const Frame& top = frames_.back();
  if (top.delim == d) {
    finish_frame(span(lo, lo + 1));
    return;
  }
  LexError e{span(lo, lo + 1), "mismatched closing delimiter: " + shown, {}};
  e.notes.push_back({span(top.open_lo, top.open_lo + 1), std::string("unclosed delimiter `") + open_char(top.delim) + "`"});
  errors_.push_back(std::move(e));
  // In `(a]` no bracket is open, so `]` closes the parenthesis. In `([a)` a parenthesis is open
  // further out, so the bracket group ends first and `)` then closes its own group.
  if (open_count_[static_cast<int>(d)] == 0) {
    // Most likely a typo for the right close: it closes the innermost group.
    finish_frame(span(lo, lo + 1));
    return;
  }
  // It closes an outer group: the groups inside it end here.
  while (frames_.back().delim != d) finish_frame(span(lo, lo));
  finish_frame(span(lo, lo + 1));
}

}  // namespace

// A lexer serves one run only: `run` does not reset its position or buffers, so each call builds a
// new one.
LexResult lex(std::string_view text, uint32_t file) { return Lexer(text, file).run(); }

}  // namespace tessoc

/*
 * Walks a token stream for the parser, one token tree at a time. The peek methods test tokens
 * without moving, the eat methods step past a match or leave the position alone, and the expect
 * methods build on them or on peek and fail with a spanned error on a mismatch. A group's contents
 * are read through a nested cursor that shares the same ParseState, which is where unread tokens
 * and the current nesting depth are recorded.
 */
#include "syntax/cursor.h"

#include <cstdint>
#include <initializer_list>

namespace tessoc::syntax {

namespace {

// An identifier of up to 8 bytes as one integer, so a keyword test is a few
// integer compares instead of string compares against the whole list.
constexpr uint64_t pack(std::string_view s) {
  // The first character lands in the lowest byte, so "as" packs to 0x7361. Text over 8 bytes would
  // shift by 64 or more, which is undefined, so callers check the length first.
  uint64_t v = 0;
  for (size_t i = 0; i < s.size(); ++i) v |= uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
  return v;
}

// consteval makes the compiler pack the keyword lists, leaving only the input to pack at run time.
consteval uint64_t kw(std::string_view s) { return pack(s); }

bool any_of(uint64_t v, std::initializer_list<uint64_t> set) {
  for (uint64_t k : set) {
    if (v == k) return true;
  }
  return false;
}

}  // namespace

// Strict and reserved keywords of the 2021 edition; weak ones (`union`,
// `auto`, `default`, `macro_rules`, `raw`, `safe`) stay identifiers.
bool is_keyword(std::string_view text) {
  // This bound also protects pack(). `_` is too short to count as a keyword here, so expect_ident
  // tests for it separately.
  if (text.size() < 2 || text.size() > 8) return false;
  uint64_t v = pack(text);
  switch (text.size()) {
    case 2:
      return any_of(v, {kw("as"), kw("do"), kw("fn"), kw("if"), kw("in")});
    case 3:
      return any_of(v, {kw("box"), kw("dyn"), kw("for"), kw("let"), kw("mod"), kw("mut"), kw("pub"), kw("ref"),
                        kw("try"), kw("use")});
    case 4:
      return any_of(v, {kw("Self"), kw("else"), kw("enum"), kw("impl"), kw("loop"), kw("move"), kw("priv"),
                        kw("self"), kw("true"), kw("type")});
    case 5:
      return any_of(v, {kw("async"), kw("await"), kw("break"), kw("const"), kw("crate"), kw("false"), kw("final"),
                        kw("macro"), kw("match"), kw("super"), kw("trait"), kw("where"), kw("while"), kw("yield")});
    case 6:
      return any_of(v, {kw("become"), kw("extern"), kw("return"), kw("static"), kw("struct"), kw("typeof"),
                        kw("unsafe")});
    case 7:
      return any_of(v, {kw("unsized"), kw("virtual")});
    default:
      return any_of(v, {kw("abstract"), kw("continue"), kw("override")});
  }
}

const TokenTree& ParseCursor::next() {
  if (at_end()) fail("expected token");
  return (*stream_)[pos_++];
}

Span ParseCursor::cursor_span() const {
  const TokenTree* t = peek();
  // At the end there is no token to point to, so end_ stands in. For a group only the opening
  // delimiter is marked, not its whole contents.
  if (!t) return end_;
  return t->is_group() ? t->open_span() : t->span();
}

SpannedError ParseCursor::make_error(std::string_view message) const {
  if (at_end()) return SpannedError(end_, "unexpected end of input, " + std::string(message));
  return SpannedError(cursor_span(), std::string(message));
}

// Each character is its own token, and all but the last must be Joint, so `: :` does not match
// "::". The last token's spacing is not checked, so "=" also matches the start of `==`; test
// longer operators first.
bool ParseCursor::peek_punct(std::string_view p, size_t n) const {
  for (size_t i = 0; i < p.size(); ++i) {
    const TokenTree* t = peek(n + i);
    if (!t || !t->is_punct(p[i])) return false;
    if (i + 1 < p.size() && t->spacing() != Spacing::Joint) return false;
  }
  return true;
}

bool ParseCursor::peek_keyword(std::string_view kw, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_keyword(kw);
}

// A raw identifier such as `r#fn` counts even though its text is a keyword.
bool ParseCursor::peek_ident(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_ident() && (t->is_raw() || !is_keyword(t->ident_text()));
}

bool ParseCursor::peek_group(Delimiter d, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_group(d);
}

// The identifier may be a keyword, which lets `'static` through.
bool ParseCursor::peek_lifetime(size_t n) const {
  const TokenTree* t = peek(n);
  const TokenTree* u = peek(n + 1);
  return t && t->is_punct('\'') && t->spacing() == Spacing::Joint && u && u->is_ident();
}

// All or nothing: on a mismatch neither the position nor `out` changes. Matched tokens are
// appended to what `out` already holds.
bool ParseCursor::eat_punct(std::string_view p, std::vector<TokenTree>* out) {
  if (!peek_punct(p)) return false;
  if (out) out->reserve(out->size() + p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    if (out) out->push_back((*stream_)[pos_]);
    ++pos_;
  }
  return true;
}

std::optional<TokenTree> ParseCursor::eat_punct1(char c) {
  const TokenTree* t = peek();
  if (!t || !t->is_punct(c)) return std::nullopt;
  ++pos_;
  return *t;
}

std::optional<TokenTree> ParseCursor::eat_keyword(std::string_view kw) {
  if (!peek_keyword(kw)) return std::nullopt;
  return (*stream_)[pos_++];
}

std::vector<TokenTree> ParseCursor::expect_punct(std::string_view p) {
  std::vector<TokenTree> out;
  if (!eat_punct(p, &out)) fail("expected `" + std::string(p) + "`");
  return out;
}

TokenTree ParseCursor::expect_punct1(char c) {
  auto t = eat_punct1(c);
  if (!t) fail(std::string("expected `") + c + "`");
  // Relies on fail() not returning, since `t` is empty on a mismatch.
  return *t;
}

TokenTree ParseCursor::expect_keyword(std::string_view kw) {
  auto t = eat_keyword(kw);
  if (!t) fail("expected `" + std::string(kw) + "`");
  return *t;
}

TokenTree ParseCursor::expect_ident() {
  const TokenTree* t = peek();
  if (!t || !t->is_ident()) fail("expected identifier");
  if (!t->is_raw() && is_keyword(t->ident_text()))
    fail("expected identifier, found keyword `" + std::string(t->ident_text()) + "`");
  // Places that take `_` (`const _`, `as _`) check for it before calling.
  if (t->is_keyword("_")) fail("expected identifier, found reserved identifier `_`");
  ++pos_;
  return *t;
}

// Unlike expect_ident, this also takes keywords and `_`.
TokenTree ParseCursor::expect_any_ident() {
  const TokenTree* t = peek();
  if (!t || !t->is_ident()) fail("expected identifier");
  ++pos_;
  return *t;
}

// Running out of tokens is reported at the closing delimiter. The group's address is kept, so the
// group must outlive this cursor.
GroupCursor::GroupCursor(const TokenTree& group, ParseState& state)
    : ParseCursor(group.stream(), state, group.close_span(), group.delimiter()), group_(&group) {}

GroupCursor::~GroupCursor() {
  if (!armed_ || at_end()) return;
  ParseState& st = state();
  // Recorded rather than thrown, because a destructor may run during unwinding. The first record
  // stays, so an inner group's leftover wins over that of the group around it.
  if (!st.leftover) st.leftover = SpannedMessage{cursor_span(), leftover_message(delimiter())};
}

std::string leftover_message(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return "unexpected token, expected `)`";
    case Delimiter::Bracket:
      return "unexpected token, expected `]`";
    case Delimiter::Brace:
      return "unexpected token, expected `}`";
    case Delimiter::None:
      break;
  }
  return "unexpected token";
}

DepthGuard::DepthGuard(const ParseCursor& c) : state_(&c.state()) {
  if (++state_->depth > kMaxDepth) {
    // A constructor that throws gets no destructor call, so the increment is undone here. A depth
    // of exactly kMaxDepth is still accepted.
    --state_->depth;
    throw SpannedError(c.cursor_span(), "nesting too deep");
  }
}

}  // namespace tessoc::syntax

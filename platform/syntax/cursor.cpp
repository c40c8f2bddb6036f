/*
 * Moves a cursor over a token stream while hiding groups with the None delimiter, and builds on
 * that the peek, eat and expect operations of the parser. The current place is stream_ and pos_,
 * with frames_ holding the way back out of each invisible group entered. After each move settle()
 * restores the rule the rest relies on: the cursor stands at a token that is not an invisible
 * group, or at the end of the whole input. Peeks leave that place alone; the eat calls test with a
 * peek and then step, and the expect calls turn a failed match into a thrown error. Cursors of one
 * parse share a ParseState, where group cursors record leftovers and depth guards count nesting.
 */
#include "syntax/cursor.h"

#include <cstdint>
#include <initializer_list>

namespace tessoc::syntax {

namespace {

// An identifier of up to 8 bytes as one integer, so a keyword test is a few
// integer compares instead of string compares against the whole list.
constexpr uint64_t pack(std::string_view s) {
  // The first character lands in the lowest byte: "as" gives 0x61 | 0x73 << 8 = 0x7361. Text over
  // 8 bytes would shift by 64 or more, which is undefined, so callers bound the length first.
  uint64_t v = 0;
  for (size_t i = 0; i < s.size(); ++i) v |= uint64_t(static_cast<unsigned char>(s[i])) << (8 * i);
  return v;
}

// Evaluated at compile time, so a listed word longer than 8 bytes fails to compile.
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
  // Keeps pack() within its 8 bytes. It also means `_` is not a keyword here, which is why
  // expect_ident tests for it separately.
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
  // The reference is into the stream, not the cursor, so it outlives the step below, which may
  // switch stream_.
  const TokenTree& t = (*stream_)[pos_];
  step();
  return t;
}

// How far past what is asked the stretch of plain tokens is extended, so
// that a sequence of peek(1), step() seldom leaves the inline path.
constexpr size_t kCleanAhead = 32;

void ParseCursor::settle() {
  for (;;) {
    if (pos_ < stream_->size()) {
      const TokenTree& t = (*stream_)[pos_];
      if (!t.is_group(Delimiter::None)) break;
      // Only the first group entered in this run sets fresh_, so it names the outermost one; those
      // nested at its start lie above it in frames_.
      if (fresh_ == kNoGroup) fresh_ = frames_.size();
      frames_.push_back(Frame{stream_, pos_});
      stream_ = &t.stream();
      pos_ = 0;
    } else if (!frames_.empty()) {
      Frame f = frames_.back();
      // After the pop, frames_.size() is the index of the group just left. For `None{} None{a} c`,
      // the empty group sets fresh_ to 0 and is cleared here, then the second sets it to 0 again
      // and the cursor stops at `a`.
      frames_.pop_back();
      // Left with nothing read: it held nothing, and starts nothing here.
      if (fresh_ == frames_.size()) fresh_ = kNoGroup;
      stream_ = f.stream;
      pos_ = f.pos + 1;
    } else {
      break;
    }
  }
  // The old bound may index another stream, so it restarts at pos_ each time.
  clean_end_ = pos_;
  extend_clean(pos_ + kCleanAhead);
}

void ParseCursor::extend_clean(size_t to) const {
  const size_t size = stream_->size();
  // Resumes at the old bound, so tokens already checked are not looked at again.
  size_t k = clean_end_;
  while (k < to && k < size && !(*stream_)[k].is_group(Delimiter::None)) ++k;
  clean_end_ = k;
}

const TokenTree* ParseCursor::peek_far(size_t n) const {
  // Most lookahead stays in the stream being read: extend the stretch known
  // to hold no invisible group, so that a scan with growing n stays linear.
  const size_t i = pos_ + n;
  // peek() comes here only when pos_ + n is at or past clean_end_, so if that bound is the end of
  // the outermost stream there is no such token.
  const bool to_end = clean_end_ >= stream_->size();  // nothing but plain tokens to the end
  if (to_end && frames_.empty()) return nullptr;
  if (!to_end) {
    extend_clean(i + kCleanAhead);
    if (i < clean_end_) return &(*stream_)[i];
    if (clean_end_ >= stream_->size() && frames_.empty()) return nullptr;
  }
  // Across group boundaries: walk n tokens on as step() would, groups
  // entered on the way on a stack of their own.
  const TokenStream* s = stream_;
  size_t p = pos_;
  size_t up = frames_.size();
  // Lookahead must not move the cursor, so frames_ is only read, through the index `up`, and
  // groups entered ahead go on this stack. At `a` in `None{a} b`, n = 1 runs off the inner stream,
  // takes frames_[0] and resumes at index 0 + 1, which is `b`.
  std::vector<Frame> down;
  for (size_t left = n; left > 0; --left) {
    if (p >= s->size()) return nullptr;
    ++p;
    for (;;) {
      if (p < s->size()) {
        const TokenTree& t = (*s)[p];
        if (!t.is_group(Delimiter::None)) break;
        down.push_back(Frame{s, p});
        s = &t.stream();
        p = 0;
      } else if (!down.empty()) {
        s = down.back().stream;
        p = down.back().pos + 1;
        down.pop_back();
      } else if (up > 0) {
        --up;
        s = frames_[up].stream;
        p = frames_[up].pos + 1;
      } else {
        break;
      }
    }
  }
  return p < s->size() ? &(*s)[p] : nullptr;
}

const TokenTree* ParseCursor::eat_invisible_group() {
  if (fresh_ == kNoGroup) return nullptr;
  const Frame f = frames_[fresh_];
  // Drops the nested groups entered at the same place as well, since they lie inside the one being
  // consumed. Frames below fresh_ stay, and settle() leaves them if this group was their last
  // token.
  frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(fresh_), frames_.end());
  fresh_ = kNoGroup;
  stream_ = f.stream;
  pos_ = f.pos + 1;
  settle();
  return &(*f.stream)[f.pos];
}

size_t ParseCursor::position() const {
  if (frames_.empty()) return pos_;
  // In `x None{a b} y`, the position is 1 at `a` while the group is fresh, and 2 at both `b` and
  // `y`.
  return fresh_ == 0 ? frames_[0].pos : frames_[0].pos + 1;
}

void ParseCursor::set_position(size_t p) {
  frames_.clear();
  fresh_ = kNoGroup;
  stream_ = base_;
  pos_ = p < base_->size() ? p : base_->size();
  settle();
}

void ParseCursor::skip_rest() {
  frames_.clear();
  fresh_ = kNoGroup;
  stream_ = base_;
  pos_ = base_->size();
  // Stands in for settle(): with no frames and the bound at the end, peek() returns null.
  clean_end_ = pos_;
}

Span ParseCursor::cursor_span() const {
  const TokenTree* t = peek();
  if (!t) return end_;
  return t->is_group() ? t->open_span() : t->span();
}

SpannedError ParseCursor::make_error(std::string_view message) const {
  if (at_end()) return SpannedError(end_, "unexpected end of input, " + std::string(message));
  return SpannedError(cursor_span(), std::string(message));
}

bool ParseCursor::peek_punct(std::string_view p, size_t n) const {
  if (p.empty()) return true;
  const TokenTree* t = peek(n);
  for (size_t i = 0;;) {
    if (!t || !t->is_punct(p[i])) return false;
    if (++i == p.size()) return true;
    // Every character but the last must be joint with the next, so `- >` does not match "->". The
    // spacing of the last is not checked: "=" also matches the start of `==`, so callers must try
    // longer operators first.
    if (t->spacing() != Spacing::Joint) return false;
    t = peek(n + i);
  }
}

bool ParseCursor::peek_keyword(std::string_view kw, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_keyword(kw);
}

bool ParseCursor::peek_ident(size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_ident() && (t->is_raw() || !is_keyword(t->ident_text()));
}

bool ParseCursor::peek_group(Delimiter d, size_t n) const {
  const TokenTree* t = peek(n);
  return t && t->is_group(d);
}

bool ParseCursor::peek_lifetime(size_t n) const {
  const TokenTree* t = peek(n);
  const TokenTree* u = peek(n + 1);
  return t && t->is_punct('\'') && t->spacing() == Spacing::Joint && u && u->is_ident();
}

bool ParseCursor::eat_punct(std::string_view p, std::vector<TokenTree>* out) {
  if (!peek_punct(p)) return false;
  if (out) out->reserve(out->size() + p.size());
  for (size_t i = 0; i < p.size(); ++i) {
    // The match above guarantees a token here, and step() settles after each one, so this holds
    // even when the sequence crosses a group boundary.
    if (out) out->push_back((*stream_)[pos_]);
    step();
  }
  return true;
}

std::optional<TokenTree> ParseCursor::eat_punct1(char c) {
  const TokenTree* t = peek();
  // Spacing is ignored, so this can take the first `>` of a joint `>>` and leave the second.
  if (!t || !t->is_punct(c)) return std::nullopt;
  TokenTree out = *t;
  step();
  return out;
}

std::optional<TokenTree> ParseCursor::eat_keyword(std::string_view kw) {
  if (!peek_keyword(kw)) return std::nullopt;
  TokenTree out = (*stream_)[pos_];
  step();
  return out;
}

std::vector<TokenTree> ParseCursor::expect_punct(std::string_view p) {
  std::vector<TokenTree> out;
  // A failed match consumes nothing, so the error points at the first token of the sequence.
  if (!eat_punct(p, &out)) fail("expected `" + std::string(p) + "`");
  return out;
}

TokenTree ParseCursor::expect_punct1(char c) {
  auto t = eat_punct1(c);
  if (!t) fail(std::string("expected `") + c + "`");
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
  // Raw identifiers skip this test: `r#type` is accepted where `type` is refused.
  if (!t->is_raw() && is_keyword(t->ident_text()))
    fail("expected identifier, found keyword `" + std::string(t->ident_text()) + "`");
  // Places that take `_` (`const _`, `as _`) check for it before calling.
  if (t->is_keyword("_")) fail("expected identifier, found reserved identifier `_`");
  TokenTree out = *t;
  step();
  return out;
}

TokenTree ParseCursor::expect_any_ident() {
  const TokenTree* t = peek();
  if (!t || !t->is_ident()) fail("expected identifier");
  TokenTree out = *t;
  step();
  return out;
}

// The closing span becomes the end span, so running out of tokens is reported at the closing
// delimiter. Only the address of the group is kept, so it must outlive the cursor.
GroupCursor::GroupCursor(const TokenTree& group, ParseState& state)
    : ParseCursor(group.stream(), state, group.close_span(), group.delimiter()), group_(&group) {}

GroupCursor::~GroupCursor() {
  if (!armed_ || at_end()) return;
  ParseState& st = state();
  // Nested cursors are destroyed innermost first, so the inner leftover is recorded and an outer
  // one does not replace it.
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
    // The destructor does not run when the constructor throws, so the count is undone here. With a
    // limit of 256, the 257th guard alive at once throws.
    --state_->depth;
    throw SpannedError(c.cursor_span(), "nesting too deep");
  }
}

}  // namespace tessoc::syntax

// ParseCursor: a position in a token stream, and the scope that owns a parse.
//
// Invisible groups. A fragment that a macro_rules! macro passes on (`$vis`,
// `$t:ty`, `$e:expr`, `$lit:literal`, ...: all kinds but identifiers and
// `tt`s) reaches a macro wrapped in a group with the `None` delimiter. The
// cursor reads through such groups as the compiler's parser and syn do:
// peek() and the eat/expect family never see one, only the tokens inside
// (an empty group, an empty `$vis`, is nothing at all), so every rule of
// the grammar takes a fragment where its tokens may stand. The rules that
// keep a fragment as one node (a type, an expression operand, a pattern)
// ask first with peek_invisible_group / eat_invisible_group.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tokens/error.h"
#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc::syntax {

// Nesting deeper than this (types, expressions, patterns, groups) is refused
// with "nesting too deep" instead of risking the stack.
inline constexpr int kMaxDepth = 256;

// State shared by every cursor of one parse: the first group whose contents
// were left unread, and the current nesting depth.
struct ParseState {
  std::optional<SpannedMessage> leftover;
  int depth = 0;
  // Set by item_extent: bodies (blocks, item lists, fields, variants) are
  // taken as single groups, unread, so that finding an item's end costs
  // its header only.
  bool bodies_unread = false;
};

class ParseCursor {
 public:
  ParseCursor(const TokenStream& stream, ParseState& state, Span end = Span::call_site(),
              Delimiter delim = Delimiter::None)
      : base_(&stream), stream_(&stream), state_(&state), end_(end), delim_(delim) {
    settle();
  }

  // The n-th unread token, or null past the end.
  const TokenTree* peek(size_t n = 0) const {
    size_t i = pos_ + n;
    return i < clean_end_ ? &(*stream_)[i] : peek_far(n);
  }
  bool at_end() const { return pos_ >= stream_->size(); }
  // Consumes one token; at the end throws "unexpected end of input, expected token".
  const TokenTree& next();
  void advance(size_t n = 1) {
    for (; n > 0 && !at_end(); --n) step();
  }

  // The span of the next unread token (its opening delimiter for a group),
  // or of the end of the group being read when none is left.
  Span cursor_span() const;
  // The closing delimiter of the group being read (call site at top level).
  Span end_span() const { return end_; }
  Delimiter delimiter() const { return delim_; }
  // Consumes and drops every remaining token.
  void skip_rest();

  // "unexpected end of input, " + message at the end span when no token is
  // left; the message alone at the next token otherwise.
  SpannedError make_error(std::string_view message) const;
  [[noreturn]] void fail(std::string_view message) const { throw make_error(message); }

  // Joint punctuation sequence (`::`, `->`, `..=`) at offset n.
  bool peek_punct(std::string_view p, size_t n = 0) const;
  // Plain (non-raw) identifier with this text at offset n.
  bool peek_keyword(std::string_view kw, size_t n = 0) const;
  bool peek_ident(size_t n = 0) const;  // any identifier that is not a keyword
  bool peek_group(Delimiter d, size_t n = 0) const;
  bool peek_lifetime(size_t n = 0) const;  // `'` joint with an identifier

  // Consume on match; `out` receives the tokens when given.
  bool eat_punct(std::string_view p, std::vector<TokenTree>* out = nullptr);
  std::optional<TokenTree> eat_punct1(char c);
  std::optional<TokenTree> eat_keyword(std::string_view kw);
  // Consume or fail with "expected `p`".
  std::vector<TokenTree> expect_punct(std::string_view p);
  TokenTree expect_punct1(char c);
  TokenTree expect_keyword(std::string_view kw);
  // Identifier rule: refuses keywords ("expected identifier, found keyword `type`").
  TokenTree expect_ident();
  // Any identifier, keywords included (attribute paths, field names after `.`).
  TokenTree expect_any_ident();

  // The invisible group that starts at the cursor and is not read into yet
  // (the outermost, when several start here), or null. peek() already
  // shows its first token.
  const TokenTree* peek_invisible_group() const {
    return fresh_ == kNoGroup ? nullptr : &(*frames_[fresh_].stream)[frames_[fresh_].pos];
  }
  // Consumes that group whole and returns it; null, consuming nothing,
  // when there is none.
  const TokenTree* eat_invisible_group();
  // Reads on into that group's tokens, as everywhere else: after it,
  // peek_invisible_group() gives the next group starting here, if any. For
  // a caller that takes some of the group's tokens and not the whole.
  void enter_invisible_group() { fresh_ = fresh_ != kNoGroup && fresh_ + 1 < frames_.size() ? fresh_ + 1 : kNoGroup; }

  // Index into stream() of the next token; inside an invisible group of
  // stream(), that of the group while none of it is read, past it after.
  size_t position() const;
  // Moves to index p of stream(), outside any invisible group.
  void set_position(size_t p);
  // The stream the cursor was made over.
  const TokenStream& stream() const { return *base_; }
  ParseState& state() const { return *state_; }
  // True when this cursor and `other` read the same stream.
  bool same_stream(const ParseCursor& other) const { return base_ == other.base_; }
  // True when both stand at the same place of the same stream.
  bool same_position(const ParseCursor& other) const {
    return stream_ == other.stream_ && pos_ == other.pos_ && frames_ == other.frames_;
  }

 private:
  // An invisible group being read: the stream that holds it and its index.
  struct Frame {
    const TokenStream* stream;
    size_t pos;
    bool operator==(const Frame&) const = default;
  };
  static constexpr size_t kNoGroup = SIZE_MAX;

  // Consumes the token at the cursor.
  void step() {
    fresh_ = kNoGroup;
    if (++pos_ >= clean_end_) settle();
  }
  // Enters the invisible groups that start at the cursor and leaves those
  // read to their end, so that the cursor stands at a token or at the end.
  void settle();
  // Moves clean_end_ on to at least `to`, unless an invisible group or the
  // end of stream_ comes first.
  void extend_clean(size_t to) const;
  const TokenTree* peek_far(size_t n) const;

  const TokenStream* base_;
  const TokenStream* stream_;  // the innermost stream being read: base_ or an invisible group's
  ParseState* state_;
  Span end_;
  Delimiter delim_;
  size_t pos_ = 0;                // into stream_
  std::vector<Frame> frames_;     // the invisible groups being read, outermost first
  size_t fresh_ = kNoGroup;       // frames_ from here on were entered here, none of them read
  // stream_ holds plain tokens (no invisible group) at [pos_, clean_end_):
  // what peek() and step() can take without looking.
  mutable size_t clean_end_ = 0;
};

// A cursor over a group's contents. When it goes out of scope with tokens
// left unread, the first of them is recorded in the parse state (only the
// first recording counts); the owner of the parse then fails with
// "unexpected token, expected `)`" (or `]`, `}`) there. Copying it into a
// plain ParseCursor gives a fork that records nothing.
class GroupCursor : public ParseCursor {
 public:
  GroupCursor(const TokenTree& group, ParseState& state);
  GroupCursor(const GroupCursor&) = delete;
  GroupCursor& operator=(const GroupCursor&) = delete;
  GroupCursor(GroupCursor&& other) noexcept : ParseCursor(other) { other.armed_ = false; }
  ~GroupCursor();
  const TokenTree& group() const { return *group_; }
  Span open_span() const { return group_->open_span(); }
  Span close_span() const { return group_->close_span(); }

 private:
  const TokenTree* group_;
  bool armed_ = true;
};

// Text of the leftover error for a group of this delimiter.
std::string leftover_message(Delimiter d);

// Counts nesting while alive; throws "nesting too deep" past kMaxDepth.
class DepthGuard {
 public:
  explicit DepthGuard(const ParseCursor& c);
  ~DepthGuard() { --state_->depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  ParseState* state_;
};

bool is_keyword(std::string_view text);

}  // namespace tessoc::syntax

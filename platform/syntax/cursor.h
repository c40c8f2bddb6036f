// ParseCursor: a position in a token stream, and the scope that owns a parse.
#pragma once

#include <cstddef>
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
      : stream_(&stream), state_(&state), end_(end), delim_(delim) {}

  // The n-th unread token, or null past the end.
  const TokenTree* peek(size_t n = 0) const {
    return pos_ + n < stream_->size() ? &(*stream_)[pos_ + n] : nullptr;
  }
  bool at_end() const { return pos_ >= stream_->size(); }
  // Consumes one token; at the end throws "unexpected end of input, expected token".
  const TokenTree& next();
  void advance(size_t n = 1) { pos_ = pos_ + n < stream_->size() ? pos_ + n : stream_->size(); }

  // The span of the next unread token (its opening delimiter for a group),
  // or of the end of the group being read when none is left.
  Span cursor_span() const;
  // The closing delimiter of the group being read (call site at top level).
  Span end_span() const { return end_; }
  Delimiter delimiter() const { return delim_; }
  // Consumes and drops every remaining token.
  void skip_rest() { pos_ = stream_->size(); }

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

  size_t position() const { return pos_; }
  void set_position(size_t p) { pos_ = p; }
  const TokenStream& stream() const { return *stream_; }
  ParseState& state() const { return *state_; }
  // True when this cursor and `other` read the same stream.
  bool same_stream(const ParseCursor& other) const { return stream_ == other.stream_; }

 private:
  const TokenStream* stream_;
  ParseState* state_;
  Span end_;
  Delimiter delim_;
  size_t pos_ = 0;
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

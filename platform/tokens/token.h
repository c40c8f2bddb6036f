// The token model: streams of token trees, as macros receive and return them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tokens/span.h"

namespace tessoc {

enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : uint8_t { Alone, Joint };
enum class TokenKind : uint8_t { Group, Ident, Punct, Literal };
enum class LitKind : uint8_t {
  Integer,
  Float,
  Str,
  RawStr,
  ByteStr,
  RawByteStr,
  CStr,
  RawCStr,
  Char,
  Byte,
};

class TokenStream;
struct GroupData;

// The text of an identifier or literal: up to 15 bytes inline, longer ones
// on the heap. Nearly every token's text fits, so trees are built, moved and
// freed without allocating or calling out to copy their text.
class TokenText {
 public:
  TokenText() noexcept { raw_[kTag] = 0; }
  explicit TokenText(std::string_view s) { init(s); }
  // For a text with at least 16 readable bytes from its start (the rest of a
  // buffer it sits in): a short one is taken with one fixed 16-byte copy.
  static TokenText from_padded(std::string_view s) {
    TokenText t;
    if (s.size() <= kTag) {
      std::memcpy(t.raw_, s.data(), sizeof t.raw_);
      t.raw_[kTag] = static_cast<unsigned char>(s.size());
    } else {
      t.init_heap(s);
    }
    return t;
  }
  TokenText(const TokenText& other) {
    if (other.raw_[kTag] != kHeap) {
      std::memcpy(raw_, other.raw_, sizeof raw_);
    } else {
      init(other.view());
    }
  }
  TokenText(TokenText&& other) noexcept {
    std::memcpy(raw_, other.raw_, sizeof raw_);
    other.raw_[kTag] = 0;
  }
  TokenText& operator=(const TokenText& other) {
    if (this != &other) {
      TokenText copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  TokenText& operator=(TokenText&& other) noexcept {
    if (this != &other) {
      release();
      std::memcpy(raw_, other.raw_, sizeof raw_);
      other.raw_[kTag] = 0;
    }
    return *this;
  }
  ~TokenText() { release(); }

  std::string_view view() const noexcept {
    if (raw_[kTag] != kHeap) return {reinterpret_cast<const char*>(raw_), raw_[kTag]};
    const char* p;
    size_t n;
    std::memcpy(&p, raw_, sizeof p);
    std::memcpy(&n, p, sizeof n);
    return {p + sizeof n, n};
  }

 private:
  static constexpr size_t kTag = 15;  // inline length, or kHeap
  static constexpr unsigned char kHeap = 0xFF;
  void init(std::string_view s) {
    const size_t n = s.size();
    if (n <= kTag) {
      // Two overlapping fixed-size copies instead of a call to memcpy.
      const char* d = s.data();
      if (n >= 8) {
        std::memcpy(raw_, d, 8);
        std::memcpy(raw_ + n - 8, d + n - 8, 8);
      } else if (n >= 4) {
        std::memcpy(raw_, d, 4);
        std::memcpy(raw_ + n - 4, d + n - 4, 4);
      } else if (n != 0) {
        raw_[0] = static_cast<unsigned char>(d[0]);
        raw_[n / 2] = static_cast<unsigned char>(d[n / 2]);
        raw_[n - 1] = static_cast<unsigned char>(d[n - 1]);
      }
      raw_[kTag] = static_cast<unsigned char>(n);
      return;
    }
    init_heap(s);
  }
  void init_heap(std::string_view s) {
    // The length goes in front of the heap copy: inline there is only room
    // for the pointer.
    size_t n = s.size();
    char* p = new char[sizeof n + n];
    std::memcpy(p, &n, sizeof n);
    std::memcpy(p + sizeof n, s.data(), n);
    std::memcpy(raw_, &p, sizeof p);
    raw_[kTag] = kHeap;
  }
  void release() noexcept {
    if (raw_[kTag] == kHeap) {
      char* p;
      std::memcpy(&p, raw_, sizeof p);
      delete[] p;
    }
    raw_[kTag] = 0;
  }
  alignas(8) unsigned char raw_[16];
};

// One token tree. Identifiers and literals hold their source text (a raw
// identifier without its `r#`, a literal exactly as written, suffix
// included); a group shares its contents, so copying a tree is cheap.
class TokenTree {
 public:
  static TokenTree group(Delimiter delim, TokenStream stream, Span open, Span close);
  static TokenTree group(Delimiter delim, TokenStream stream, Span span = Span::call_site());
  // No validation here; use make_ident() for text that comes from outside.
  static TokenTree ident(std::string_view text, Span span = Span::call_site(), bool raw = false) {
    return TokenTree(TokenKind::Ident, span, LitKind::Integer, raw ? kRaw : 0, TokenText(text));
  }
  static TokenTree ident(TokenText text, Span span, bool raw) {
    return TokenTree(TokenKind::Ident, span, LitKind::Integer, raw ? kRaw : 0, std::move(text));
  }
  static TokenTree punct(char ch, Spacing spacing = Spacing::Alone, Span span = Span::call_site()) {
    return TokenTree(span, ch, spacing == Spacing::Joint ? kJoint : 0);
  }
  static TokenTree literal(LitKind kind, std::string_view text, Span span = Span::call_site()) {
    return TokenTree(TokenKind::Literal, span, kind, 0, TokenText(text));
  }
  static TokenTree literal(LitKind kind, TokenText text, Span span) {
    return TokenTree(TokenKind::Literal, span, kind, 0, std::move(text));
  }

  TokenTree() noexcept : text_() {}
  TokenTree(const TokenTree& other);
  TokenTree(TokenTree&& other) noexcept;
  TokenTree& operator=(const TokenTree& other);
  TokenTree& operator=(TokenTree&& other) noexcept;
  ~TokenTree();

  TokenKind kind() const { return kind_; }
  bool is_group() const { return kind_ == TokenKind::Group; }
  bool is_ident() const { return kind_ == TokenKind::Ident; }
  bool is_punct() const { return kind_ == TokenKind::Punct; }
  bool is_literal() const { return kind_ == TokenKind::Literal; }

  // Plain identifier (not raw) with this text: how keywords are recognised.
  bool is_keyword(std::string_view kw) const { return kind_ == TokenKind::Ident && !is_raw() && text_.view() == kw; }
  // Identifier with this text, raw or not.
  bool is_ident(std::string_view text) const { return kind_ == TokenKind::Ident && text_.view() == text; }
  bool is_punct(char c) const { return kind_ == TokenKind::Punct && ch_ == c; }
  bool is_group(Delimiter d) const;

  Span span() const { return span_; }
  void set_span(Span span);

  // Identifier.
  std::string_view ident_text() const { return text(); }
  bool is_raw() const { return (flags_ & kRaw) != 0; }

  // Punct.
  char punct_char() const { return ch_; }
  Spacing spacing() const { return (flags_ & kJoint) != 0 ? Spacing::Joint : Spacing::Alone; }
  void set_spacing(Spacing s) {
    flags_ = static_cast<uint8_t>(s == Spacing::Joint ? flags_ | kJoint : flags_ & ~kJoint);
  }

  // Literal.
  LitKind lit_kind() const { return lit_kind_; }
  std::string_view literal_text() const { return text(); }

  // Group.
  Delimiter delimiter() const;
  const TokenStream& stream() const;
  Span open_span() const;
  Span close_span() const;

 private:
  friend class TokenStream;
  static constexpr uint8_t kJoint = 1;
  static constexpr uint8_t kRaw = 2;

  TokenTree(Span span, char ch, uint8_t flags) noexcept : text_(), span_(span), ch_(ch), flags_(flags) {}
  TokenTree(TokenKind kind, Span span, LitKind lit, uint8_t flags, TokenText&& text) noexcept
      : text_(std::move(text)), span_(span), kind_(kind), lit_kind_(lit), flags_(flags) {}

  std::string_view text() const { return kind_ != TokenKind::Group ? text_.view() : std::string_view(); }
  static bool is_unique(const GroupData* g) noexcept;
  // Drops one reference; true when it was the last.
  static bool drop_ref(GroupData* g) noexcept;
  // The last reference frees the group (and what it alone held).
  static void release(GroupData* g) noexcept;
  static void free_groups(GroupData* g) noexcept;
  // Takes `other`'s group or text into this tree (whose kind is already
  // `other`'s), leaving `other` an empty tree of its kind.
  void take_payload(TokenTree& other) noexcept;

  // A group never has a text and a leaf never has contents, so they share
  // the storage: `group_` is live for groups, `text_` (empty for puncts)
  // otherwise.
  union {
    TokenText text_;
    GroupData* group_;
  };
  Span span_;
  TokenKind kind_ = TokenKind::Punct;
  char ch_ = 0;
  LitKind lit_kind_ = LitKind::Integer;
  uint8_t flags_ = 0;  // kJoint, kRaw
};

// Trees are copied and moved by the million: keep them two to a cache line.
static_assert(sizeof(TokenTree) <= 32);

// A sequence of token trees. Built by appending; copies are shallow below
// the top level because groups share their contents.
class TokenStream {
 public:
  TokenStream() = default;
  explicit TokenStream(std::vector<TokenTree> trees) : trees_(std::move(trees)) {}

  void push(TokenTree tree) { trees_.push_back(std::move(tree)); }
  // The same as push(TokenTree::ident(...)) and so on, built in place: no
  // temporary tree is made and moved.
  void push_ident(TokenText text, Span span, bool raw = false);
  void push_punct(char ch, Spacing spacing, Span span);
  void push_literal(LitKind kind, TokenText text, Span span);
  void extend(const TokenStream& other) { trees_.insert(trees_.end(), other.trees_.begin(), other.trees_.end()); }
  void extend(TokenStream&& other);
  void reserve(size_t n) { trees_.reserve(n); }

  size_t size() const { return trees_.size(); }
  bool empty() const { return trees_.empty(); }
  const TokenTree& operator[](size_t i) const { return trees_[i]; }
  TokenTree& operator[](size_t i) { return trees_[i]; }
  auto begin() const { return trees_.begin(); }
  auto end() const { return trees_.end(); }
  auto begin() { return trees_.begin(); }
  auto end() { return trees_.end(); }
  const std::vector<TokenTree>& trees() const { return trees_; }
  std::vector<TokenTree>& trees() { return trees_; }

  // Every tree (recursively) gets this span; groups are rebuilt.
  void set_spans(Span span);

 private:
  friend class TokenTree;
  std::vector<TokenTree> trees_;
};

struct GroupData {
  Delimiter delim;
  Span open;
  Span close;
  TokenStream stream;
  // Trees sharing this group. Atomic: plug-ins keep immutable streams in
  // statics, and calls on other host threads copy them at the same time.
  std::atomic<uint32_t> refs{1};
  GroupData* next_dead = nullptr;  // links groups waiting to be freed
};

inline TokenTree TokenTree::group(Delimiter delim, TokenStream stream, Span open, Span close) {
  GroupData* g = new GroupData{delim, open, close, std::move(stream)};
  TokenTree t;
  t.text_.~TokenText();
  t.group_ = g;
  t.kind_ = TokenKind::Group;
  t.span_ = open.join(close);
  return t;
}

inline void TokenStream::push_ident(TokenText text, Span span, bool raw) {
  TokenTree& t = trees_.emplace_back();
  ::new (&t.text_) TokenText(std::move(text));  // over an empty text: nothing to free
  t.kind_ = TokenKind::Ident;
  t.span_ = span;
  t.flags_ = raw ? TokenTree::kRaw : 0;
}

inline void TokenStream::push_punct(char ch, Spacing spacing, Span span) {
  TokenTree& t = trees_.emplace_back();
  t.ch_ = ch;
  t.span_ = span;
  t.flags_ = spacing == Spacing::Joint ? TokenTree::kJoint : 0;
}

inline void TokenStream::push_literal(LitKind kind, TokenText text, Span span) {
  TokenTree& t = trees_.emplace_back();
  ::new (&t.text_) TokenText(std::move(text));
  t.kind_ = TokenKind::Literal;
  t.lit_kind_ = kind;
  t.span_ = span;
}

// Inline: the walks of every layer ask these of each tree.
inline bool TokenTree::is_group(Delimiter d) const { return kind_ == TokenKind::Group && group_->delim == d; }
inline Delimiter TokenTree::delimiter() const { return group_->delim; }
inline const TokenStream& TokenTree::stream() const { return group_->stream; }
inline Span TokenTree::open_span() const { return group_->open; }
inline Span TokenTree::close_span() const { return group_->close; }

// Inline too: trees are copied, moved and dropped by the million.
inline bool TokenTree::is_unique(const GroupData* g) noexcept {
  return g->refs.load(std::memory_order_acquire) == 1;
}

inline bool TokenTree::drop_ref(GroupData* g) noexcept {
  // The sole holder needs no atomic update: nobody else can add a reference.
  return is_unique(g) || g->refs.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

inline void TokenTree::release(GroupData* g) noexcept {
  if (drop_ref(g)) free_groups(g);
}

inline TokenTree::TokenTree(const TokenTree& other)
    : span_(other.span_), kind_(other.kind_), ch_(other.ch_), lit_kind_(other.lit_kind_), flags_(other.flags_) {
  if (kind_ == TokenKind::Group) {
    group_ = other.group_;
    group_->refs.fetch_add(1, std::memory_order_relaxed);
  } else {
    ::new (&text_) TokenText(other.text_);
  }
}

inline void TokenTree::take_payload(TokenTree& other) noexcept {
  if (kind_ == TokenKind::Group) {
    group_ = other.group_;
    other.kind_ = TokenKind::Punct;
    ::new (&other.text_) TokenText();
  } else {
    ::new (&text_) TokenText(std::move(other.text_));
  }
}

inline TokenTree::TokenTree(TokenTree&& other) noexcept
    : span_(other.span_), kind_(other.kind_), ch_(other.ch_), lit_kind_(other.lit_kind_), flags_(other.flags_) {
  take_payload(other);
}

inline TokenTree& TokenTree::operator=(const TokenTree& other) {
  if (this != &other) {
    TokenTree copy(other);
    *this = std::move(copy);
  }
  return *this;
}

inline TokenTree& TokenTree::operator=(TokenTree&& other) noexcept {
  if (this == &other) return *this;
  // Our old group is released last: `other` may live inside it.
  GroupData* old = kind_ == TokenKind::Group ? group_ : nullptr;
  if (!old) text_.~TokenText();
  span_ = other.span_;
  kind_ = other.kind_;
  ch_ = other.ch_;
  lit_kind_ = other.lit_kind_;
  flags_ = other.flags_;
  take_payload(other);
  if (old) release(old);
  return *this;
}

inline TokenTree::~TokenTree() {
  if (kind_ == TokenKind::Group) {
    release(group_);
  } else {
    text_.~TokenText();
  }
}

// Token-for-token equality: kinds, texts, characters, spacing of puncts that
// are followed by another punct, delimiters. Spans are ignored.
bool same_tokens(const TokenStream& a, const TokenStream& b);
bool same_tokens(const TokenTree& a, const TokenTree& b);

// Thrown by abort_expansion; the plug-in boundary turns it into the
// invocation's failure with this message.
struct AbortExpansion {
  std::string message;
};

[[noreturn]] void abort_expansion(std::string message);

}  // namespace tessoc

/*
 * Turns a token stream into one flat block of bytes and back. A block is a header, a tree section
 * and a text section: encode walks the trees depth first, writing tags, spans and counts to one
 * buffer and the characters of identifiers and literals to another, then fills in the tree length
 * and joins the two. decode_stream runs a Reader over such a block in the order header, stream,
 * at_end, with one cursor per section. Counts and lengths are checked before they are used, and
 * the first failure ends decoding with a message.
 */
#include "plugin/codec.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/tessoc_plugin.h"

namespace tessoc::plugin {
namespace {

constexpr uint8_t kMagic[4] = {'T', 'S', 'K', TESSOC_ENCODING_VERSION};
constexpr size_t kHeaderSize = 12;  // the magic, then the length of the tree section
constexpr size_t kSpanSize = 12;
constexpr uint8_t kSiteSpan = 0x40;   // the tree's (a group's open) span is the call site
constexpr uint8_t kSiteClose = 0x80;  // a group's close span is the call site
constexpr uint8_t kMaxLitKind = static_cast<uint8_t>(LitKind::Byte);
// Tag, two spans and a count: the most one tree writes to the tree section.
constexpr size_t kMaxHead = 1 + 2 * kSpanSize + 10;

constexpr std::array<bool, 256> kIsPunct = [] {
  std::array<bool, 256> table{};
  for (char c : std::string_view("=<>!~+-*/%^&|@.,;:#$?'")) table[static_cast<uint8_t>(c)] = true;
  return table;
}();

// Most generated tokens carry it, so it costs no span bytes.
bool is_site(Span s) { return (s.file | s.lo | s.hi) == 0; }

// Writes the low byte first on either kind of host and returns the position after it, so calls can
// be nested. memcpy is used because p need not be aligned.
uint8_t* put_u32(uint8_t* p, uint32_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, 4);
  } else {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  }
  return p + 4;
}

uint32_t get_u32(const uint8_t* p) {
  uint32_t v;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, 4);
  } else {
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  }
  return v;
}

uint8_t* put_span(uint8_t* p, Span s) { return put_u32(put_u32(put_u32(p, s.file), s.lo), s.hi); }

// Seven bits go into each byte, lowest first, with the top bit set on all but the last. 300
// becomes AC 02: 0x2C with the top bit, then 300 >> 7 = 2. A 64-bit value takes at most 10 bytes.
uint8_t* put_varint(uint8_t* p, uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<uint8_t>(v | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<uint8_t>(v);
  return p;
}

// A growable malloc'd buffer written through a cursor: a tree asks for room
// once and then writes without further checks.
class Buffer {
 public:
  explicit Buffer(size_t capacity) {
    data_ = static_cast<uint8_t*>(std::malloc(capacity));
    if (!data_) throw std::bad_alloc();
    pos_ = data_;
    end_ = data_ + capacity;
  }
  ~Buffer() { std::free(data_); }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Growing can move the block, so a pointer from an earlier call may be dead after this one. What
  // is written counts only once the cursor has been moved past it.
  uint8_t* room(size_t n) {
    if (static_cast<size_t>(end_ - pos_) < n) grow(n);
    return pos_;
  }
  void advance_to(uint8_t* p) { pos_ = p; }
  void append(const void* src, size_t n) {
    if (n == 0) return;
    std::memcpy(room(n), src, n);
    pos_ += n;
  }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return static_cast<size_t>(pos_ - data_); }
  // Clearing data_ keeps the destructor from freeing memory the caller now owns; size() is 0 from
  // here on.
  uint8_t* release() {
    uint8_t* p = data_;
    data_ = pos_ = end_ = nullptr;
    return p;
  }

 private:
  void grow(size_t n) {
    size_t used = size();
    size_t capacity = static_cast<size_t>(end_ - data_);
    // Doubles, or takes the exact need if that is more: 100 bytes with 90 used and 200 asked for
    // become 290.
    capacity = capacity * 2 > used + n ? capacity * 2 : used + n;
    // A failed realloc leaves the old block in data_, where the destructor still frees it.
    auto* p = static_cast<uint8_t*>(std::realloc(data_, capacity));
    if (!p) throw std::bad_alloc();
    data_ = p;
    pos_ = p + used;
    end_ = p + capacity;
  }

  uint8_t* data_;
  uint8_t* pos_;
  uint8_t* end_;
};

class Reader {
 public:
  Reader(std::string_view bytes, const SpanMapper* mapper)
      : base_(reinterpret_cast<const uint8_t*>(bytes.data())),
        size_(bytes.size()),
        mapper_(mapper),
        site_(mapper ? mapper->map(Span::call_site()) : Span::call_site()) {}  // mapped once

  // Out of line and on a plain pointer, so the checks of the hot paths stay small.
  [[gnu::noinline, gnu::cold]] bool fail(const char* message) {
    // The first message wins, as it is the nearest to the cause. p_ is null until the magic has
    // matched, and the offset is then given as 0.
    if (error_.empty()) error_ = std::string(message) + " at byte " + std::to_string(p_ ? p_ - base_ : 0);
    return false;
  }
  const std::string& error() const { return error_; }

  bool header() {
    if (size_ < 4 || std::memcmp(base_, kMagic, 4) != 0) return fail("not a token stream of this encoding");
    p_ = base_ + 4;
    if (size_ < kHeaderSize) return fail("unexpected end of data");
    uint64_t tree_bytes = static_cast<uint64_t>(get_u32(p_)) | static_cast<uint64_t>(get_u32(p_ + 4)) << 32;
    // size_ is at least kHeaderSize here, so the subtraction cannot wrap: 40 bytes of input allow
    // a tree section of at most 28.
    if (tree_bytes > size_ - kHeaderSize) return fail("tree section longer than the data");
    p_ = base_ + kHeaderSize;
    end_ = p_ + tree_bytes;
    text_ = reinterpret_cast<const char*>(end_);
    text_end_ = reinterpret_cast<const char*>(base_ + size_);
    // Checked once as a whole; text() then only checks that each text starts
    // on a character.
    if (!is_valid_utf8(std::string_view(text_, static_cast<size_t>(text_end_ - text_))))
      return fail("text is not UTF-8");
    return true;
  }

  bool at_end() {
    if (p_ != end_) return fail("trailing data");
    if (text_ != text_end_) return fail("text data left over");
    return true;
  }

  // Iterative, so that deep nesting costs heap, not stack.
  bool stream(TokenStream& out) {
    struct Level {
      TokenStream trees;
      uint64_t remaining;
      Delimiter delim;
      Span open, close;
    };
    std::vector<Level> stack;
    stack.reserve(16);
    uint64_t count;
    if (!varint(count) || !promise(count)) return false;
    stack.push_back({TokenStream(), count, Delimiter::None, {}, {}});
    stack.back().trees.reserve(count);
    while (true) {
      // `top` refers into the vector and may dangle after a push, so the group case does not touch
      // it once it has pushed.
      Level& top = stack.back();
      if (top.remaining == 0) {
        if (stack.size() == 1) break;
        // Moved out before the pop, since the finished group goes into the level below, which is
        // then at the back.
        Level done = std::move(stack.back());
        stack.pop_back();
        stack.back().trees.push(TokenTree::group(done.delim, std::move(done.trees), done.open, done.close));
        continue;
      }
      --top.remaining;
      // Both counters drop together, so pending_ stays the sum of `remaining` over all levels.
      --pending_;
      // promise() reckons with two bytes a tree; spans take more, so the section can still run out
      // here.
      if (p_ == end_) return fail("unexpected end of data");
      const uint8_t tag = *p_++;
      Span sp;
      switch (tag & 3) {
        case 0: {
          // Bits 2 and 3 hold the delimiter, 6 and 7 the call-site flags, and 4 and 5 must be
          // clear. Tag 0x48 is a group with delimiter 2 whose open span is the call site and whose
          // close span follows in 12 bytes.
          if (tag & 0x30) return fail("bad group tag");
          // The stack also holds the top level, so its size is one more than the number of open
          // groups: the 4096th nested group is taken, the 4097th refused.
          if (stack.size() > kMaxEncodedDepth) return fail("groups nested too deeply");
          Span close;
          uint64_t inner;
          if (!span(tag & kSiteSpan, sp) || !span(tag & kSiteClose, close) || !varint(inner) || !promise(inner))
            return false;
          stack.push_back({TokenStream(), inner, static_cast<Delimiter>((tag >> 2) & 3), sp, close});
          stack.back().trees.reserve(inner);
          break;
        }
        case 1: {
          // Leaves bit 2 for raw and bit 6 for the call site; any other bit above the kind is
          // refused.
          if (tag & 0xB8) return fail("bad ident tag");
          TokenText s;
          if (!span(tag & kSiteSpan, sp) || !text(s, "empty identifier")) return false;
          top.trees.push_ident(std::move(s), sp, (tag & 4) != 0);
          break;
        }
        case 2: {
          if (tag & 0xB8) return fail("bad punct tag");
          if (!span(tag & kSiteSpan, sp)) return false;
          if (p_ == end_) return fail("unexpected end of data");
          const uint8_t ch = *p_++;
          if (!kIsPunct[ch]) return fail("not a punctuation character");
          top.trees.push_punct(static_cast<char>(ch), (tag & 4) ? Spacing::Joint : Spacing::Alone, sp);
          break;
        }
        default: {
          if (tag & 0x80) return fail("bad literal tag");
          const uint8_t kind = (tag >> 2) & 0xF;
          if (kind > kMaxLitKind) return fail("bad literal kind");
          TokenText s;
          if (!span(tag & kSiteSpan, sp) || !text(s, "empty literal")) return false;
          top.trees.push_literal(static_cast<LitKind>(kind), std::move(s), sp);
          break;
        }
      }
    }
    out = std::move(stack.front().trees);
    return true;
  }

 private:
  bool varint(uint64_t& out) {
    if (p_ < end_ && *p_ < 0x80) {  // one byte: the common case
      out = *p_++;
      return true;
    }
    return long_varint(out);
  }

  bool long_varint(uint64_t& out) {
    out = 0;
    for (int i = 0; i < 10; ++i) {
      if (p_ == end_) return fail("unexpected end of data");
      const uint8_t b = *p_++;
      // Nine bytes carry 63 bits, so the tenth may add only bit 63: it is 0 or 1, with no byte to
      // follow.
      if (i == 9 && b > 1) return fail("integer too long");
      out |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return fail("integer too long");
  }

  bool span(bool site, Span& out) {
    if (site) {
      // A call-site span takes no bytes in the data, and site_ has already been through the
      // mapper.
      out = site_;
      return true;
    }
    if (static_cast<size_t>(end_ - p_) < kSpanSize) return fail("unexpected end of data");
    out = Span{get_u32(p_), get_u32(p_ + 4), get_u32(p_ + 8)};
    p_ += kSpanSize;
    if (mapper_) out = mapper_->map(out);
    return true;
  }

  // Copied straight from the data, once.
  bool text(TokenText& out, const char* empty) {
    uint64_t len;
    if (!varint(len)) return false;
    if (len == 0) return fail(empty);
    if (len > static_cast<uint64_t>(text_end_ - text_)) return fail("text longer than the data");
    // The section is UTF-8, so a text is too unless it starts inside a
    // character (its end is where the next one starts, or the section's).
    if ((static_cast<uint8_t>(*text_) & 0xC0) == 0x80) return fail("text is not UTF-8");
    const std::string_view s(text_, len);
    out = text_end_ - text_ >= 16 ? TokenText::from_padded(s) : TokenText(s);
    text_ += len;
    return true;
  }

  // Every tree takes at least two bytes of the tree section, so a count the
  // rest of the data cannot hold is a lie; bounding all the counts still
  // owed keeps the reservations they drive linear in the data.
  bool promise(uint64_t count) {
    const uint64_t room = static_cast<uint64_t>(end_ - p_) / 2;
    // With 10 bytes left, room is 5; if 2 trees are still owed, a count of 3 passes and 4 fails.
    // Testing count first keeps room - count from wrapping.
    if (count > room || pending_ > room - count) return fail("tree count larger than the data");
    pending_ += count;
    return true;
  }

  const uint8_t* base_;
  size_t size_;
  const SpanMapper* mapper_;
  const uint8_t* p_ = nullptr;  // in the tree section
  const uint8_t* end_ = nullptr;
  const char* text_ = nullptr;  // in the text section
  const char* text_end_ = nullptr;
  uint64_t pending_ = 0;  // trees announced by counts and not yet read
  Span site_;
  std::string error_;
};

}  // namespace

EncodedStream& EncodedStream::operator=(EncodedStream&& other) noexcept {
  // The old buffer is freed before the new one is taken, so assigning to itself must be skipped or
  // the bytes would be lost.
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

EncodedStream::~EncodedStream() { std::free(data_); }

EncodedStream encode(const TokenStream& stream) {
  // Sized for a small stream; growth doubles.
  Buffer trees(kHeaderSize + 256 + 16 * stream.size());
  Buffer texts(64 + 8 * stream.size());
  // Bytes 4 to 11 stay unset until the length of the tree section is known.
  uint8_t* p = trees.room(kHeaderSize + 10);
  std::memcpy(p, kMagic, 4);
  trees.advance_to(put_varint(p + kHeaderSize, stream.size()));

  // Iterative, like the decoder: nesting depth costs heap, not stack.
  struct Frame {
    const TokenTree* next;
    const TokenTree* end;
  };
  std::vector<Frame> stack;
  stack.reserve(16);
  stack.push_back({stream.trees().data(), stream.trees().data() + stream.size()});
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.end) {
      stack.pop_back();
      continue;
    }
    const TokenTree& t = *f.next++;
    p = trees.room(kMaxHead);
    switch (t.kind()) {
      case TokenKind::Group: {
        const Span open = t.open_span(), close = t.close_span();
        *p++ = static_cast<uint8_t>((static_cast<uint8_t>(t.delimiter()) << 2) | (is_site(open) ? kSiteSpan : 0) |
                                    (is_site(close) ? kSiteClose : 0));
        if (!is_site(open)) p = put_span(p, open);
        if (!is_site(close)) p = put_span(p, close);
        const std::vector<TokenTree>& inner = t.stream().trees();
        trees.advance_to(put_varint(p, inner.size()));
        if (!inner.empty()) stack.push_back({inner.data(), inner.data() + inner.size()});  // `f` is stale now
        break;
      }
      case TokenKind::Ident: {
        const Span s = t.span();
        *p++ = static_cast<uint8_t>(1 | (t.is_raw() ? 4 : 0) | (is_site(s) ? kSiteSpan : 0));
        if (!is_site(s)) p = put_span(p, s);
        trees.advance_to(put_varint(p, t.ident_text().size()));
        // Texts are appended in tree order, which is the order the decoder takes them in; only the
        // length goes beside the tag.
        texts.append(t.ident_text().data(), t.ident_text().size());
        break;
      }
      case TokenKind::Punct: {
        const Span s = t.span();
        *p++ = static_cast<uint8_t>(2 | (t.spacing() == Spacing::Joint ? 4 : 0) | (is_site(s) ? kSiteSpan : 0));
        if (!is_site(s)) p = put_span(p, s);
        *p++ = static_cast<uint8_t>(t.punct_char());
        trees.advance_to(p);
        break;
      }
      case TokenKind::Literal: {
        const Span s = t.span();
        *p++ = static_cast<uint8_t>(3 | (static_cast<uint8_t>(t.lit_kind()) << 2) | (is_site(s) ? kSiteSpan : 0));
        if (!is_site(s)) p = put_span(p, s);
        trees.advance_to(put_varint(p, t.literal_text().size()));
        texts.append(t.literal_text().data(), t.literal_text().size());
        break;
      }
    }
  }

  // Taken before the texts are appended to the same buffer, as the header counts the trees alone.
  const uint64_t tree_bytes = trees.size() - kHeaderSize;
  put_u32(put_u32(trees.data() + 4, static_cast<uint32_t>(tree_bytes)), static_cast<uint32_t>(tree_bytes >> 32));
  trees.append(texts.data(), texts.size());
  EncodedStream out;
  // Must be read before release(), which resets it to 0.
  out.size_ = trees.size();
  out.data_ = trees.release();
  return out;
}

std::string encode_stream(const TokenStream& stream) { return std::string(encode(stream).bytes()); }

DecodeResult decode_stream(std::string_view bytes, const SpanMapper* mapper) {
  Reader r(bytes, mapper);
  TokenStream stream;
  // Each step relies on the one before: header() sets the cursors that stream() moves and at_end()
  // compares.
  if (!r.header() || !r.stream(stream) || !r.at_end()) return {std::nullopt, r.error()};
  return {std::move(stream), {}};
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8) {  // eight ASCII bytes at a time
      uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      // A word with no top bit set is all ASCII; the mask is the same for every byte, so byte
      // order does not matter.
      if (!(word & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    // Each following byte adds six bits: E2 82 AC starts with 2, then gives 0x82, then 0x20AC,
    // which is above the 0x800 that three bytes need.
    for (size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // C0 80 yields 0, below the 0x80 that two bytes need, so it fails here.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace tessoc::plugin

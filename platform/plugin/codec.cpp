#include "plugin/codec.h"

#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/tessoc_plugin.h"

namespace tessoc::plugin {
namespace {

constexpr char kMagic[4] = {'T', 'S', 'K', static_cast<char>(TESSOC_ENCODING_VERSION)};
constexpr std::string_view kPunctChars = "=<>!~+-*/%^&|@.,;:#$?'";
constexpr uint8_t kMaxLitKind = static_cast<uint8_t>(LitKind::Byte);

void put_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// The fixed part of one tree (tag, spans, a length), gathered on the stack
// and appended at once: most trees are only this.
class Head {
 public:
  void byte(uint8_t b) { buf_[n_++] = static_cast<char>(b); }
  void varint(uint64_t v) {
    while (v >= 0x80) {
      byte(static_cast<uint8_t>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    byte(static_cast<uint8_t>(v));
  }
  void span(Span s) {
    varint(s.file);
    varint(s.lo);
    int64_t delta = static_cast<int64_t>(s.hi) - static_cast<int64_t>(s.lo);
    varint((static_cast<uint64_t>(delta) << 1) ^ static_cast<uint64_t>(delta >> 63));
  }
  void append_to(std::string& out) const { out.append(buf_, n_); }

 private:
  char buf_[64];  // tag, two spans of at most 20 bytes, a length of at most 10
  size_t n_ = 0;
};

void put_stream(std::string& out, const TokenStream& stream) {
  put_varint(out, stream.size());
  for (const TokenTree& t : stream) {
    Head h;
    switch (t.kind()) {
      case TokenKind::Group:
        h.byte(static_cast<uint8_t>(0 | (static_cast<uint8_t>(t.delimiter()) << 2)));
        h.span(t.open_span());
        h.span(t.close_span());
        h.append_to(out);
        put_stream(out, t.stream());
        break;
      case TokenKind::Ident:
        h.byte(static_cast<uint8_t>(1 | (t.is_raw() ? 4 : 0)));
        h.span(t.span());
        h.varint(t.ident_text().size());
        h.append_to(out);
        out.append(t.ident_text());
        break;
      case TokenKind::Punct:
        h.byte(static_cast<uint8_t>(2 | (t.spacing() == Spacing::Joint ? 4 : 0)));
        h.span(t.span());
        h.byte(static_cast<uint8_t>(t.punct_char()));
        h.append_to(out);
        break;
      case TokenKind::Literal:
        h.byte(static_cast<uint8_t>(3 | (static_cast<uint8_t>(t.lit_kind()) << 2)));
        h.span(t.span());
        h.varint(t.literal_text().size());
        h.append_to(out);
        out.append(t.literal_text());
        break;
    }
  }
}

class Reader {
 public:
  Reader(std::string_view bytes, const SpanMapper* mapper) : bytes_(bytes), mapper_(mapper) {}

  bool fail(std::string message) {
    if (error_.empty()) error_ = std::move(message) + " at byte " + std::to_string(pos_);
    return false;
  }
  const std::string& error() const { return error_; }
  bool at_end() const { return pos_ == bytes_.size(); }

  bool magic() {
    if (bytes_.substr(0, 4) != std::string_view(kMagic, 4)) return fail("not a token stream of this encoding");
    pos_ = 4;
    return true;
  }

  bool byte(uint8_t& out) {
    if (pos_ >= bytes_.size()) return fail("unexpected end of data");
    out = static_cast<uint8_t>(bytes_[pos_++]);
    return true;
  }

  bool varint(uint64_t& out, int max_bytes) {
    if (pos_ < bytes_.size() && !(bytes_[pos_] & 0x80)) {  // one byte: the common case
      out = static_cast<uint8_t>(bytes_[pos_++]);
      return true;
    }
    out = 0;
    for (int i = 0; i < max_bytes; ++i) {
      uint8_t b = 0;
      if (!byte(b)) return false;
      out |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
      if (!(b & 0x80)) return true;
    }
    return fail("integer too long");
  }

  bool u32(uint32_t& out) {
    uint64_t v;
    if (!varint(v, 5)) return false;
    if (v > UINT32_MAX) return fail("integer out of range");
    out = static_cast<uint32_t>(v);
    return true;
  }

  bool span(Span& out) {
    if (bytes_.size() - pos_ >= 3 && bytes_[pos_] == 0 && bytes_[pos_ + 1] == 0 && bytes_[pos_ + 2] == 0) {
      pos_ += 3;  // the call site, as most generated tokens have it; mapped once
      if (!call_site_) call_site_ = mapper_ ? mapper_->map(Span::call_site()) : Span::call_site();
      out = *call_site_;
      return true;
    }
    uint64_t zz;
    if (!u32(out.file) || !u32(out.lo) || !varint(zz, 10)) return false;
    int64_t delta = static_cast<int64_t>(zz >> 1) ^ -static_cast<int64_t>(zz & 1);
    // Range-checked before adding: a delta near the int64 limits must not overflow.
    if (delta < -static_cast<int64_t>(out.lo) || delta > static_cast<int64_t>(UINT32_MAX - out.lo))
      return fail("span out of range");
    out.hi = static_cast<uint32_t>(static_cast<int64_t>(out.lo) + delta);
    if (mapper_) out = mapper_->map(out);
    return true;
  }

  // A view into the data, so the tree's text is copied once, into the tree.
  bool text(std::string_view& out) {
    uint64_t len;
    if (!varint(len, 10)) return false;
    if (len > bytes_.size() - pos_) return fail("text longer than the data");
    std::string_view s = bytes_.substr(pos_, len);
    if (!is_valid_utf8(s)) return fail("text is not UTF-8");
    out = s;
    pos_ += len;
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
    uint64_t count;
    if (!tree_count(count)) return false;
    stack.push_back({TokenStream(), count, Delimiter::None, {}, {}});
    stack.back().trees.reserve(count);
    while (true) {
      Level& top = stack.back();
      if (top.remaining == 0) {
        if (stack.size() == 1) break;
        Level done = std::move(stack.back());
        stack.pop_back();
        stack.back().trees.push(TokenTree::group(done.delim, std::move(done.trees), done.open, done.close));
        continue;
      }
      --top.remaining;
      uint8_t tag = 0;
      if (!byte(tag)) return false;
      Span sp;
      if (!span(sp)) return false;
      switch (tag & 3) {
        case 0: {
          if (tag >> 4) return fail("bad group tag");
          if (stack.size() > kMaxEncodedDepth) return fail("groups nested too deeply");
          Span close;
          if (!span(close)) return false;
          uint64_t inner;
          if (!tree_count(inner)) return false;
          stack.push_back({TokenStream(), inner, static_cast<Delimiter>((tag >> 2) & 3), sp, close});
          stack.back().trees.reserve(inner);
          break;
        }
        case 1: {
          if (tag >> 3) return fail("bad ident tag");
          std::string_view s;
          if (!text(s)) return false;
          if (s.empty()) return fail("empty identifier");
          top.trees.push(TokenTree::ident(s, sp, (tag & 4) != 0));
          break;
        }
        case 2: {
          if (tag >> 3) return fail("bad punct tag");
          uint8_t ch = 0;
          if (!byte(ch)) return false;
          if (ch == 0 || kPunctChars.find(static_cast<char>(ch)) == std::string_view::npos)
            return fail("not a punctuation character");
          top.trees.push(TokenTree::punct(static_cast<char>(ch), (tag & 4) ? Spacing::Joint : Spacing::Alone, sp));
          break;
        }
        default: {
          uint8_t kind = tag >> 2;
          if (kind > kMaxLitKind) return fail("bad literal kind");
          std::string_view s;
          if (!text(s)) return false;
          if (s.empty()) return fail("empty literal");
          top.trees.push(TokenTree::literal(static_cast<LitKind>(kind), std::string(s), sp));
          break;
        }
      }
    }
    out = std::move(stack.front().trees);
    return true;
  }

  bool tree_count(uint64_t& count) {
    if (!varint(count, 10)) return false;
    // Every tree takes at least five bytes, so a larger count is a lie and
    // must not drive the reservation.
    if (count > (bytes_.size() - pos_) / 5) return fail("tree count larger than the data");
    return true;
  }

 private:
  std::string_view bytes_;
  const SpanMapper* mapper_;
  std::optional<Span> call_site_;
  size_t pos_ = 0;
  std::string error_;
};

}  // namespace

std::string encode_stream(const TokenStream& stream) {
  std::string out(kMagic, 4);
  put_stream(out, stream);
  return out;
}

DecodeResult decode_stream(std::string_view bytes, const SpanMapper* mapper) {
  Reader r(bytes, mapper);
  TokenStream stream;
  if (!r.magic() || !r.stream(stream)) return {std::nullopt, r.error()};
  if (!r.at_end()) {
    r.fail("trailing data");
    return {std::nullopt, r.error()};
  }
  return {std::move(stream), {}};
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8) {  // eight ASCII bytes at a time
      uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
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
    for (size_t k = 1; k <= n; ++k) {
      auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace tessoc::plugin

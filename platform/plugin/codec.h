// Token streams to and from the byte encoding of tessoc_plugin.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tokens/span.h"
#include "tokens/token.h"

namespace tessoc::plugin {

// Deepest group nesting a decoded stream may have; deeper input is refused
// rather than risking the stack of whoever walks it.
inline constexpr uint32_t kMaxEncodedDepth = 4096;

// An encoded stream in malloc'd memory, so that a plug-in can hand the
// buffer to the host as its result without copying it.
class EncodedStream {
 public:
  EncodedStream() = default;
  EncodedStream(EncodedStream&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  EncodedStream& operator=(EncodedStream&& other) noexcept;
  EncodedStream(const EncodedStream&) = delete;
  EncodedStream& operator=(const EncodedStream&) = delete;
  ~EncodedStream();

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view bytes() const { return {reinterpret_cast<const char*>(data_), size_}; }
  // The caller takes the memory and frees it with std::free.
  uint8_t* release() {
    uint8_t* p = data_;
    data_ = nullptr;
    size_ = 0;
    return p;
  }

 private:
  friend EncodedStream encode(const TokenStream& stream);
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

EncodedStream encode(const TokenStream& stream);
// The same bytes as a string, for tests and tools.
std::string encode_stream(const TokenStream& stream);

// Applied to every span while decoding (the host resolves call-site and
// unknown spans with it). Null keeps spans as they are.
struct SpanMapper {
  virtual ~SpanMapper() = default;
  virtual Span map(Span span) const = 0;
};

struct DecodeResult {
  std::optional<TokenStream> stream;
  std::string error;  // why decoding failed
};

DecodeResult decode_stream(std::string_view bytes, const SpanMapper* mapper = nullptr);

bool is_valid_utf8(std::string_view text);

}  // namespace tessoc::plugin

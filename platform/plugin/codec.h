// Token streams to and from the byte encoding of tessoc_plugin.h.
#pragma once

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

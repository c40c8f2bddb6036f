// The token-stream encoding on raw bytes, both ways, and the plug-in side of
// the interface on bytes that are no encoding at all.
//
// What must hold: decoding either fails with a reason or gives a stream that
// encodes to bytes which decode to the same stream and encode the same
// again; an entry handed bytes that do not decode fails the call with a
// message and never crashes.
#include <string>

#include "common.h"
#include "plugin/codec.h"
#include "plugins.h"

using namespace tessoc;

namespace {

int no_join(void*, tessoc_span, tessoc_span, tessoc_span*) { return 0; }
int no_file(void*, tessoc_span, tessoc_write_fn, void*) { return 0; }
void no_emit(void*, const tessoc_diag_part*, size_t) {}
int no_env(void*, tessoc_str, tessoc_write_fn, void*) { return 0; }
void no_track(void*, tessoc_str) {}
int not_live(void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Groups nested to the limit decode; one level more is refused.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (uint32_t depth : {plugin::kMaxEncodedDepth, plugin::kMaxEncodedDepth + 1}) {
    TokenStream s;
    s.push(TokenTree::ident("x"));
    for (uint32_t i = 0; i < depth; ++i) {
      TokenStream outer;
      outer.push(TokenTree::group(static_cast<Delimiter>(i % 4), std::move(s)));
      s = std::move(outer);
    }
    std::string bytes = plugin::encode_stream(s);
    bool fits = depth <= plugin::kMaxEncodedDepth;
    FUZZ_CHECK(plugin::decode_stream(bytes).stream.has_value() == fits);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes = fuzz::as_text(data, size);
  plugin::DecodeResult d = plugin::decode_stream(bytes);
  if (!d.stream) {
    FUZZ_CHECK(!d.error.empty());
    // The same bytes as a call's input: the plug-in must refuse them.
    const fuzz::Loaded& all = fuzz::loaded(TESSOC_FUZZ_PLUGINS);
    const fuzz::LoadedMacro& m = all.macros[size % all.macros.size()];
    tessoc_host_services host{};
    host.abi_version = TESSOC_PLUGIN_ABI_VERSION;
    host.struct_size = sizeof host;
    host.join = &no_join;
    host.local_file = &no_file;
    host.emit_diagnostic = &no_emit;
    host.env_var = &no_env;
    host.track_path = &no_track;
    host.is_available = &not_live;
    tessoc_bytes in[2] = {{data, size}, {data, size}};
    size_t count = m.macro->kind == plugin::MacroKind::Attribute ? 2 : 1;
    tessoc_result result{};
    m.macro->entry.call(m.macro->entry.shared, &host, in, count, &result);
    FUZZ_CHECK(result.status == TESSOC_STATUS_FAILED);
    std::string message(reinterpret_cast<const char*>(result.data), result.data ? result.len : 0);
    if (result.data) result.release(result.data, result.len);
    FUZZ_CHECK(message.starts_with("malformed input token stream: "), message);
    return 0;
  }
  std::string once = plugin::encode_stream(*d.stream);
  plugin::DecodeResult again = plugin::decode_stream(once);
  FUZZ_CHECK(again.stream.has_value(), again.error);
  FUZZ_CHECK(same_tokens(*again.stream, *d.stream));
  FUZZ_CHECK(plugin::encode_stream(*again.stream) == once);
  return 0;
}

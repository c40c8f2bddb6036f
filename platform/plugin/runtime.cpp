/*
 * Runs a macro inside the plug-in on behalf of a host that calls through C. The run functions
 * check and decode the inputs and call the macro function; guarded surrounds them, builds the
 * LiveHost the macro talks to, encodes its output and turns whatever was thrown into a failed
 * result. LiveHost goes the other way, turning the macro's requests into calls through the host's
 * table. The table and inputs are borrowed for one call, while the result's buffer passes to the
 * host with its release function.
 */
#include "plugin/runtime.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "plugin/codec.h"

namespace tessoc::plugin {
namespace {

void release_buffer(uint8_t* data, size_t) { std::free(data); }

// Copies into malloc'd memory, so release never depends on which C++
// runtime the host uses.
void set_result(tessoc_result* result, uint32_t status, const std::string& bytes) noexcept {
  // Filled in before the allocation, so that running out of memory still leaves the host a
  // complete result without bytes.
  result->status = status;
  result->data = nullptr;
  result->len = 0;
  result->release = &release_buffer;
  if (bytes.empty()) return;
  auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
  if (!p) return;  // the failure, if any, loses its message
  std::memcpy(p, bytes.data(), bytes.size());
  result->data = p;
  result->len = bytes.size();
}

void fail(tessoc_result* result, const std::string& message) noexcept {
  set_result(result, TESSOC_STATUS_FAILED, message);
}

std::string no_text(const char* name) {
  std::string text = "`";
  text += name;
  text += "` threw an exception that carries no message";
  return text;
}

// The message of the exception being handled: an abort's text, a standard
// exception's what() (a generator bug reads best in its own words), else a
// fixed text naming the macro.
std::string failure_message(const char* name) noexcept {
  try {
    try {
      // Rethrows the exception in flight, so this may only be called from a handler; elsewhere the
      // bare throw would end the process. The outer try is for the copies made in the inner
      // handlers, which can themselves run out of memory.
      throw;
    } catch (const AbortExpansion& e) {
      return e.message;
    } catch (const std::exception& e) {
      const char* what = e.what();
      return what && *what ? std::string(what) : no_text(name);
    } catch (...) {
      return no_text(name);
    }
  } catch (...) {
    return {};  // out of memory: the failure goes without its text
  }
}

TokenStream decode_input(const tessoc_bytes& in) {
  std::string_view bytes(reinterpret_cast<const char*>(in.data), in.data ? in.len : 0);
  DecodeResult r = decode_stream(bytes);
  if (!r.stream) throw AbortExpansion{"malformed input token stream: " + r.error};
  return std::move(*r.stream);
}

// Hosts built before add_phase_time existed pass the shorter table.
constexpr size_t kBaseServicesSize = offsetof(tessoc_host_services, add_phase_time);

bool usable(const tessoc_host_services* host) {
  return host && host->abi_version == TESSOC_PLUGIN_ABI_VERSION && host->struct_size >= kBaseServicesSize;
}

template <class Call>
void guarded(const char* name, const tessoc_host_services* host, tessoc_result* result, Call&& call) noexcept {
  if (!result) return;
  if (!usable(host)) {
    fail(result, "incompatible host services table");
    return;
  }
  try {
    LiveHost live(*host);
    TokenStream output = call(live);
    PhaseTimer encoding(live, TESSOC_PHASE_ENCODE);
    EncodedStream out = encode(output);
    encoding.stop();
    // Already malloc'd: handed over as it is.
    result->status = TESSOC_STATUS_OK;
    // Must come before release(), which zeroes the size: for a 120-byte stream, the other order
    // would report a length of 0.
    result->len = out.size();
    result->data = out.release();
    result->release = &release_buffer;
  } catch (...) {
    fail(result, failure_message(name));
  }
}

// Appends host-written text; must not throw back through the host.
struct Sink {
  std::string text;
  bool failed = false;
  static void write(void* out, const char* data, size_t len) {
    auto* self = static_cast<Sink*>(out);
    try {
      self->text.append(data, len);
    } catch (...) {
      self->failed = true;
    }
  }
  void check() const {
    // Called once control is back on the plug-in's side of the C boundary, where throwing is
    // allowed again.
    if (failed) throw std::bad_alloc();
  }
};

tessoc_span to_c(Span s) { return {s.file, s.lo, s.hi}; }
tessoc_str to_c(std::string_view s) { return {s.data(), s.size()}; }

uint32_t to_c(Level level) {
  switch (level) {
    case Level::Error: return TESSOC_DIAG_ERROR;
    case Level::Warning: return TESSOC_DIAG_WARNING;
    case Level::Note: return TESSOC_DIAG_NOTE;
    case Level::Help: return TESSOC_DIAG_HELP;
  }
  return TESSOC_DIAG_ERROR;
}

}  // namespace

namespace detail {

void run_unary(UnaryMacro fn, const char* name, const tessoc_host_services* host, const tessoc_bytes* inputs,
               size_t count, tessoc_result* result) noexcept {
  guarded(name, host, result, [&](Host& h) {
    if (count != 1 || !inputs) throw AbortExpansion{"expected one input stream"};
    PhaseTimer decoding(h, TESSOC_PHASE_DECODE);
    TokenStream input = decode_input(inputs[0]);
    // Stopped by hand because the timer would otherwise run to the end of the lambda and count the
    // macro's time as decoding too.
    decoding.stop();
    PhaseTimer running(h, TESSOC_PHASE_MACRO);
    return fn(h, std::move(input));
  });
}

void run_attribute(AttributeMacro fn, const char* name, const tessoc_host_services* host,
                   const tessoc_bytes* inputs, size_t count, tessoc_result* result) noexcept {
  guarded(name, host, result, [&](Host& h) {
    if (count != 2 || !inputs) throw AbortExpansion{"expected two input streams"};
    PhaseTimer decoding(h, TESSOC_PHASE_DECODE);
    TokenStream args = decode_input(inputs[0]);
    TokenStream item = decode_input(inputs[1]);
    decoding.stop();
    // Ends when the lambda returns, before guarded starts timing the encoding, so the phases do
    // not overlap.
    PhaseTimer running(h, TESSOC_PHASE_MACRO);
    return fn(h, std::move(args), std::move(item));
  });
}

}  // namespace detail

std::optional<Span> LiveHost::join(Span a, Span b) const {
  tessoc_span out{};
  // None may also mean that the host's service failed; the host remembers that and fails the call,
  // whatever the macro makes of the answer.
  if (!s_.join(s_.ctx, to_c(a), to_c(b), &out)) return std::nullopt;
  return Span{out.file, out.lo, out.hi};
}

std::optional<std::string> LiveHost::local_file(Span span) const {
  Sink sink;
  if (!s_.local_file(s_.ctx, to_c(span), &Sink::write, &sink)) return std::nullopt;
  sink.check();
  return std::move(sink.text);
}

void LiveHost::emit(const Diagnostic& diagnostic) {
  std::vector<tessoc_diag_part> parts;
  parts.reserve(diagnostic.parts().size());
  for (const DiagnosticPart& p : diagnostic.parts()) {
    // Messages are lent, not copied, so the diagnostic has to outlive the callback. Without a span
    // the flag is 0 and the default Span only fills the field.
    parts.push_back({to_c(p.level), p.span ? 1u : 0u, to_c(p.span.value_or(Span{})), to_c(p.message)});
  }
  s_.emit_diagnostic(s_.ctx, parts.data(), parts.size());
}

EnvVar LiveHost::env_var(std::string_view name) {
  Sink sink;
  if (!s_.env_var(s_.ctx, to_c(name), &Sink::write, &sink)) return EnvVar::not_present();
  sink.check();
  return EnvVar::from_raw(std::move(sink.text));
}

void LiveHost::track_path(std::string_view path) { s_.track_path(s_.ctx, to_c(path)); }

bool LiveHost::is_available() const { return s_.is_available(s_.ctx) != 0; }

bool LiveHost::times_phases() const {
  // The size is tested first, since an older host's table ends before this field. If the field
  // started at byte 80 and took 8, a size of 80 would pass usable() but give false here; 88 would
  // be needed.
  return s_.struct_size >= offsetof(tessoc_host_services, add_phase_time) + sizeof s_.add_phase_time &&
         s_.add_phase_time;
}

void LiveHost::add_phase_time(uint32_t phase, uint64_t ns) {
  if (times_phases()) s_.add_phase_time(s_.ctx, phase, ns);
}

}  // namespace tessoc::plugin

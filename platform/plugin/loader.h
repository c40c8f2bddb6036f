// The host side of the interface: loading plug-ins and calling their macros.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/codec.h"
#include "plugin/diagnostic.h"
#include "plugin/tessoc_plugin.h"
#include "tokens/token.h"

namespace tessoc::plugin {

enum class MacroKind : uint32_t { Derive = TESSOC_KIND_DERIVE, Attribute = TESSOC_KIND_ATTRIBUTE, Function = TESSOC_KIND_FUNCTION };

struct MacroInfo {
  MacroKind kind;
  std::string name;
  std::vector<std::string> helpers;
  tessoc_entry_record entry;
};

// A loaded plug-in; unloaded when destroyed, so it must outlive every
// call into it.
class Plugin {
 public:
  // Null with `error` set when the library cannot be loaded or its table
  // is unusable.
  static std::unique_ptr<Plugin> load(const std::string& path, std::string& error);
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  const std::string& path() const { return path_; }
  // The library's file name without `lib` and extension: the crate that
  // source code imports the macros from.
  const std::string& crate_name() const { return crate_name_; }
  const std::vector<MacroInfo>& macros() const { return macros_; }

 private:
  Plugin() = default;
  void* handle_ = nullptr;
  std::string path_;
  std::string crate_name_;
  std::vector<MacroInfo> macros_;
};

std::string crate_name_from_path(std::string_view path);

// Time spent in calls, in nanoseconds, for a host that collects it.
struct CallTimes {
  uint64_t plugin[TESSOC_PHASE_COUNT] = {};  // as the plug-ins report them, by TESSOC_PHASE_
  uint64_t host_encode = 0;                  // inputs to bytes
  uint64_t host_decode = 0;                  // output bytes back to tokens
  uint64_t total = 0;                        // whole calls, as the host sees them
  uint64_t calls = 0;
};

// What the host answers during one call. Spans arrive as the plug-in sent
// them; the implementation resolves call-site spans itself.
class CallServices : public SpanMapper {
 public:
  virtual std::optional<Span> join(Span a, Span b) = 0;
  virtual std::optional<std::string> local_file(Span span) = 0;
  virtual void emit(const Diagnostic& diagnostic) = 0;
  // Raw bytes of the variable, or none when it is not set.
  virtual std::optional<std::string> env_var(std::string_view name) = 0;
  virtual void track_path(std::string_view path) = 0;
  // Where call_macro adds the call's phase times; null: nothing is timed.
  virtual CallTimes* phase_times() { return nullptr; }
  // map() (from SpanMapper) is applied to every span of the output.
};

struct CallOutcome {
  bool ok = false;
  TokenStream output;                  // when ok
  std::optional<std::string> message;  // when failed: the panic message, if any
};

// Encodes the inputs, calls the entry and decodes its output. A malformed
// output is a failure with a message saying so; so is a call during which
// a service failed (it threw, or was handed a diagnostic without parts or
// an empty path), whatever the macro returned: nothing the macro handed
// over is dropped without an error.
CallOutcome call_macro(const MacroInfo& macro, CallServices& services, std::span<const TokenStream> inputs);
// The same with inputs encoded by the caller, who can then encode a stream
// once for many calls (the item of several derives):
//   EncodedStream item = encode(input);
//   for (...) call_macro(derive, services, {&item, 1});
CallOutcome call_macro(const MacroInfo& macro, CallServices& services, std::span<const EncodedStream> inputs);

}  // namespace tessoc::plugin
